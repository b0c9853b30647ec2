#!/usr/bin/env bash
# Four adjacent 3000 x 2500 sheets (baseline quality-90 JPEG, 5e-5 degrees a pixel, 2 x 2 from 8 E 47 N)
# built as one joined layer and as four layers, in turn, RUNS times each (default 5), with the wall time
# and peak memory of each run. Needs ImageMagick's convert for the sheets.
#   bench/run_join_bench.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rmp=${KAROVEL_RMP:-$root/build/bin/karovel-rmp}
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
origins=("8.0 47.0" "8.15 47.0" "8.0 46.875" "8.15 46.875")
for i in 0 1 2 3; do
  convert -seed $((i + 1)) -size 3000x2500 plasma:green-tan -quality 90 -interlace none "$work/sheet$i.jpg"
  printf 'Path=%s\r\nWexaname=sheet%d\r\nCalib=1\r\n%s 0.00005 -0.00005\r\n' "$work/sheet$i.jpg" "$i" \
    "${origins[$i]}" >>"$work/sheets.gmap"
  for _ in 1 2 3 4 5; do printf '0 0 0 0 0\r\n' >>"$work/sheets.gmap"; done
done
for run in $(seq "$runs"); do
  for mode in joined separate; do
    flag=$([ "$mode" = joined ] && echo --join || true)
    /usr/bin/time -f "$mode run $run: %e s %M KiB" "$rmp" build $flag -o "$work/$mode.rmp" "$work/sheets.gmap"
  done
done
