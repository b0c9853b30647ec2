#!/usr/bin/env bash
# Four adjacent 3000 x 2500 sheets (baseline quality-90 JPEG, 5e-5 degrees a pixel, 2 x 2 from 8 E 47 N)
# built as one joined layer (A) and as four layers (B), alternating, by bench/alternate.py: first on one
# pixel grid (copied), then with three sheets moved by 0.3 pixel each way (resampled). Needs ImageMagick's
# convert for the sheets and GNU time.
#   bench/run_join_bench.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rmp=${KAROVEL_RMP:-$root/build/bin/karovel-rmp}
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
on=("8.0 47.0" "8.15 47.0" "8.0 46.875" "8.15 46.875")
off=("8.0 47.0" "8.150015 46.999985" "8.000015 46.874985" "8.150015 46.874985")
for i in 0 1 2 3; do
  convert -seed $((i + 1)) -size 3000x2500 plasma:green-tan -quality 90 -interlace none "$work/sheet$i.jpg"
  for grid in on off; do
    declare -n origins=$grid
    printf 'Path=%s\r\nWexaname=sheet%d\r\nCalib=1\r\n%s 0.00005 -0.00005\r\n' "$work/sheet$i.jpg" "$i" \
      "${origins[$i]}" >>"$work/$grid.gmap"
    for _ in 1 2 3 4 5; do printf '0 0 0 0 0\r\n' >>"$work/$grid.gmap"; done
  done
done
for grid in on off; do
  echo "== sheets $grid one pixel grid"
  "$root/bench/alternate.py" -n "$runs" "$rmp build --join -o $work/joined.rmp $work/$grid.gmap" \
    "$rmp build -o $work/separate.rmp $work/$grid.gmap"
done
