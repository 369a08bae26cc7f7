# Shared by the tests that compare tavrek's pages with the peer's, sourced:
#   render FILE.ps|FILE.tvk OUT.pbm     Ghostscript at 300 dpi on letter paper
#                                       (its messages in gs.out)
#   line=$(perl -e "$compare" A.pbm B.pbm TOL)
#                                       prints "black A B stray A B solid A B":
#                                       the black pixels of each image, those
#                                       farther than TOL pixels from any black
#                                       pixel of the other, and the centres of
#                                       solid 3 x 3 patches among those
#   why=$(judge "$line")                empty when the images agree
# Two renderings agree when neither page is blank, at most 2 % of either's
# black pixels stray beyond the tolerance (the rasterisers differ by a pixel
# at the edges, and each program rounds positions to its own pixels), and
# the strays are scattered edge pixels: never a solid patch, which a missing,
# misplaced or wrongly sized character leaves.

read -r -d '' compare <<'PERL'
use strict;
use warnings;
my ($fa, $fb, $tol) = @ARGV;
my $w;
sub readpbm {
  my $f = shift;
  open(my $fh, '<:raw', $f) or die "$f: $!\n";
  local $/;
  my $d = <$fh>;
  $d =~ s/^P4\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s// or die "$f is not a PBM file\n";
  my ($width, $h) = ($1, $2);
  die "$fa and $fb differ in size\n" if defined $w && $w != $width;
  $w = $width;
  my $bytes = int(($w + 7) / 8);
  return join '', map { substr(unpack('B*', substr($d, $_ * $bytes, $bytes)), 0, $w) } 0 .. $h - 1;
}
# The images are strings of '0' and '1', a row after the other; a shift by
# one is a pixel sideways, by w a row (the margins are white, so nothing
# wraps round into the picture).
sub shifted { my ($s, $k) = @_; return $k > 0 ? substr($s, $k) . ('0' x $k) : ('0' x -$k) . substr($s, 0, length($s) + $k) }
sub grow { my $s = shift; my $t = $s | shifted($s, 1) | shifted($s, -1); return $t | shifted($t, $w) | shifted($t, -$w) }
sub shrink { my $s = shift; my $t = $s & shifted($s, 1) & shifted($s, -1); return $t & shifted($t, $w) & shifted($t, -$w) }
sub inverse { (my $t = shift) =~ tr/01/10/; return $t }
sub count { return ($_[0] =~ tr/1//) }
my ($a, $b) = (readpbm($fa), readpbm($fb));
die "$fa and $fb differ in size\n" if length($a) != length($b);
my ($ga, $gb) = ($a, $b);
for (1 .. $tol) { $ga = grow($ga); $gb = grow($gb) }
my $sa = $a & inverse($gb);
my $sb = $b & inverse($ga);
print join(' ', 'black', count($a), count($b), 'stray', count($sa), count($sb), 'solid', count(shrink($sa)), count(shrink($sb))), "\n";
PERL

render() {  # file.ps|file.tvk out.pbm
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r300 -sPAPERSIZE=letter -dFIXEDMEDIA \
    -sOutputFile="$2" "$1" >gs.out 2>&1 && [[ -s $2 ]]
}
judge() {  # "black A B stray A B solid A B": empty when the images agree
  if ! [[ $1 =~ ^black\ [0-9]+\ [0-9]+\ stray\ [0-9]+\ [0-9]+\ solid\ [0-9]+\ [0-9]+$ ]]; then
    echo "the images could not be compared"
    return
  fi
  read -r _ ba bb _ sa sb _ pa pb <<<"$1"
  if ((ba == 0 || bb == 0)); then echo "a page is blank"
  elif ((sa * 50 > ba || sb * 50 > bb)); then echo "more than 2 % of the pixels are out of place"
  elif ((pa || pb)); then echo "solid patches out of place: something is missing, misplaced or of another size"
  fi
}
