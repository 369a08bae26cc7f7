#!/usr/bin/env bash
# mkfonts_test.sh -- checks scripts/mkfonts against real DVI files, real
# Metafont runs and tavrek itself.
#
#   tests/mkfonts_test.sh path/to/tavrek [path/to/scripts/drawfont]
#
# - the fonts and resolutions it lists for tests/fixtures/magfont.dvi are
#   cmr10 at 300, 329 and 360 dpi;
# - for a document with \mag and odd scalings, and with several -m run
#   magnifications, it lists exactly the font files tavrek looks for first
#   (tavrek -d16 traces every file it fails to open);
# - the fonts it makes are byte for byte the committed fixtures (with the
#   date fixed as make-fixtures fixes it), and tavrek then finds them all;
# - a second run skips them without running Metafont;
# - a font Metafont has no source for is reported, and the others are made;
# - a .pk is made from a .gf that is already there;
# - a font Metafont writes despite recoverable errors (ecit0800, "Strange
#   path") counts as made;
# - a font at five times its size, and a document magnified beyond the
#   steps, are made at exactly their sizes, where tavrek finds them;
# - virtual fonts are copied to DIR/vf/ and followed to the Type 1 fonts
#   they use; those are drawn (by drawfont, and by ps2pk) with the font
#   map's encoding and slant, with
#   the widths and checksum of the TFM files TeX used (as tftopl reads them);
# - fonts nothing can make are refused without running Metafont;
# - a file that is not a DVI file is reported;
# - without mf it says which Debian packages to install;
# - at 720 dpi with a mode the user names (-r 720 --mode=epscszz, and --pk)
#   the fonts say 720 dpi, and tavrek --resolution=720 prints with them.
# Exits 77 (skipped) when mf, gftopk or tex is missing.
set -uo pipefail
export LC_ALL=C

for tool in mf gftopk tex perl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (Debian: apt-get install texlive-binaries texlive-base)"
    exit 77
  fi
done

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
tavrek=${1:?usage: mkfonts_test.sh path/to/tavrek [path/to/drawfont]}
drawfont=${2:-}
[[ -n $drawfont && $drawfont != /* ]] && drawfont=$PWD/$drawfont
[[ -n $drawfont ]] && ! "$drawfont" --built && drawfont=
[[ $tavrek == /* ]] || tavrek=$PWD/$tavrek
mkfonts=$repo/scripts/mkfonts
# The tavrek under test lists the fonts for mkfonts.
export TAVREK=$tavrek
fixtures=$repo/tests/fixtures

work=$(mktemp -d "${TMPDIR:-/tmp}/mkfonts-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0 failed=0
ok() { echo "ok - $1"; ((++passed)); }
bad() { echo "FAIL - $1"; shift; for line in "$@"; do echo "    $line"; done; ((++failed)); }

# The "name dpi" pairs of a dry-run listing, sorted.
listed() {
  "$mkfonts" -n "$@" | awk '$1 == "font" { on = 1; next } on { print $1, $2 }' | sort -u
}

# The "name dpi" pairs tavrek tries first for each font of a DVI file: with
# no font files at all and PK files only, each font's search is a run of
# failed opens, the wanted size first, ended by the warning that the font
# could not be opened.
tavrek_wants() {  # dvi [switches...]
  local dvi=$1; shift
  local empty=$work/nofonts/
  mkdir -p "$empty"
  FONTLIST=PK TEXFONTS=$empty TEXINPUTS=$repo/share/ "$tavrek" -q -l -d16 "$@" "$dvi" 2>&1 | tr -d '\r' |
    awk -v first=1 '
      /could not be opened;/ { first = 1 }
      first && match($0, /^%Open \[.*nofonts\/[0-9]+[\\\/][^]]*\.pk\] mode \[rb\]--\[FAILED\]/) {
        s = $0; sub(/^%Open \[.*nofonts\//, "", s); sub(/\.pk\].*/, "", s)
        split(s, part, /[\\\/]/); print part[2], part[1]; first = 0
      }' | sort -u
}

# ---------------------------------------------------------------------------
# 1. magfont.dvi: cmr10 at 300, 329 and 360 dpi.
got=$(listed fonts "$fixtures/magfont.dvi")
want=$'cmr10 300\ncmr10 329\ncmr10 360'
if [[ $got == "$want" ]]; then ok "magfont.dvi lists cmr10 at 300, 329 and 360 dpi"
else bad "magfont.dvi listing" "want: ${want//$'\n'/, }" "got:  ${got//$'\n'/, }"; fi

line=$("$mkfonts" -n fonts "$fixtures/magfont.dvi" | awk '$1 == "cmr10" && $2 == 329')
if [[ $line == *" 1643 "*"magstep(0.5)"*"to make: fonts/329/cmr10.pk"* ]]; then
  ok "the 329-dpi font is magnification 1643, Metafont mag magstep(0.5), to be made"
else bad "the 329-dpi line" "$line"; fi

# ---------------------------------------------------------------------------
# 2. The same choices as tavrek, for a magnified document with odd scalings
# and for several run magnifications.
cat >odd.tex <<'EOF'
\mag=1095
\nopagenumbers
\font\a=cmr10 scaled 500 \font\b=cmr10 scaled 833 \font\c=cmr10 scaled 1100
\font\d=cmr10 scaled 1440 \font\e=cmr10 scaled 2074 \font\f=cmr10 scaled 3500
\font\g=cmr5 scaled 1200 \font\h=cmr10 at 7.3pt
\a a\b b\c c\d d\e e\f f\g g\h h
\bye
EOF
if tex -interaction=nonstopmode odd.tex >tex.out 2>&1 && [[ -s odd.dvi ]]; then
  # (copies, since tavrek writes its output beside the DVI file)
  cp "$fixtures/magfont.dvi" "$fixtures/plain.dvi" .
  printf '%s\n' '\nopagenumbers \font\big=cmr10 scaled 5000 \big Ag \font\s=cmr10 scaled 150 \s s \bye' >big.tex
  printf '%s\n' '\mag=7000 \nopagenumbers \font\a=cmr5 \a a \font\b=cmr10 scaled 80 \b b \bye' >huge.tex
  tex -interaction=nonstopmode big.tex >>tex.out 2>&1 && tex -interaction=nonstopmode huge.tex >>tex.out 2>&1 ||
    bad "plain TeX could not typeset the documents beyond the steps" "$(tail -5 tex.out)"
  for dvi in magfont.dvi plain.dvi odd.dvi big.dvi huge.dvi; do
    for m in "" -m-1 -m0.5 -m1 -m2 -m1700 -m3; do
      want=$(tavrek_wants "$dvi" ${m:+"$m"})
      got=$(listed ${m:+"$m"} fonts "$dvi")
      name="$dvi ${m:-without -m}: the fonts tavrek looks for"
      if [[ -n $want && $got == "$want" ]]; then ok "$name"
      else bad "$name" "tavrek:  ${want//$'\n'/, }" "mkfonts: ${got//$'\n'/, }"; fi
    done
  done
else
  bad "plain TeX could not typeset the magnified test document" "$(tail -5 tex.out)"
fi

# ---------------------------------------------------------------------------
# 3. Making the fonts of magfont.dvi: the same bytes as the fixtures.
out=$(SOURCE_DATE_EPOCH=0 FORCE_SOURCE_DATE=1 "$mkfonts" fonts "$fixtures/magfont.dvi" 2>&1)
status=$?
nmade=$(grep -c '): running Metafont\.\.\. made$' <<<"$out")
if ((status == 0 && nmade == 3)); then ok "three fonts made, exit status 0"
else bad "making magfont's fonts (status $status, $nmade made)" "$out"; fi
same=1
for dpi in 300 329 360; do
  for ext in pk gf; do
    cmp -s "fonts/$dpi/cmr10.$ext" "$fixtures/fonts/$dpi/cmr10.$ext" || { same=0; bad "fonts/$dpi/cmr10.$ext differs from the fixture"; }
  done
done
((same)) && ok "fonts/300, 329 and 360/cmr10.pk and .gf are the fixtures, byte for byte"

cp "$fixtures/magfont.dvi" .
rm -f magfont.tvk magfont.err
TEXFONTS=$work/fonts/ TEXINPUTS=$repo/share/ "$tavrek" -q magfont.dvi >tavrek.out 2>&1
status=$?
if ((status == 0)) && [[ ! -e magfont.err ]] && grep -q '^%!' magfont.tvk; then
  ok "tavrek finds every font mkfonts made: no warning, no log file"
else bad "tavrek on the made fonts (status $status)" "$(cat tavrek.out magfont.err 2>/dev/null | head -10)"; fi

# The command mkfonts shows last works as printed.
out=$(TAVREK=$tavrek "$mkfonts" fonts magfont.dvi 2>&1)
next=$(sed -n 's/^mkfonts: next:  //p' <<<"$out")
rm -f magfont.tvk magfont.err
eval "$next" >hint.out 2>&1
status=$?
if [[ -n $next ]] && ((status == 0)) && [[ ! -e magfont.err ]] && grep -q '^%!' magfont.tvk; then
  ok "the closing hint runs as printed: $next"
else bad "the closing hint [$next] (status $status)" "$out" "$(cat hint.out magfont.err 2>/dev/null | head -6)"; fi

# ---------------------------------------------------------------------------
# 4. A second run skips them, without running Metafont at all.
mkdir -p fakebin
printf '#!/bin/sh\ntouch "%s/mf-ran"\nexit 1\n' "$work" >fakebin/mf
cp fakebin/mf fakebin/gftopk
chmod +x fakebin/mf fakebin/gftopk
sums=$(cksum fonts/*/*)
out=$(PATH=$work/fakebin:$PATH "$mkfonts" fonts "$fixtures/magfont.dvi" 2>&1)
status=$?
nskip=$(grep -c 'already there, skipped$' <<<"$out")
if ((status == 0 && nskip == 3)) && [[ ! -e mf-ran && $(cksum fonts/*/*) == "$sums" ]]; then
  ok "a second run skips the three fonts and runs neither mf nor gftopk"
else bad "second run (status $status, $nskip skipped, mf ran: $([[ -e mf-ran ]] && echo yes || echo no))" "$out"; fi

# ---------------------------------------------------------------------------
# 5. A font Metafont does not know, next to ones it does.
perl -0777 -pe 's/cmr10/zqx10/g' "$fixtures/onechar.dvi" >nofont.dvi
out=$("$mkfonts" more "$fixtures/magfont.dvi" nofont.dvi 2>&1)
status=$?
if ((status == 1)) && grep -q "zqx10 at 300 dpi.*NOT MADE: no virtual font, Metafont source or font map entry" <<<"$out" &&
   grep -q "^    zqx10 (300 dpi): no virtual font" <<<"$out"; then
  ok "zqx10 is reported as having no virtual font, Metafont source or map entry, exit status 1"
else bad "the unknown font (status $status)" "$out"; fi
if [[ ! -e more/300/zqx10.pk && -s more/300/cmr10.pk && -s more/329/cmr10.pk && -s more/360/cmr10.pk ]]; then
  ok "the other fonts of the same run are made, and no file for zqx10"
else bad "fonts beside the unknown one" "$(cd more 2>/dev/null && find . -type f | sort)"; fi

# ---------------------------------------------------------------------------
# 6. A .gf already there gives its .pk without Metafont.
mkdir -p gfonly/329
cp "$fixtures/fonts/329/cmr10.gf" gfonly/329/
out=$("$mkfonts" gfonly "$fixtures/magfont.dvi" 2>&1)
if grep -q '329 dpi.*made gfonly/329/cmr10.pk from the .gf file there' <<<"$out" &&
   cmp -s gfonly/329/cmr10.pk "$fixtures/fonts/329/cmr10.pk"; then
  ok "cmr10.pk made by gftopk from the cmr10.gf already in 329/"
else bad "pk from an existing gf" "$out"; fi

# ---------------------------------------------------------------------------
# 7. Not a DVI file; a missing one.
echo 'not a dvi file' >junk.dvi
out=$("$mkfonts" -n fonts junk missing 2>&1)
status=$?
if ((status == 1)) && grep -q 'junk.dvi: .*are you sure this is a DVI file' <<<"$out" &&
   grep -q "missing.dvi: can't open \[missing.dvi\]" <<<"$out"; then
  ok "junk.dvi is not a DVI file and missing.dvi cannot be opened, exit status 1"
else bad "bad DVI files (status $status)" "$out"; fi

# ---------------------------------------------------------------------------
# 8. No Metafont: the Debian packages are named.
mkdir -p bare
ln -s "$(command -v perl)" bare/perl
out=$(PATH=$work/bare "$BASH" "$mkfonts" fonts2 "$fixtures/magfont.dvi" 2>&1)
status=$?
if ((status == 2)) && grep -q 'mf gftopk not found' <<<"$out" && grep -q 'texlive-binaries texlive-base' <<<"$out"; then
  ok "without mf it exits 2 and names texlive-binaries and texlive-base"
else bad "without mf (status $status)" "$out"; fi

# ---------------------------------------------------------------------------
# 9. Metafont's recoverable errors: ecit0800 draws a "Strange path" and
# writes every character all the same.
if [[ -n $(kpsewhich ecit0800.mf 2>/dev/null) ]]; then
  printf '%s\n' '\nopagenumbers \font\i=ecit0800 \i Italic \bye' >ecit.tex
  tex -interaction=nonstopmode ecit.tex >tex.out 2>&1
  out=$("$mkfonts" ec ecit.dvi 2>&1)
  status=$?
  if ((status == 0)) && grep -q 'ecit0800 at 300 dpi.*made, but Metafont reported' <<<"$out" &&
     grep -q 'Strange path' <<<"$out" && [[ -s ec/300/ecit0800.pk ]]; then
    ok "ecit0800 is made despite Metafont's recoverable error, exit status 0"
  else bad "ecit0800 (status $status)" "$out"; fi
else
  echo "skip - ecit0800.mf is not installed"
fi

# ---------------------------------------------------------------------------
# 10. Sizes beyond the steps: cmr10 at 5 times its size is drawn at 1500 dpi
# (Metafont mag 5), and tavrek prints it from there without a word.
out=$("$mkfonts" big big.dvi 2>&1)
status=$?
if ((status == 0)) && grep -q 'cmr10 at 1500 dpi (mag 7500): running Metafont... made' <<<"$out" &&
   [[ -s big/1500/cmr10.pk && $(pktype big/1500/cmr10.pk 2>/dev/null) == *'(1500 dpi)'* ]]; then
  ok "cmr10 scaled 5000 is made at 1500 dpi"
else bad "cmr10 scaled 5000 (status $status)" "$out"; fi
rm -f big.err
TEXFONTS=$work/big/ TEXINPUTS=$repo/share/ "$tavrek" big.dvi >tavrek.out 2>&1
status=$?
if ((status == 0)) && [[ ! -e big.err ]] && grep -q '\[OK\]' tavrek.out; then
  ok "tavrek prints cmr10 scaled 5000 from the 1500-dpi file, without a warning"
else bad "tavrek on cmr10 scaled 5000 (status $status)" "$(cat tavrek.out)"; fi

# ---------------------------------------------------------------------------
# 11. Virtual fonts and Type 1 fonts. ptmr7t is virtual, over ptmr8r;
# ptmro8r is ptmr8r's outlines slanted by the font map; ec-lmr10 takes its
# encoding from an encoding file. Drawn by drawfont (FreeType) when the
# build has it, and by ps2pk.
rasterisers=(ps2pk)
[[ -n $drawfont ]] && rasterisers=(drawfont ps2pk)
if command -v ps2pk >/dev/null && command -v tftopl >/dev/null && command -v pktype >/dev/null &&
   [[ -n $(kpsewhich ptmr7t.vf ec-lmr10.tfm 2>/dev/null | sed -n 2p) ]]; then
  printf '%s\n' '\nopagenumbers \font\t=ptmr7t \font\o=ptmro8r \font\r=ptmr8r \font\l=ec-lmr10' \
    '\t Times \o Slanted l \r upright l \l Latin Modern \bye' >type1.tex
  tex -interaction=nonstopmode type1.tex >tex.out 2>&1
  for how in "${rasterisers[@]}"; do
    t1=t1-$how
    use=none
    [[ $how == drawfont ]] && use=$drawfont
    out=$(TAVREK_DRAWFONT=$use "$mkfonts" "$t1" type1.dvi 2>&1)
    status=$?
    if ((status == 0)) && cmp -s "$t1/vf/ptmr7t.vf" "$(kpsewhich ptmr7t.vf)" &&
       [[ -s $t1/300/ptmr8r.pk && -s $t1/300/ptmro8r.pk && -s $t1/300/ec-lmr10.pk && ! -e $t1/300/ptmr7t.pk ]]; then
      ok "$how: ptmr7t.vf is copied to vf/, and ptmr8r, ptmro8r and ec-lmr10 are drawn at 300 dpi"
    else bad "$how: the Type 1 document (status $status)" "$out" "$(cd "$t1" 2>/dev/null && find . -type f | sort | tr '\n' ' ')"; fi

    # Every character's width and the checksum are the TFM file's.
    for font in ptmr8r ptmro8r ec-lmr10; do
      tfmw=$(tftopl -charcode-format=octal "$(kpsewhich $font.tfm)" 2>/dev/null |
        awk '/^\(CHECKSUM O/ { sub(/\)/, "", $3); print "cs", $3 } /^\(CHARACTER O/ { c = $3 } /\(CHARWD R/ { sub(/\)/, "", $3); print c, $3 }')
      pkw=$(pktype "$t1/300/$font.pk" 2>/dev/null |
        awk 'function oct(n,  s) { s = ""; if (n < 0) n += 4294967296; do { s = (n % 8) s; n = int(n / 8) } while (n > 0); return s }
             /^Checksum = / { print "cs", oct($3) } /Character = / { for (i = 1; i <= NF; ++i) if ($i == "Character") c = $(i + 2) }
             /TFM width = / { printf "%o %.6f\n", c, $4 / 1048576 }')
      bad_widths=$(join <(sort <<<"$tfmw") <(sort <<<"$pkw") |
        awk '$1 == "cs" { if ($2 != $3) print; next } { d = $2 - $3; if (d < 0) d = -d; if (d > 0.000002) print }')
      nchars=$(grep -c '^[0-7]' <<<"$pkw")
      if [[ -n $tfmw && $nchars -gt 50 && -z $bad_widths ]] && grep -q '^cs' <<<"$pkw"; then
        ok "$how: $font.pk: the checksum and the widths of its $nchars characters are those of $font.tfm"
      else bad "$how: $font.pk widths ($nchars characters)" "${bad_widths:-no characters or no checksum}"; fi
    done

    # tavrek finds them all: ptmr7t from its VF file, its glyphs from ptmr8r.
    rm -f type1.err
    TEXFONTS=$work/$t1/ TEXINPUTS=$repo/share/ "$tavrek" -d8 type1.dvi >tavrek.out 2>&1
    status=$?
    if ((status == 0)) && grep -q 'vf[\\/]ptmr7t\.vf\] mode \[rb\]--\[OK\]' tavrek.out &&
       ! grep -q 'printed blank\|could not be opened\|checksum' tavrek.out; then
      ok "$how: tavrek prints the document with them: nothing blank, no checksum warning"
    else bad "$how: tavrek on the Type 1 document (status $status)" "$(grep -v '^%Open' tavrek.out | head -20)"; fi
  done

  # The slant, at 1200 dpi where it is large: slanted by 0.167, the centre
  # of the ink of Times' l in its top quarter lies 0.167 x (half its height)
  # further right of that in its third quarter than it does upright.
  if [[ -n $drawfont ]]; then
    lean() {  # pk: the lean of character 108, in pixels
      pktype "$1" 2>/dev/null | awk '
        /Character = / { on = / Character = 108 / } on && /Height = / { h = $3 }
        on && /^  [.*]+ *$/ { row[n++] = $1 }
        END { for (i = 0; i < n; ++i) { q = int(4 * i / n); for (x = 1; x <= length(row[i]); ++x)
                if (substr(row[i], x, 1) == "*") { sum[q] += x; cnt[q]++ } }
              if (cnt[0] && cnt[2]) printf "%.1f %d\n", sum[0] / cnt[0] - sum[2] / cnt[2], n }'
    }
    "$drawfont" -e "$(kpsewhich 8r.enc)" -r 1200 "$(kpsewhich ptmr8r.tfm)" "$(kpsewhich utmr8a.pfb)" up.pk &&
      "$drawfont" -e "$(kpsewhich 8r.enc)" -s 0.167 -r 1200 "$(kpsewhich ptmr8r.tfm)" "$(kpsewhich utmr8a.pfb)" sl.pk
    read -r up rows < <(lean up.pk)
    read -r sl _ < <(lean sl.pk)
    want=$(awk -v r="${rows:-0}" 'BEGIN { printf "%.1f", 0.167 * r / 2 }')
    if [[ -n $up && -n $sl ]] && awk -v u="$up" -v s="$sl" -v w="$want" 'BEGIN { d = s - u - w; exit !(w > 5 && d < 1.5 && d > -1.5) }'; then
      ok "drawfont: slanted by 0.167, l leans $sl pixels over half its $rows rows, upright $up (expected $want more)"
    else bad "drawfont: the slanted l" "upright ${up:-?}, slanted ${sl:-?}, expected ${want:-?} more over ${rows:-?} rows"; fi
  fi
else
  echo "skip - ps2pk, tftopl, pktype, ptmr7t.vf or ec-lmr10.tfm is not installed"
fi

# ---------------------------------------------------------------------------
# 12. Fonts nothing can make are named without running Metafont at all.
perl -0777 -pe 's/cmr10/zqx10/g' "$fixtures/onechar.dvi" >only.dvi
rm -f mf-ran
out=$(PATH=$work/fakebin:$PATH "$mkfonts" none only.dvi 2>&1)
status=$?
if ((status == 1)) && [[ ! -e mf-ran ]] && grep -q '^    zqx10 (300 dpi): no virtual font' <<<"$out"; then
  ok "a document whose fonts nothing can make: reported without running Metafont, exit status 1"
else bad "nothing to make (status $status, mf ran: $([[ -e mf-ran ]] && echo yes || echo no))" "$out"; fi

# ---------------------------------------------------------------------------
# 13. An unusual resolution with a mode the user names: -r 720 with
#     --mode=epscszz (modes.mf's Epson Stylus Color, 720 dpi) makes fonts
#     whose preamble says 720 dpi, which tavrek --resolution=720 takes from
#     DIR/720/; --pk makes one font there, magnified too; a mode of another
#     resolution than the run's is refused.
if grep -q '^mode_def epscszz' "$(kpsewhich modes.mf 2>/dev/null)" 2>/dev/null && command -v pktype >/dev/null 2>&1; then
  res() { pktype "$1" 2>/dev/null | sed -n 's/^Resolution: .*(\([0-9]*\) dpi)$/\1/p'; }
  rm -rf at720
  out=$("$mkfonts" -r 720 --mode=epscszz at720 "$fixtures/onechar.dvi" 2>&1)
  if [[ $(res at720/720/cmr10.pk) == 720 ]]; then ok "mkfonts -r 720 --mode=epscszz: at720/720/cmr10.pk is a 720-dpi font"
  else bad "mkfonts -r 720 --mode=epscszz" "resolution $(res at720/720/cmr10.pk)" "$out"; fi
  cp "$fixtures/onechar.dvi" one720.dvi
  out=$(TEXFONTS=$work/at720/ TEXINPUTS=$repo/share/ "$tavrek" -d8 --resolution=720 one720.dvi 2>&1)
  if grep -q 'at720/720\\cmr10.pk] mode \[rb\]--\[OK\]' <<<"$out" && ! grep -q 'could not be\|passed over' <<<"$out" &&
    grep -q '/cmr10_3600 NF' one720.tvk; then
    ok "tavrek --resolution=720 prints with the 720-dpi font mkfonts made"
  else bad "tavrek --resolution=720 with the made font" "$(tail -5 <<<"$out")"; fi
  rm -f pk720.pk pk792.pk
  "$mkfonts" --pk -r 720 --mode=epscszz cmr10 720 pk720.pk >pk.out 2>&1
  "$mkfonts" --pk -r 720 --mode=epscszz cmr10 792 pk792.pk >>pk.out 2>&1
  if [[ $(res pk720.pk) == 720 && $(res pk792.pk) == 792 ]]; then
    ok "mkfonts --pk -r 720 --mode=epscszz makes cmr10 at 720 and, magnified, at 792 dpi"
  else bad "mkfonts --pk at 720 dpi" "resolutions $(res pk720.pk) and $(res pk792.pk)" "$(tail -5 pk.out)"; fi
  if ! out=$("$mkfonts" --pk --mode=epscszz cmr10 720 wrong.pk 2>&1) && [[ ! -e wrong.pk ]] &&
    grep -q "mode 'epscszz' draws at 720 dpi" <<<"$out"; then
    ok "a mode of another resolution than the run's is refused"
  else bad "mode epscszz at 300 dpi" "$out"; fi
else
  echo "skip - modes.mf has no epscszz, or pktype is not installed"
fi

echo "mkfonts: $passed passed, $failed failed"
((failed == 0))
