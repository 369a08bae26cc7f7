#!/usr/bin/env bash
# install_test.sh -- installs a build tree into a temporary prefix and checks
# what a user gets there.
#
#   tests/install_test.sh BUILD-DIR [cmake]
#
# - bin/tavrek, share/tavrek/tavrek.ps and share/man/man1/tavrek.1 are
#   installed, the last two the same as share/ in the source tree; so are
#   the font maker bin/tavrek-mkfonts (scripts/mkfonts) and its rasteriser
#   bin/tavrek-drawfont, which make a Metafont and a Type 1 font from the
#   installation alone;
# - the installed tavrek, given TEXINPUTS=$prefix/share/tavrek/ as the
#   manual says, converts a fixture with the installed prolog in it; with
#   only TEXFONTS set it finds that prolog itself and converts a LaTeX
#   document; a copy of the program outside the installation, without
#   TEXINPUTS, stops with the prolog message the manual describes;
# - without GoogleTest the source tree configures the program alone;
#   without libkpathsea it builds a program that keeps its own font search
#   and says so once;
# - the manual page formats without a warning (groff -ww, and mandoc -Tlint
#   when it is installed) and documents every switch of the usage text.
set -uo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:?usage: install_test.sh BUILD-DIR [cmake]}
cmake=${2:-cmake}

work=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

passed=0 failed=0
ok() { echo "ok - $1"; ((++passed)); }
bad() { echo "FAIL - $1"; shift; for line in "$@"; do echo "    $line"; done; ((++failed)); }

out=$("$cmake" --install "$build" --prefix "$prefix" 2>&1)
status=$?
if ((status == 0)); then ok "cmake --install into $prefix"
else bad "cmake --install (status $status)" "$out"; fi

if [[ -x $prefix/bin/tavrek ]]; then ok "bin/tavrek is installed and executable"
else bad "bin/tavrek is missing" "$(cd "$prefix" 2>/dev/null && find . | sort)"; fi
if cmp -s "$prefix/share/tavrek/tavrek.ps" "$repo/share/tavrek.ps"; then ok "share/tavrek/tavrek.ps is the prolog"
else bad "share/tavrek/tavrek.ps is missing or differs"; fi
if cmp -s "$prefix/share/man/man1/tavrek.1" "$repo/share/tavrek.1"; then ok "share/man/man1/tavrek.1 is the manual page"
else bad "share/man/man1/tavrek.1 is missing or differs"; fi

# The font maker, under a name of its own beside the program, and its
# rasteriser when the build had FreeType; the maker then works from the
# installation alone, with nothing of the source tree.
if [[ -x $prefix/bin/tavrek-mkfonts ]] && cmp -s "$prefix/bin/tavrek-mkfonts" "$repo/scripts/mkfonts"; then
  ok "bin/tavrek-mkfonts is the font maker, installed and executable"
else bad "bin/tavrek-mkfonts is missing or differs from scripts/mkfonts"; fi
if [[ -x $build/tavrek-drawfont ]]; then
  if [[ -x $prefix/bin/tavrek-drawfont ]]; then ok "bin/tavrek-drawfont, the Type 1 rasteriser, is installed"
  else bad "bin/tavrek-drawfont is missing"; fi
fi
if command -v mf >/dev/null 2>&1 && command -v kpsewhich >/dev/null 2>&1; then
  mkdir -p "$work/made"
  (cd "$work/made" && env -u TAVREK_DRAWFONT "$prefix/bin/tavrek-mkfonts" --pk cmr10 329 "$work/made/cmr10.329pk") >"$work/made.txt" 2>&1
  status=$?
  if ((status == 0)) && [[ $(tail -1 "$work/made.txt") == "$work/made/cmr10.329pk" ]] &&
     [[ $(od -An -tu1 -N2 "$work/made/cmr10.329pk" | tr -s ' ') == " 247 89" ]]; then
    ok "the installed tavrek-mkfonts --pk makes cmr10 at 329 dpi with Metafont and names the file"
  else bad "tavrek-mkfonts --pk cmr10 (status $status)" "$(tail -5 "$work/made.txt")"; fi
  if [[ -x $prefix/bin/tavrek-drawfont && -n $(kpsewhich lmodern.sty) ]]; then
    (cd "$work/made" && env -u TAVREK_DRAWFONT "$prefix/bin/tavrek-mkfonts" --pk ec-lmr10 300 "$work/made/ec-lmr10.300pk") >"$work/made.txt" 2>&1
    status=$?
    if ((status == 0)) && [[ -s $work/made/ec-lmr10.300pk && ! -e $prefix/build-mkfonts ]]; then
      ok "the installed tavrek-mkfonts --pk draws the Type 1 font ec-lmr10 with the installed rasteriser"
    else bad "tavrek-mkfonts --pk ec-lmr10 (status $status)" "$(tail -5 "$work/made.txt")"; fi
  fi
  (cd "$work/made" && "$prefix/bin/tavrek-mkfonts" --pk nosuchfont 300 "$work/made/nosuchfont.300pk") >"$work/made.txt" 2>&1
  status=$?
  if ((status == 1)) && [[ ! -e $work/made/nosuchfont.300pk ]] && grep -q nosuchfont "$work/made.txt"; then
    ok "tavrek-mkfonts --pk of a font nothing can make fails with its reason and leaves no file"
  else bad "tavrek-mkfonts --pk nosuchfont (status $status)" "$(tail -3 "$work/made.txt")"; fi
fi

# The installed program at work, from a folder without a tavrek.ps of its own.
mkdir -p "$work/run"
cp "$repo/tests/fixtures/onechar.dvi" "$work/run/"
cd "$work/run" || exit 1
TEXFONTS=$repo/tests/fixtures/fonts/ TEXINPUTS=$prefix/share/tavrek/ "$prefix/bin/tavrek" -q onechar >out.txt 2>&1
status=$?
if ((status == 0)) && [[ ! -e onechar.err ]] && head -c 2 onechar.tvk | grep -q '%!' &&
   grep -aq '^TeXdict begin' onechar.tvk && grep -aq '^%%Page: 1 1' onechar.tvk; then
  ok "installed tavrek with TEXINPUTS=\$prefix/share/tavrek/ converts onechar.dvi cleanly"
else bad "installed tavrek (status $status)" "$(cat out.txt onechar.err 2>/dev/null | head -8)"; fi
# Every line of the prolog that starts a definition reaches the output (the
# program drops comments and folds blanks, line by line).
defs=$(sed -n 's/^[[:space:]]*\(\/[A-Za-z][A-Za-z0-9]*\).*/\1/p' "$prefix/share/tavrek/tavrek.ps" | sort -u)
lost=()
for d in $defs; do
  grep -aq "^${d}[^A-Za-z0-9]" onechar.tvk || lost+=("$d")
done
if [[ -n $defs ]] && ((${#lost[@]} == 0)); then
  ok "the output carries the installed prolog ($(wc -w <<<"$defs") definitions)"
else bad "prolog definitions missing from the output: ${lost[*]:-none found in the prolog}"; fi

# With only TEXFONTS set, the installed program takes the prolog of its own
# installation, and converts a LaTeX document.
cp "$repo/tests/fixtures/latex.dvi" "$work/run/"
env -u TEXINPUTS TEXFONTS="$repo/tests/fixtures/fonts/" "$prefix/bin/tavrek" -q latex >out.txt 2>&1
status=$?
prologpart() { sed -n '/^%%EndProlog/,/^TeXdict begin/p' "$1"; }
if ((status == 0)) && [[ ! -e latex.err ]] && [[ -n $(prologpart latex.tvk) ]] &&
   cmp -s <(prologpart latex.tvk) <(prologpart onechar.tvk) &&
   [[ $(grep -ac '^%%Page: ' latex.tvk) -ge 1 ]] && [[ $(tail -c 1 latex.tvk | od -An -tu1 | tr -d ' ') == 4 ]]; then
  ok "installed tavrek with only TEXFONTS set converts latex.dvi with the installed prolog"
else bad "installed tavrek with only TEXFONTS (status $status)" "$(cat out.txt latex.err 2>/dev/null | head -8)"; fi

# A copy of the program away from any installation, without TEXINPUTS,
# stops with the prolog message the manual describes.
mkdir -p "$work/alone/bin"
cp "$prefix/bin/tavrek" "$work/alone/bin/"
rm -f onechar.tvk onechar.err
env -u TEXINPUTS TEXFONTS="$repo/tests/fixtures/fonts/" "$work/alone/bin/tavrek" -q onechar >out.txt 2>&1
status=$?
if ((status == 1)) && grep -q 'Cannot open PostScript definition file \[d:\\tex\\inputs\\tavrek.ps\]' out.txt; then
  ok "a copy outside the installation, without TEXINPUTS, stops with exit status 1 and the prolog message"
else bad "outside the installation, without TEXINPUTS (status $status)" "$(head -5 out.txt)"; fi

# Without GoogleTest the source tree still configures, for the program alone.
out=$("$cmake" -S "$repo" -B "$work/nogtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1)
status=$?
targets=$("$cmake" --build "$work/nogtest" --target help 2>/dev/null)
if ((status == 0)) && grep -q 'GoogleTest was not found' <<<"$out" && grep -q '^\.\.\. tavrek$' <<<"$targets" &&
   ! grep -q tavrek_tests <<<"$targets"; then
  ok "without GoogleTest the tree configures the program, without its tests, and says so"
else bad "configuring without GoogleTest (status $status)" "$(tail -5 <<<"$out")"; fi

# Without libkpathsea the program is built all the same, keeps its own font
# search, and says so once when no font folder is set.
out=$("$cmake" -S "$repo" -B "$work/nokpse" -DTAVREK_KPATHSEA=OFF -DTAVREK_TESTS=OFF 2>&1 &&
      "$cmake" --build "$work/nokpse" --target tavrek -j "$(nproc 2>/dev/null || echo 2)" 2>&1)
status=$?
if ((status == 0)) && [[ -x $work/nokpse/tavrek ]]; then
  cp "$repo/tests/fixtures/latex.dvi" "$work/run/nokpse.dvi"
  env -u TEXFONTS TEXINPUTS="$repo/share/" "$work/nokpse/tavrek" -q nokpse >out.txt 2>&1
  status=$?
  notes=$(grep -c "built without the TeX installation's font search" out.txt)
  if ((status == 0)) && ((notes == 1)) && grep -q 'could not be opened' out.txt; then
    ok "built without libkpathsea, tavrek looks under TEXFONTS and says so once"
  else bad "tavrek without libkpathsea (status $status, $notes notes)" "$(head -6 out.txt)"; fi
else bad "building without libkpathsea (status $status)" "$(tail -5 <<<"$out")"; fi

# The manual page.
man1=$repo/share/tavrek.1
if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -man -Tutf8 -ww -z "$man1" 2>&1)
  if [[ -z $warnings ]]; then ok "groff -man -ww formats tavrek.1 without a warning"
  else bad "groff warnings" "$warnings"; fi
  text=$(groff -man -Tascii -P-cbou "$man1" 2>/dev/null)
  missing=()
  for sw in a b c d e f l m o p q s v x y; do
    grep -Eq "^ +-$sw" <<<"$text" || missing+=("-$sw")
  done
  for word in TEXFONTS TEXINPUTS FONTLIST DVIHELP 'EXIT STATUS' 'texfonts.sub' 'mkfonts'; do
    grep -q "$word" <<<"$text" || missing+=("$word")
  done
  if ((${#missing[@]} == 0)); then ok "the manual documents every switch, the four variables, exit status, texfonts.sub, mkfonts"
  else bad "the manual lacks: ${missing[*]}"; fi
  # The synopsis writes the switches that take a value as they are typed,
  # the value joined to the letter.
  synopsis=$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<<"$text" | tr -s ' \n' ' ')
  missing=()
  for sw in '[-eNAME=value]' '[-ffile]' '[-xdimen]' '[-ydimen]' '[-c#]' '[-o#[:#[:#]]]'; do
    grep -qF -- "$sw" <<<"$synopsis" || missing+=("$sw")
  done
  if ((${#missing[@]} == 0)); then ok "the synopsis joins each switch to its value"
  else bad "the synopsis lacks: ${missing[*]}" "$synopsis"; fi
else
  echo "skip - groff is not installed: manual page not formatted"
fi
if command -v mandoc >/dev/null 2>&1; then
  lint=$(mandoc -Tlint "$man1" 2>&1)
  if [[ -z $lint ]]; then ok "mandoc -Tlint finds nothing in tavrek.1"
  else bad "mandoc -Tlint" "$lint"; fi
fi

echo "install: $passed passed, $failed failed"
((failed == 0))
