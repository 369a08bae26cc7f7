#!/usr/bin/env bash
# texinstall_test.sh -- tavrek installed and run in a TeX installation as it
# is: no TEXFONTS, no TEXINPUTS, a fresh empty HOME, and every font, virtual
# font and figure found (or made) through the installation's own search.
#
#   tests/texinstall_test.sh BUILD-DIR [cmake]
#
# The build is installed into a temporary prefix; the installation's font
# cache (TEXMFVAR, VARTEXFONTS) points into the test's own folder, so every
# run starts clean and leaves nothing behind. Four documents are typeset:
# plain TeX in Computer Modern at \magstephalf, a LaTeX article in Latin
# Modern with T1, a mathptmx one (virtual fonts over Type 1 fonts) and a
# LaTeX one that includes example-image.eps from the TeX tree. For each:
# - `latex doc && tavrek -b doc` converts it with no warning, no log file and
#   no character blank, making the missing bitmaps on the way;
# - its pages render in Ghostscript like the peer's `dvips -D 300` of the
#   same DVI file (the comparison of realdocs_test.sh: every black pixel
#   within 2 pixels of one of the other, at most 2 % astray, no solid patch);
# - a second run makes no font, writes nothing into the cache and starts no
#   child process (strace -f -e trace=process shows only the program's own
#   exec and exit).
# Also: Palatino (virtual fonts over Type 1 fonts) likewise; a TEXINPUTS
# naming the prolog's folder keeps the figure search; a run without HOME,
# and as a user other than root with a new or an empty HOME, makes the
# bitmap once into a cache and leaves nothing beside the document; -q makes
# fonts silently; TAVREKMODE names another 300-dpi mode.
# The Latin Modern document is also printed with the installation's maker
# turned off (MKTEXPK=0), so that the installed tavrek-mkfonts draws the
# Type 1 fonts into the cache.
# Exits 77 (skipped) when a tool or package is missing, libkpathsea among
# them.
set -uo pipefail
export LC_ALL=C

for tool in tex latex dvips gs strace kpsewhich perl mktexpk; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
for file in lmodern.sty mathptmx.sty mathpazo.sty example-image.eps; do
  if [[ -z $(kpsewhich "$file") ]]; then
    echo "SKIP: $file is not installed (Debian: lmodern, texlive-fonts-recommended, texlive-latex-extra)"
    exit 77
  fi
done

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: texinstall_test.sh BUILD-DIR [cmake]}
cmake=${2:-cmake}

work=$(mktemp -d "${TMPDIR:-/tmp}/texinstall-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
if ! out=$("$cmake" --install "$build" --prefix "$prefix" 2>&1); then
  echo "FAIL - cmake --install"
  echo "$out"
  exit 1
fi
tavrek=$prefix/bin/tavrek
# Skipped only where the library is not installed at all: a program built
# without it on a machine that has it fails here.
if ! pkg-config --exists kpathsea 2>/dev/null && [[ ! -e /usr/include/kpathsea/kpathsea.h ]]; then
  echo "SKIP: libkpathsea is not installed (Debian: apt-get install libkpathsea-dev)"
  exit 77
fi

passed=0 failed=0
ok() { echo "ok - $1"; ((++passed)); }
bad() { echo "FAIL - $1"; shift; for line in "$@"; do echo "    $line"; done; ((++failed)); }

mkdir -p "$work/home" "$work/docs"
cd "$work/docs" || exit 1
# The environment of a user who has only TeX Live and the installed tavrek.
# TEXMFVAR is the per-user tree the installation's maker writes to,
# VARTEXFONTS the shared cache it falls back to: both are the test's own.
clean() {
  env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/home" TEXMFVAR="$work/var" VARTEXFONTS="$work/varfonts" "$@"
}

# The comparison of page images, as realdocs_test.sh makes it.
. "$here/support/pagecompare.sh"

# Every file of the font caches, with its size and time.
cachelist() { find "$work/var" "$work/varfonts" "$work/home" -type f -printf '%p %s %T@\n' 2>/dev/null | sort; }

cat >cmplain.tex <<'TEX'
\magnification=\magstephalf
\nopagenumbers
Plain \TeX\ in Computer Modern, magnified by half a step:
{\bf bold}, {\it italic}, {\sl slanted}, {\tt typewriter} and
$\sum_{k=1}^n k^2 \le n^3$ with $\alpha_i+\beta^2$ in mathematics.

The quick brown fox jumps over the lazy dog; pack my box with five dozen
liquor jugs. 0123456789 (parentheses), [brackets] and ``quotes''.
\bye
TEX
cat >lmodern.tex <<'TEX'
\documentclass{article}
\usepackage{lmodern}
\usepackage[T1]{fontenc}
\pagestyle{empty}
\begin{document}
Latin Modern in T1: na\"ive caf\'e, \textbf{bold}, \emph{emphasis}, \textsc{small capitals},
\texttt{typewriter} and $e^{i\pi}+1=0$.
\end{document}
TEX
cat >mathptmx.tex <<'TEX'
\documentclass{article}
\usepackage{mathptmx}
\pagestyle{empty}
\begin{document}
Times from virtual fonts, \textbf{bold} and \textit{italic}, with
$\alpha+\beta=\int_0^1 f(x)\,dx$ in mathematics.
\end{document}
TEX
cat >figure.tex <<'TEX'
\documentclass{article}
\usepackage{graphicx}
\pagestyle{empty}
\begin{document}
A figure from the TeX tree:\par
\includegraphics[width=6cm]{example-image.eps}
\end{document}
TEX

cat >palatino.tex <<'TEX'
\documentclass{article}
\usepackage{mathpazo}
\pagestyle{empty}
\begin{document}
Palatino from virtual fonts, \textbf{bold} and \textit{italic}, with
$x^2+y^2=r^2$ in mathematics.
\end{document}
TEX

docs=("cmplain tex" "lmodern latex" "mathptmx latex" "palatino latex" "figure latex")
for doc in "${docs[@]}"; do
  read -r name engine <<<"$doc"
  if ! clean "$engine" -interaction=nonstopmode "$name.tex" >"$name.texlog" 2>&1 || [[ ! -s $name.dvi ]]; then
    bad "$name: $engine could not typeset it" "$(tail -5 "$name.texlog")"
    continue
  fi
  clean tavrek -b "$name" >"$name.console" 2>&1
  status=$?
  if ((status == 0)) && [[ -s $name.tvk && ! -e $name.err ]] &&
     ! grep -q 'blank\|could not\|():' "$name.console"; then
    ok "$name: the installed tavrek prints it with no warning and no character blank"
    # The bitmaps of \magstephalf are made at 329 dpi, and the console says so.
    if [[ $name == cmplain ]]; then
      if grep -q '^\[making font cmr10 at 329 dpi\] \[OK\]' "$name.console"; then
        ok "$name: the console shows cmr10 being made at 329 dpi"
      else bad "$name: no progress line for cmr10 at 329 dpi" "$(grep making "$name.console" | head -3)"; fi
    fi
  else
    bad "$name: tavrek (status $status)" "$(grep -v '^\[' "$name.console" | head -12)"
    continue
  fi
  if [[ $name == figure ]]; then
    eps=$(kpsewhich example-image.eps)
    if grep -aq '^%%BeginDocument: example-image.eps' "$name.tvk" && grep -aqF "$(grep -m1 '^%%Title' "$eps")" "$name.tvk"; then
      ok "$name: example-image.eps is found in the TeX tree and included"
    else
      bad "$name: example-image.eps is not in the output"
    fi
  fi
  if ! clean dvips -q -D 300 -t letter -o "$name.ps" "$name.dvi" >dvips.out 2>&1; then
    bad "$name: dvips failed" "$(tail -5 dvips.out)"
    continue
  fi
  if ! render "$name.tvk" "$name-tavrek.pbm" || ! render "$name.ps" "$name-peer.pbm"; then
    bad "$name: Ghostscript could not render the pages" "$(tail -5 gs.out)"
    continue
  fi
  line=$(perl -e "$compare" "$name-tavrek.pbm" "$name-peer.pbm" 2 2>&1)
  why=$(judge "$line")
  if [[ -z $why ]]; then
    ok "$name: every mark where the peer prints it, at its size ($line)"
  else
    bad "$name: the pages differ: $why" "$line"
  fi

  # The second run: every bitmap is in the cache now.
  before=$(cachelist)
  # (A program built with the leak checker would start its checking thread
  # at the end, which cannot work under strace: the check is left out here.)
  clean env ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=process -o "$name.trace" tavrek -b "$name" >"$name.console2" 2>&1
  status=$?
  after=$(cachelist)
  others=$(grep -v "execve(\"$tavrek\"\|exit_group\|+++ exited" "$name.trace")
  if ((status == 0)) && [[ $before == "$after" && -z $others ]] && ! grep -q 'making font' "$name.console2"; then
    ok "$name: a second run makes no font and starts no child process"
  else
    bad "$name: the second run (status $status)" "$(head -5 <<<"$others")" "$(diff <(echo "$before") <(echo "$after") | head -5)" \
      "$(grep 'making font' "$name.console2" | head -3)"
  fi
done

# A TEXINPUTS that names a folder for the prolog (as for a program run from
# its build folder) keeps the installation's search for figures.
if [[ -s figure.dvi ]]; then
  clean env TEXINPUTS="$prefix/share/tavrek/" tavrek -q -b figure >texinputs.console 2>&1
  status=$?
  if ((status == 0)) && [[ ! -e figure.err ]] && grep -aq 'example-image' figure.tvk; then
    ok "with TEXINPUTS=\$prefix/share/tavrek/ example-image.eps is still found in the TeX tree"
  else bad "figure with TEXINPUTS set (status $status)" "$(head -8 texinputs.console)"; fi
fi

# Users without a home folder of their own. Without HOME the installation's
# per-user tree would be a folder relative to the current one: the bitmap
# goes to the shared cache, and nothing is left beside the document. A user
# other than root, with a new home folder or an empty HOME (whose per-user
# tree cannot be written), gets the bitmap made and found again too.
mkdir -p "$work/homeless"
chmod 755 "$work"
printf '%s\n' '\magnification=\magstephalf \nopagenumbers Homeless. \bye' >"$work/homeless/one.tex"
(cd "$work/homeless" && clean tex -interaction=nonstopmode one.tex >one.texlog 2>&1)
homeless() {  # label, cache, then the command (an environment) that runs tavrek
  local label=$1 cache=$2
  shift 2
  rm -f "$work/homeless/one.tvk" "$work/homeless/one.err"
  (cd "$work/homeless" && "$@" "$tavrek" -b one >one.console 2>&1)
  local status=$? made
  made=$(find "$cache" -name 'cmr10.329pk' 2>/dev/null | wc -l)
  if ((status == 0)) && [[ -s $work/homeless/one.tvk && ! -e $work/homeless/one.err ]] && ((made == 1)) &&
     [[ -z $(find "$work/homeless" -name '.tex*') ]]; then
    (cd "$work/homeless" && "$@" ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=process -o one.trace "$tavrek" -b one >one.console2 2>&1)
    if ! grep -q 'making font' "$work/homeless/one.console2" && [[ $(grep -c 'execve(' "$work/homeless/one.trace") == 1 ]]; then
      ok "$label: cmr10 is made into $cache, once, and nothing is left beside the document"
    else bad "$label: the second run made a font or started a process" "$(head -3 "$work/homeless/one.trace")"; fi
  else
    bad "$label (status $status, $made made)" "$(grep -v '^\[' "$work/homeless/one.console" | head -6)" \
      "$(find "$work/homeless" -name '.tex*' | head -2)"
  fi
}
homeless "no HOME" "$work/shared1" env -i PATH="$prefix/bin:/usr/bin:/bin" VARTEXFONTS="$work/shared1"
# -q: the font is made without a word on the console.
rm -f "$work/homeless/one.tvk"
(cd "$work/homeless" && clean env TEXMFVAR="$work/quietvar" tavrek -q -b one >quiet.console 2>&1)
if [[ -s $work/homeless/one.tvk && ! -s $work/homeless/quiet.console ]] && [[ -n $(find "$work/quietvar" -name 'cmr10.329pk') ]]; then
  ok "with -q the font is made and nothing is said"
else bad "-q while a font is made" "$(head -3 "$work/homeless/quiet.console")"; fi
if (($(id -u) == 0)) && command -v setpriv >/dev/null 2>&1; then
  chmod 777 "$work/homeless"
  mkdir -p "$work/newhome" "$work/shared2"
  chown 65534 "$work/newhome"
  chmod 1777 "$work/shared2"
  asnobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$prefix/bin:/usr/bin:/bin")
  homeless "a user with a new HOME" "$work/newhome" "${asnobody[@]}" HOME="$work/newhome" VARTEXFONTS="$work/shared2"
  homeless "a user with an empty HOME" "$work/shared2" "${asnobody[@]}" HOME= VARTEXFONTS="$work/shared2"
fi

# Another 300-dpi bitmap mode, named by TAVREKMODE: the bitmaps are made in
# it, into its own folder of the cache.
rm -f "$work/homeless/one.tvk"
(cd "$work/homeless" && clean env TEXMFVAR="$work/modevar" TAVREKMODE=deskjet tavrek -b one >mode.console 2>&1)
if [[ -s $work/homeless/one.tvk && ! -e $work/homeless/one.err ]] &&
   [[ -n $(find "$work/modevar/fonts/pk/deskjet" -name 'cmr10.329pk' 2>/dev/null) ]]; then
  ok "TAVREKMODE=deskjet makes the bitmaps in mode deskjet"
else bad "TAVREKMODE=deskjet" "$(grep -v '^\[' "$work/homeless/mode.console" | head -4)" "$(find "$work/modevar" -name '*pk' | head -3)"; fi

# The installation's maker turned off: the installed tavrek-mkfonts draws
# the Type 1 fonts of Latin Modern into the per-user tree instead.
rm -rf "$work/var" "$work/varfonts"
if [[ -s lmodern.dvi ]]; then
  clean env MKTEXPK=0 tavrek -b -o1 lmodern >own.console 2>&1
  status=$?
  made=$(find "$work/var/fonts/pk" -path '*/tavrek/*' -name '*.300pk' 2>/dev/null | wc -l)
  if ((status == 0)) && [[ ! -e lmodern.err ]] && ((made > 0)) && grep -q 'making font ec-lmr10 at 300 dpi' own.console; then
    ok "without mktexpk the installed tavrek-mkfonts draws the $made Latin Modern bitmaps into the cache"
  else
    bad "tavrek-mkfonts as the maker (status $status, $made made)" "$(grep -v '^\[T\|^\[P\|^\[I\|^\[O' own.console | head -8)"
  fi
  clean env MKTEXPK=0 ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=process -o own.trace tavrek -b -o1 lmodern >own.console2 2>&1
  if ! grep -q 'making font' own.console2 && [[ $(grep -c 'execve(' own.trace) == 1 ]]; then
    ok "the bitmaps tavrek-mkfonts made are found again: a second run makes none and starts no process"
  else bad "the second run after tavrek-mkfonts" "$(grep making own.console2 | head -3)" "$(grep execve own.trace | tail -3)"; fi
  if [[ ! -s lmodern-peer.pbm ]]; then
    bad "lmodern: no page of the peer to compare tavrek-mkfonts' fonts with"
  elif render lmodern.tvk own.pbm; then
    line=$(perl -e "$compare" own.pbm lmodern-peer.pbm 2 2>&1)
    why=$(judge "$line")
    if [[ -z $why ]]; then ok "lmodern: drawn by tavrek-mkfonts, it prints like the peer's ($line)"
    else bad "lmodern: drawn by tavrek-mkfonts, the pages differ: $why" "$line"; fi
  else
    bad "rendering the page of tavrek-mkfonts' fonts" "$(tail -5 gs.out)"
  fi
fi

echo "texinstall: $passed passed, $failed failed"
((failed == 0))
