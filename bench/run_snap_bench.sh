#!/usr/bin/env bash
# One 3000 x 2500 sheet (baseline quality-90 JPEG, 5e-5 degrees a pixel) built with its corner 0.3 pixel
# east and south of the tile grid's pixels, so that it is resampled onto them (A), and on them, so that
# its pixels are tiled as they are (B), alternating, by bench/alternate.py. Needs ImageMagick's convert
# for the sheet and GNU time.
#   bench/run_snap_bench.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rmp=${KAROVEL_RMP:-$root/build/bin/karovel-rmp}
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -seed 1 -size 3000x2500 plasma:green-tan -quality 90 -interlace none "$work/sheet.jpg"
for grid in on off; do
  origin="8.0 47.0"
  [ "$grid" = off ] && origin="8.000015 46.999985"
  printf 'Path=%s\r\nWexaname=sheet\r\nCalib=1\r\n%s 0.00005 -0.00005\r\n' "$work/sheet.jpg" "$origin" \
    >"$work/$grid.gmap"
  for _ in 1 2 3 4 5; do printf '0 0 0 0 0\r\n' >>"$work/$grid.gmap"; done
done
"$root/bench/alternate.py" -n "$runs" "$rmp build -o $work/off.rmp $work/off.gmap" \
  "$rmp build -o $work/on.rmp $work/on.gmap"
