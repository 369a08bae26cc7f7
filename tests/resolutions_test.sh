#!/usr/bin/env bash
# resolutions_test.sh -- the kit's example document and a LaTeX document
# with colour, an EPS figure and a virtual font (Times through mathptmx),
# printed at 600 and 1200 dots per inch with the TeX installation's fonts
# (and a page of cmr10 at 4000 and 8000, below)
# (made into FONTCACHE in the mode of each resolution, kept for later runs;
# the peer takes the same bitmaps from there),
# rendered by Ghostscript at 300 dpi and compared with
#   - the peer's rendering of the same DVI file at -D 600 / -D 1200, and
#   - tavrek's own 300-dpi output,
# the way of realdocs_test.sh (tests/support/pagecompare.sh): every black
# pixel within 2 pixels of the other's ink, no solid patch astray.
#
#   tests/resolutions_test.sh path/to/tavrek FONTCACHE
#
# Exits 77 (skipped) when latex, dvips, gs, mf or the packages are missing.
set -uo pipefail
export LC_ALL=C

for tool in latex tex dvips gs mf gftopk mktexpk kpsewhich perl; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
if [[ -z $(kpsewhich mathptmx.sty) || -z $(kpsewhich example-image.eps) || -z $(kpsewhich xcolor.sty) ]]; then
  echo "SKIP: mathptmx, mwe or xcolor is not installed"
  exit 77
fi

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
tavrek=${1:?usage: resolutions_test.sh path/to/tavrek FONTCACHE}
cache=${2:?usage: resolutions_test.sh path/to/tavrek FONTCACHE}
[[ $tavrek == /* ]] || tavrek=$PWD/$tavrek
# scripts/mkfonts lists the fonts with the tavrek under test.
export TAVREK=$tavrek
# A cache shared by the suites of one test run (scripts/test) takes its place.
[[ -n ${TAVREK_TEST_CACHE:-} ]] && cache=$TAVREK_TEST_CACHE/$(basename "$cache")
mkdir -p "$cache" && cache=$(cd "$cache" && pwd)
# shellcheck source=support/pagecompare.sh
source "$here/support/pagecompare.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/resolutions-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$(kpsewhich example-image.eps)" . || exit 1
# The peer is given no font map, so that it prints the same bitmaps from the
# same cache, not its outline fonts.
: >empty.map
# Both programs find and make their bitmaps in the test's own cache.
export TEXMFVAR=$cache VARTEXFONTS=$cache HOME=$work SOURCE_DATE_EPOCH=0
unset TEXFONTS TAVREKDPI TAVREKMODE
# The prolog from the source tree; the figure is copied beside the documents.
export TEXINPUTS=$repo/share/

passed=0 failed=0
ok() { echo "ok - $1"; ((++passed)); }
bad() { echo "FAIL - $1"; shift; for line in "$@"; do echo "    $line"; done; ((++failed)); }

cat >colour.tex <<'TEX'
\documentclass{article}
\usepackage{mathptmx}
\usepackage{xcolor}
\usepackage{graphicx}
\begin{document}
\section{Times, colour and a figure}
Times Roman comes through its virtual font, set as
\textit{italic}, \textbf{bold} and $x^2+\sqrt{y}=\int_0^1 f(t)\,dt$.
\textcolor{red}{This line is red,} \colorbox{yellow}{this box yellow}
and \textcolor{blue}{this blue}.

\includegraphics[width=5cm]{example-image.eps}

\rule{4cm}{2pt}\quad \fbox{A framed box}
\end{document}
TEX
TEXINPUTS= latex -interaction=nonstopmode colour.tex >latex.out 2>&1 || { bad "latex colour.tex" "$(tail -5 latex.out)"; exit 1; }
cp "$repo/examples/sample.dvi" sample.dvi

# page FILE.tvk|FILE.ps BASE: renders every page as BASE-N.pbm at 300 dpi;
# prints the number of pages.
pages() {
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r300 -sPAPERSIZE=letter -dFIXEDMEDIA \
    -sOutputFile="$2-%d.pbm" "$1" >gs.out 2>&1
  local n=0
  while [[ -s $2-$((n + 1)).pbm ]]; do ((++n)); done
  echo "$n"
}
# same A B WHAT: the page images A-N and B-N agree, page by page.
same() {
  local na nb i line why
  na=$(pages "$1.out" a) nb=$(pages "$2.out" b)
  if ((na == 0 || na != nb)); then bad "$3" "pages: $na against $nb"; return; fi
  for ((i = 1; i <= na; ++i)); do
    line=$(perl -e "$compare" "a-$i.pbm" "b-$i.pbm" 2)
    why=$(judge "$line")
    if [[ -n $why ]]; then bad "$3, page $i" "$why" "$line"; return; fi
  done
  ok "$3 ($line on the last page)"
  rm -f a-*.pbm b-*.pbm
}

for doc in sample colour; do
  "$tavrek" -q -b "$doc" >run.out 2>&1 && cp "$doc.tvk" "$doc-300.out" ||
    bad "$doc at 300 dpi" "$(tail -5 run.out)"
  for dpi in 600 1200; do
    if ! "$tavrek" -q -b --resolution=$dpi "$doc" >run.out 2>&1 || grep -q "could not be\|passed over" run.out; then
      bad "$doc at $dpi dpi" "$(tail -5 run.out)"
      continue
    fi
    cp "$doc.tvk" "$doc-$dpi.out"
    grep -q "/Resolution $dpi def" "$doc-$dpi.out" || bad "$doc at $dpi dpi says its resolution" "no /Resolution $dpi"
    dvips -q -D $dpi -t letter -u "$work/empty.map" -o "$doc-peer$dpi.out" "$doc.dvi" >dvips.out 2>&1 ||
      { bad "dvips -D $dpi $doc" "$(tail -5 dvips.out)"; continue; }
    same "$doc-$dpi" "$doc-peer$dpi" "$doc at $dpi dpi against the peer's -D $dpi"
    same "$doc-$dpi" "$doc-300" "$doc at $dpi dpi against its own 300-dpi output"
  done
done

# At 4000 and 8000 dpi an 11-inch page has more rows than 16 bits hold: a
# one-page plain TeX document in cmr10 alone (text at the top, rules, the
# page number at the foot), with cmr10 made by Metafont at each resolution
# into the cache (mode ljfour magnified; kept for later runs), printed by
# tavrek and by the peer from the same PK files, and against tavrek's own
# 300-dpi output.
cat >hires.tex <<'TEX'
\hsize=6.5in \vsize=9in \parindent=0pt
Every place of the page, at the top, along the rules and at its foot.
\medskip \hrule height 2pt \medskip
\line{Left\hfil Right}
\vskip 1in \hrule width 3in height 0.4pt
\vfill
\line{\hfil The last line of the page.}
\bye
TEX
TEXINPUTS= tex -interaction=nonstopmode hires.tex >tex.out 2>&1 || { bad "tex hires.tex" "$(tail -5 tex.out)"; }
fonts=$cache/hires
for dpi in 300 4000 8000; do
  [[ -s $fonts/$dpi/cmr10.pk && -s $fonts/pk/cmr10.${dpi}pk ]] && continue
  # Metafont's numbers end at 4096: the magnification as a small fraction.
  a=$dpi b=600; while ((b)); do t=$((a % b)); a=$b b=$t; done
  mkdir -p "$fonts/$dpi" "$fonts/pk" "$fonts/mf$dpi"
  (cd "$fonts/mf$dpi" && mf "\\mode:=ljfour; mag:=$((dpi / a))/$((600 / a)); nonstopmode; input cmr10" </dev/null >mf.out 2>&1 &&
    gftopk "cmr10.${dpi}gf" "$fonts/$dpi/cmr10.pk" >/dev/null 2>&1 && cp "$fonts/$dpi/cmr10.pk" "$fonts/pk/cmr10.${dpi}pk") ||
    bad "cmr10 made at $dpi dpi" "$(tail -5 "$fonts/mf$dpi/mf.out")"
  rm -rf "$fonts/mf$dpi"
done
TEXFONTS=$fonts/ "$tavrek" -q -b --resolution=300 hires >run.out 2>&1 && cp hires.tvk hires-300.out ||
  bad "hires at 300 dpi" "$(tail -5 run.out)"
for dpi in 4000 8000; do
  if ! TEXFONTS=$fonts/ "$tavrek" -q -b --resolution=$dpi hires >run.out 2>&1 || grep -q "could not be\|passed over" run.out; then
    bad "hires at $dpi dpi" "$(tail -5 run.out)"
    continue
  fi
  cp hires.tvk "hires-$dpi.out"
  PKFONTS=$fonts/pk MKTEXPK=0 dvips -q -D $dpi -t letter -u "$work/empty.map" -o "hires-peer$dpi.out" hires.dvi >dvips.out 2>&1 ||
    { bad "dvips -D $dpi hires" "$(tail -5 dvips.out)"; continue; }
  same "hires-$dpi" "hires-peer$dpi" "hires at $dpi dpi against the peer's -D $dpi"
  same "hires-$dpi" "hires-300" "hires at $dpi dpi against its own 300-dpi output"
done

# scripts/mkfonts -r 600 makes the example's fonts for a font folder of its
# own (mode ljfour), and tavrek prints them as the peer prints its own.
rm -rf "$cache/mkfonts600"
if "$repo/scripts/mkfonts" -r 600 "$cache/mkfonts600" sample.dvi >mk.out 2>&1 &&
  [[ -s $cache/mkfonts600/600/cmr10.pk ]] &&
  TEXFONTS=$cache/mkfonts600/ "$tavrek" -q -b --resolution=600 sample >run.out 2>&1 &&
  ! grep -q "could not be\|passed over" run.out; then
  cp sample.tvk sample-mk600.out
  same sample-mk600 sample-peer600 "sample with scripts/mkfonts -r 600 fonts against the peer's -D 600"
else
  bad "scripts/mkfonts -r 600" "$(tail -5 mk.out run.out)"
fi

# The comparison sees a wrong size: the 600-dpi output against the 300-dpi
# one magnified one step.
"$tavrek" -q -b -m1 colour >run.out 2>&1 && cp colour.tvk colour-big.out
na=$(pages colour-600.out a) nb=$(pages colour-big.out b)
line=$(perl -e "$compare" a-1.pbm b-1.pbm 2)
why=$(judge "$line")
if [[ -n $why && $why != "the images could not be compared" ]]; then ok "a page one step larger differs ($why)"; else bad "a page one step larger passes for the same"; fi

echo "$passed passed, $failed failed"
((failed == 0))
