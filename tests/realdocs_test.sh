#!/usr/bin/env bash
# realdocs_test.sh -- real LaTeX and plain TeX documents, with the fonts
# scripts/mkfonts makes for them, printed by tavrek and compared on the page
# with the peer dvips' rendering of the same DVI file with its Type 1 fonts.
#
#   tests/realdocs_test.sh path/to/tavrek FONTCACHE [path/to/drawfont]
#
# Each document is typeset here, its fonts made into FONTCACHE (kept, so a
# later run makes none), then
#   TEXFONTS=FONTCACHE/ tavrek -b doc      and      dvips -t letter doc
# are rendered by Ghostscript at 300 dpi, and the two page images compared:
# every black pixel of one must lie within 2 pixels of a black pixel of the
# other (the rasterisers differ by a pixel at the edges, and each program
# rounds positions to its own pixels, within its drift limit), at most 2 %
# of the black pixels may stray beyond that, and those must be scattered
# edge pixels: never a solid 3 x 3 patch, which a missing, misplaced or
# wrongly sized character leaves. The comparison is shown to fail for a font
# at the wrong size.
# Exits 77 (skipped) when latex, dvips, gs, mf or the fonts are missing.
set -uo pipefail
export LC_ALL=C

for tool in latex tex dvips gs mf gftopk kpsewhich perl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
if [[ -z $(kpsewhich lmodern.sty) || -z $(kpsewhich mathptmx.sty) || -z $(kpsewhich mathpazo.sty) ]]; then
  echo "SKIP: the Type 1 font packages are not installed (Debian: apt-get install texlive-fonts-recommended lmodern)"
  exit 77
fi

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
tavrek=${1:?usage: realdocs_test.sh path/to/tavrek FONTCACHE [path/to/drawfont]}
cache=${2:?usage: realdocs_test.sh path/to/tavrek FONTCACHE [path/to/drawfont]}
[[ $tavrek == /* ]] || tavrek=$PWD/$tavrek
# scripts/mkfonts lists the fonts with the tavrek under test.
export TAVREK=$tavrek
if [[ -n ${3:-} && -x ${3:-} ]]; then
  TAVREK_DRAWFONT=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
  export TAVREK_DRAWFONT
fi
# A cache shared by the suites of one test run (scripts/test) takes its place.
[[ -n ${TAVREK_TEST_CACHE:-} ]] && cache=$TAVREK_TEST_CACHE/$(basename "$cache")
mkdir -p "$cache" && cache=$(cd "$cache" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/realdocs-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0 failed=0
ok() { echo "ok - $1"; ((++passed)); }
bad() { echo "FAIL - $1"; shift; for line in "$@"; do echo "    $line"; done; ((++failed)); }

# The comparison of page images: render, $compare and judge.
. "$here/support/pagecompare.sh"

# ---------------------------------------------------------------------------
# The documents: the Times and Palatino ones are made of virtual fonts over
# Type 1 fonts; cmr10 is printed by tavrek from Metafont's drawing, by the
# peer from the Type 1 outlines of the same design.
cat >lmodern.tex <<'TEX'
\documentclass{article}
\usepackage[T1]{fontenc}
\usepackage{lmodern}
\pagestyle{empty}
\begin{document}
\section{Latin Modern in the T1 encoding}
A paragraph set in \emph{Latin Modern}, the usual choice today: ``quotes'',
ligatures fi, fl, ffi and ffl, accents as in na\"ive caf\'e and \v{c}esk\'y,
\textbf{bold}, \textsf{sans serif}, \texttt{typewriter} and \textsc{Small Caps}.
Mathematics: $x^2+y^2=z^2$ and $\sum_{i=1}^n i = \frac{n(n+1)}{2}$.\footnote{A
footnote, in a smaller size.}

{\small Small text,} {\large large text} and {\Huge huge text}.
\end{document}
TEX
cat >times.tex <<'TEX'
\documentclass{article}
\usepackage{mathptmx}
\pagestyle{empty}
\begin{document}
\section{Times with mathptmx}
A paragraph set in \emph{Times}, with ligatures fi and fl, \textbf{bold} and
\textit{italic} words and some mathematics: $\alpha+\beta=\gamma$,
$\int_0^1 f(x)\,dx \le \sqrt{2}$ and
\[ \sum_{k=0}^{\infty} \frac{x^k}{k!} = e^x . \]
\end{document}
TEX
cat >palatino.tex <<'TEX'
\documentclass{article}
\usepackage{mathpazo}
\pagestyle{empty}
\begin{document}
\section{Palatino with mathpazo}
A paragraph set in \emph{Palatino}, with ligatures fi and fl, \textbf{bold}
and \textsc{Small Caps} and some mathematics: $\alpha+\beta=\gamma$,
$\int_0^1 f(x)\,dx \le \sqrt{\pi}$ and
\[ \prod_{k=1}^{n} \frac{k}{k+1} = \frac{1}{n+1} . \]
\end{document}
TEX
printf '%s\n' '\nopagenumbers \font\big=cmr10 scaled 5000 \big Ag \bye' >big.tex

docs=("lmodern latex" "times latex" "palatino latex" "big tex")

for doc in "${docs[@]}"; do
  read -r name engine <<<"$doc"
  if ! "$engine" -interaction=nonstopmode "$name.tex" >"$name.texlog" 2>&1 || [[ ! -s $name.dvi ]]; then
    bad "$name: $engine could not typeset it" "$(tail -5 "$name.texlog")"
    continue
  fi
  out=$("$repo/scripts/mkfonts" "$cache" "$name.dvi" 2>&1)
  status=$?
  if ((status == 0)); then ok "$name: scripts/mkfonts makes every font it needs"
  else bad "$name: scripts/mkfonts (status $status)" "$(tail -12 <<<"$out")"; fi

  TEXFONTS=$cache/ TEXINPUTS=$repo/share/ "$tavrek" -b "$name.dvi" >"$name.console" 2>&1
  if [[ ! -s $name.tvk ]] || grep -q 'printed blank\|could not be opened\|FATAL' "$name.console"; then
    bad "$name: tavrek printed it with fonts missing" "$(grep -v '^\[' "$name.console" | head -12)"
    continue
  fi
  if ! dvips -q -t letter -o "$name.ps" "$name.dvi" >dvips.out 2>&1; then
    bad "$name: dvips failed" "$(tail -5 dvips.out)"
    continue
  fi
  if ! render "$name.tvk" "$name-tavrek.pbm" || ! render "$name.ps" "$name-peer.pbm"; then
    bad "$name: Ghostscript could not render the pages" "$(tail -5 gs.out)"
    continue
  fi
  line=$(perl -e "$compare" "$name-tavrek.pbm" "$name-peer.pbm" 2 2>&1)
  why=$(judge "$line")
  if [[ -z $why ]]; then ok "$name: every character where the peer prints it, at its size ($line)"
  else bad "$name: the pages differ: $why" "$line"; fi
done

# ---------------------------------------------------------------------------
# The comparison catches a character of the wrong size: cmr10 scaled 5000
# printed from the largest magnification step (6450 instead of 7500), as it
# was before sizes beyond the steps were looked for exactly.
if [[ -s big-peer.pbm ]]; then
  # cmr10 scaled 4300 asks for the largest step, 6450: drawn at 1290 dpi,
  # and put where tavrek looks for the 1500-dpi file.
  printf '%s\n' '\nopagenumbers \font\big=cmr10 scaled 4300 \big Ag \bye' >step.tex
  tex -interaction=nonstopmode step.tex >step.texlog 2>&1
  "$repo/scripts/mkfonts" "$cache" step.dvi >/dev/null 2>&1
  mkdir -p small/1500
  cp "$cache/1290/cmr10.pk" small/1500/cmr10.pk 2>/dev/null
  TEXFONTS=$work/small/ TEXINPUTS=$repo/share/ "$tavrek" -b big.dvi >small.console 2>&1
  if render big.tvk small.pbm; then
    line=$(perl -e "$compare" small.pbm big-peer.pbm 2 2>&1)
    if [[ -n $(judge "$line") ]]; then ok "the comparison fails for cmr10 at 6450 instead of 7500 ($line)"
    else bad "the comparison does not see cmr10 at the wrong size" "$line"; fi
  else
    bad "rendering the wrongly sized page" "$(tail -5 gs.out)"
  fi
fi

echo "realdocs: $passed passed, $failed failed"
((failed == 0))
