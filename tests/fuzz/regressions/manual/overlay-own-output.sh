#!/usr/bin/env bash
# overlay-own-output.sh TAVREK -- a DVI file that names its own output.
#
# Page 1 of overlay-own-output.dvi includes a.ps, whose body holds a line
# "%begin(plot)"; page 2 has \special{overlay self.tvk}, the run's own output
# file. With -b (pages in order) the overlay found that line in the output
# and copied what follows it into the output, which the copy itself kept
# lengthening once more than a buffer of it was written: the output grew
# until the disk was full. The program now refuses its own output as a
# \special file. No harness can replay this (the output's name
# depends on the scratch folder), so it is kept here to be run by hand.
# Fails (status 1) when the run does not end within 10 s or its output
# passes 10 MB, where the file size limit of the shell stops it.
set -u
tavrek=${1:?usage: $0 path/to/tavrek}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/overlay-own-output.dvi" "$work/self.dvi"
cp "$here/../../../../share/tavrek.ps" "$work/"
{
    printf '%%%%BoundingBox: 0 0 10 10\n%%begin(plot)\n%%begin(plot)\n'
    for i in $(seq 3000); do echo "line $i of the body, made long enough to fill the buffer quickly"; done
    printf '%%end(plot)\n'
} >"$work/a.ps"
cd "$work"
(ulimit -f 10240; exec timeout 10 "$tavrek" -q -b self.dvi) >/dev/null 2>&1
status=$?
size=$(stat -c %s self.tvk 2>/dev/null || echo 0)
echo "exit status $status, output $size bytes"
[ "$status" -eq 0 ] && [ "$size" -lt 10485760 ]
