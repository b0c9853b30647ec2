#!/usr/bin/env python3
"""Georeferencing benchmarks: `karovel-rmp warp` against `gdalwarp`, and `karovel-rmp georef` + `build`
against `gdalwarp` + `vips dzsave`.

For every size it draws the deterministic map-like picture of bench/make_test_map.cpp (baseline
quality-90 JPEG) and runs, alternating, RUNS times each:

- warp: the picture placed by 4 reference points as if scanned 3 degrees off north (at 10 % and 90 % of
  each side, 2 m a pixel near 11.5 E 48.5 N). Ours: `karovel-rmp warp` on a one-map .gmap holding the
  points. gdalwarp: the same points as GCPs of a VRT over the same JPEG (`gdal_translate -gcp`), an
  order-1 fit (`-order 1`), bilinear, to EPSG:4326 at the source's resolution (`-tr`, the pixel size
  ours keeps).
- georef: the picture as an uncompressed GeoTIFF in UTM zone 32N (2 m a pixel, made with
  `gdal_translate -a_srs -a_ullr`). Ours: `karovel-rmp georef` then `karovel-rmp build`. Theirs:
  `gdalwarp -t_srs EPSG:4326` (bilinear unless --resampling says otherwise) then `vips dzsave` (256-pixel
  quality-90 JPEG tiles, no overlap, one level).

It prints the machine, the median wall times, the ratio ours/theirs and the peak memory as a Markdown
table ready for docs/BENCHMARKS.md, with the command line that produced it.

    bench/run_georef_bench.py                          # 8192, warp and georef, 5 runs
    bench/run_georef_bench.py --sizes 1024 --runs 3    # a quick check that it works
    bench/run_georef_bench.py --paired                 # the two projected-map pairs, paired runs

--big times `karovel-rmp georef --uncompressed` + `build` of a 12000 x 9000 UTM 32N GeoTIFF (uncompressed,
2 m a pixel, drawn by karovel-make-test-map) against `gdalwarp -multi -wo NUM_THREADS=ALL_CPUS -t_srs
EPSG:4326` of the same file alone, alternating run by run under /usr/bin/time -v, and prints the ratio pair
by pair; then the same with the Deflate pictures georef writes by default.

--paired times two pairs with bench/alternate.py (whole processes, alternating ours and the peer, ratio
ours/peer pair by pair), each ending in our build so that both sides make the same RMP file:
- georef: a 64-megapixel (8000 x 8000) UTM 32N GeoTIFF sheet. Ours `karovel-rmp georef` + `build`; the
  peer `gdalwarp -multi -wo NUM_THREADS=ALL_CPUS -t_srs EPSG:4326 -r bilinear` + our georef (which takes
  the lat/lon picture as it is) + `build`.
- warp --crs: a 9000 x 7000 JPEG scan of a UTM 32N sheet with 4 reference points at grid crossings. Ours
  `karovel-rmp warp --crs EPSG:32632` + `build`; the peer the same points as GCPs in EPSG:32632 of a VRT,
  `gdalwarp -multi -wo NUM_THREADS=ALL_CPUS -order 1 -r bilinear -t_srs EPSG:4326` + our georef + `build`.

Standard library only. Needs GDAL's command line tools (gdal-bin) and vips (libvips-tools), both
installed through scripts/install.sh when missing.
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_tiling_bench as tiling  # noqa: E402  (machine lines, measured runs, number texts)

ROOT = tiling.ROOT
MIB = tiling.MIB
PIXEL_METRES = 2.0
LON0, LAT0, ROTATION_DEGREES = 11.5, 48.5, 3.0
UTM_EAST, UTM_NORTH = 680000.0, 5375000.0


def rotated_place(x, y):
    """(lon, lat) of pixel position (x, y) on the picture scanned 3 degrees off north."""
    theta = math.radians(ROTATION_DEGREES)
    k_lon = 111320.0 * math.cos(math.radians(LAT0))
    k_lat = 110574.0
    s = PIXEL_METRES
    lon = LON0 + x * s * math.cos(theta) / k_lon + y * s * math.sin(theta) / k_lon
    lat = LAT0 + x * s * math.sin(theta) / k_lat - y * s * math.cos(theta) / k_lat
    return lon, lat


def reference_points(width, height):
    """Four points at 10 % and 90 % of each side, with their coordinates as the map file stores them."""
    points = []
    for fx, fy in ((0.1, 0.1), (0.9, 0.1), (0.1, 0.9), (0.9, 0.9)):
        x, y = int(width * fx), int(height * fy)
        lon, lat = rotated_place(x, y)
        points.append((x, y, float(tiling.fixed_text(lat)), float(tiling.fixed_text(lon))))
    return points


def write_points_gmap(path, image_path, name, points):
    lines = ["Path=" + image_path, "Wexaname=" + name, "Calib=0"]
    for x, y, lat, lon in points:
        lines.append("%d %d %s %s 1" % (x, y, tiling.fixed_text(lat), tiling.fixed_text(lon)))
    lines += ["0 0 %s %s 0" % (tiling.fixed_text(0), tiling.fixed_text(0))] * (5 - len(points))
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


def run(command):
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (done.returncode, " ".join(command), done.stderr[-2000:]))


def raster_size(path):
    """Width x height of a raster, as gdalinfo reads it."""
    info = subprocess.run(["gdalinfo", path], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if line.startswith("Size is "):
            return line[len("Size is "):].replace(", ", " x ")
    return "?"


def remove_all(*paths):
    for path in paths:
        tiling.remove(path)


def measure_pairs(runs, ours_steps, theirs_steps):
    """Runs our steps and theirs alternately; returns the medians and peaks per step and in total."""
    def one(steps):
        walls, peak = [], 0
        for prepare, command in steps:
            prepare()
            wall, rss = tiling.run_measured(command)
            walls.append(wall)
            peak = max(peak, rss)
        return walls, peak
    ours, theirs = [], []
    ours_peak = theirs_peak = 0
    for _ in range(runs):
        walls, peak = one(ours_steps)
        ours.append(walls)
        ours_peak = max(ours_peak, peak)
        walls, peak = one(theirs_steps)
        theirs.append(walls)
        theirs_peak = max(theirs_peak, peak)
    median = lambda rows, i: statistics.median(r[i] for r in rows)
    return {"ours": statistics.median(sum(r) for r in ours), "theirs": statistics.median(sum(r) for r in theirs),
            "ours_steps": [median(ours, i) for i in range(len(ours_steps))],
            "theirs_steps": [median(theirs, i) for i in range(len(theirs_steps))],
            "ours_peak": ours_peak, "theirs_peak": theirs_peak}


def bench_warp(work, ours, size, jpeg, runs, threads):
    width, height = size
    size = "%dx%d" % size
    points = reference_points(width, height)
    gmap = os.path.join(work, "warp%s.gmap" % size)
    write_points_gmap(gmap, jpeg, "warp%s" % size, points)
    out_gmap = os.path.join(work, "warp%s-out.gmap" % size)
    ours_tif = os.path.join(work, "map%s-north-up.tif" % size)
    vrt = os.path.join(work, "warp%s-gcps.vrt" % size)
    gcps = []
    for x, y, lat, lon in points:
        gcps += ["-gcp", str(x), str(y), repr(lon), repr(lat)]
    run(["gdal_translate", "-q", "-of", "VRT", "-a_srs", "EPSG:4326"] + gcps + [jpeg, vrt])
    theirs_tif = os.path.join(work, "warp%s-gdalwarp.tif" % size)
    # The pixel size ours keeps: the lengths of a source pixel's steps in longitude and latitude.
    lon0, lat0 = rotated_place(0, 0)
    lon1, lat1 = rotated_place(1, 0)
    lon2, lat2 = rotated_place(0, 1)
    tr = ["%.17g" % math.hypot(lon1 - lon0, lon2 - lon0), "%.17g" % math.hypot(lat1 - lat0, lat2 - lat0)]
    gdalwarp = ["gdalwarp", "-q", "-overwrite"] + threads + ["-order", "1", "-r", "bilinear", "-t_srs",
                                                             "EPSG:4326", "-tr"] + tr + [vrt, theirs_tif]
    result = measure_pairs(
        runs,
        [(lambda: remove_all(ours_tif, out_gmap), [ours, "warp", "-o", out_gmap, gmap])],
        [(lambda: remove_all(theirs_tif), gdalwarp)])
    result["sizes"] = (raster_size(ours_tif), raster_size(theirs_tif))
    remove_all(ours_tif, theirs_tif, out_gmap)
    return result


def bench_georef(work, ours, size, jpeg, runs, resampling, threads):
    width, height = size
    size = "%dx%d" % size
    utm = os.path.join(work, "utm%s.tif" % size)
    if not os.path.exists(utm):
        east, north = UTM_EAST + width * PIXEL_METRES, UTM_NORTH - height * PIXEL_METRES
        run(["gdal_translate", "-q", "-of", "GTiff", "-a_srs", "EPSG:32632", "-a_ullr", repr(UTM_EAST),
             repr(UTM_NORTH), repr(east), repr(north), jpeg, utm])
    ours_tif = os.path.join(work, "utm%s-north-up.tif" % size)
    out_gmap = os.path.join(work, "utm%s.gmap" % size)
    rmp = os.path.join(work, "utm%s.rmp" % size)
    warped = os.path.join(work, "utm%s-gdalwarp.tif" % size)
    dz = os.path.join(work, "utm%s-dz" % size)
    result = measure_pairs(
        runs,
        [(lambda: remove_all(ours_tif, out_gmap, rmp), [ours, "georef", "-o", out_gmap, utm]),
         (lambda: None, [ours, "build", "-o", rmp, out_gmap])],
        [(lambda: remove_all(warped), ["gdalwarp", "-q", "-overwrite"] + threads +
          ["-t_srs", "EPSG:4326", "-r", resampling, utm, warped]),
         (lambda: remove_all(dz + "_files", dz + ".dzi"),
          ["vips", "dzsave", warped, dz, "--tile-size", "256", "--overlap", "0", "--depth", "one", "--suffix",
           ".jpg[Q=90]"])])
    result["sizes"] = (raster_size(ours_tif), raster_size(warped))
    remove_all(ours_tif, out_gmap, rmp, warped, dz + "_files", dz + ".dzi")
    return result


def picture_size(text):
    """(width, height) of "SIDE" or "WIDTHxHEIGHT"."""
    width, _, height = text.partition("x")
    return int(width), int(height or width)


def lon_lat_of_utm(points):
    """(lon, lat) of UTM 32N (easting, northing) pairs, by gdaltransform."""
    text = "".join("%r %r\n" % p for p in points)
    out = subprocess.run(["gdaltransform", "-s_srs", "EPSG:32632", "-t_srs", "EPSG:4326", "-output_xy"],
                         input=text, capture_output=True, text=True, check=True).stdout
    return [tuple(float(v) for v in line.split()[:2]) for line in out.splitlines() if line.strip()]


def alternate(ours_shell, peer_shell, runs):
    """bench/alternate.py's report of OURS (A) against PEER (B), both shell lines, alternating."""
    command = [sys.executable, os.path.join(ROOT, "bench", "alternate.py"), "-n", str(runs), "--timeout", "3000",
               ours_shell, peer_shell]
    report = subprocess.run(command, stdout=subprocess.PIPE, text=True).stdout  # a failure's cause on stderr
    print("```\n$ bench/alternate.py -n %d --timeout 3000 OURS PEER\n%s\n```\n" % (runs, report.rstrip()))
    sys.stdout.flush()


def projected_pairs(work, k, generator, runs):
    """The georef and warp --crs pairs of projected maps, paired runs (k: our karovel-rmp)."""
    utm = os.path.join(work, "sheet8000.tif")
    if not os.path.exists(utm):
        jpeg = os.path.join(work, "map8000x8000.jpg")
        if not os.path.exists(jpeg):
            subprocess.run([generator, "8000", jpeg, os.path.join(work, "map8000x8000.png")], check=True)
        run(["gdal_translate", "-q", "-of", "GTiff", "-a_srs", "EPSG:32632", "-a_ullr", repr(UTM_EAST),
             repr(UTM_NORTH), repr(UTM_EAST + 16000), repr(UTM_NORTH - 16000), jpeg, utm])
    w = lambda name: os.path.join(work, name)
    ours = ("rm -f {n}; {k} georef -o {g} {u} && {k} build -o {r} {g}"
            .format(k=k, u=utm, g=w("sheet8000.gmap"), r=w("sheet8000.rmp"), n=w("sheet8000-north-up.tif")))
    peer = ("rm -f {n}; gdalwarp -q -overwrite -multi -wo NUM_THREADS=ALL_CPUS -t_srs EPSG:4326 -r bilinear {u} {l} "
            "&& {k} georef -o {g} {l} && {k} build -o {r} {g}"
            .format(k=k, u=utm, l=w("sheet8000-ll.tif"), g=w("peer8000.gmap"), r=w("peer8000.rmp"),
                    n=w("sheet8000-ll-north-up.tif")))
    print("### georef + build of a 64-megapixel UTM sheet (8000 x 8000, 2 m a pixel)\n")
    alternate(ours, peer, runs)

    scan = w("scan9000x7000.jpg")
    if not os.path.exists(scan):
        subprocess.run([generator, "9000x7000", scan, w("scan9000x7000.png")], check=True)
    # The scan is a linear picture of its grid, 2 m a pixel; points at 1 km crossings near its corners.
    grid = [(x, y, UTM_EAST + x * PIXEL_METRES, UTM_NORTH - y * PIXEL_METRES)
            for x, y in ((500, 500), (8500, 500), (8500, 6500), (500, 6500))]
    lonlat = lon_lat_of_utm([(e, n) for _, _, e, n in grid])
    gmap = w("scan.gmap")
    write_points_gmap(gmap, scan, "scan", [(x, y, lat, lon) for (x, y, _, _), (lon, lat) in zip(grid, lonlat)])
    vrt = w("scan-gcps.vrt")
    gcps = []
    for x, y, e, n in grid:
        gcps += ["-gcp", str(x), str(y), repr(e), repr(n)]
    run(["gdal_translate", "-q", "-of", "VRT", "-a_srs", "EPSG:32632"] + gcps + [scan, vrt])
    ours = ("rm -f {n}; {k} warp --crs EPSG:32632 -o {o} {g} && {k} build -o {r} {o}"
            .format(k=k, n=w("scan9000x7000-north-up.tif"), o=w("scan-out.gmap"), g=gmap, r=w("scan.rmp")))
    peer = ("gdalwarp -q -overwrite -multi -wo NUM_THREADS=ALL_CPUS -order 1 -r bilinear -t_srs EPSG:4326 {v} {l} "
            "&& rm -f {n} && {k} georef -o {g} {l} && {k} build -o {r} {g}"
            .format(k=k, v=vrt, l=w("scan-ll.tif"), n=w("scan-ll-north-up.tif"), g=w("peer-scan.gmap"),
                    r=w("peer-scan.rmp")))
    print("### warp --crs + build of a 9000 x 7000 JPEG scan in UTM 32N (4 points at grid crossings)\n")
    alternate(ours, peer, runs)


def bench_big(work, ours, generator, runs):
    """georef + build of a 12000 x 9000 UTM GeoTIFF against gdalwarp -multi alone, pair by pair."""
    width, height = 12000, 9000
    jpeg = os.path.join(work, "map%dx%d.jpg" % (width, height))
    if not os.path.exists(jpeg):
        subprocess.run([generator, "%dx%d" % (width, height), jpeg, os.path.join(work, "map%dx%d.png" % (width, height))],
                       check=True)
    utm = os.path.join(work, "big-utm.tif")
    if not os.path.exists(utm):
        run(["gdal_translate", "-q", "-of", "GTiff", "-a_srs", "EPSG:32632", "-a_ullr", repr(UTM_EAST), repr(UTM_NORTH),
             repr(UTM_EAST + width * PIXEL_METRES), repr(UTM_NORTH - height * PIXEL_METRES), jpeg, utm])
    w = lambda name: os.path.join(work, name)
    gdalwarp = ["gdalwarp", "-q", "-overwrite", "-multi", "-wo", "NUM_THREADS=ALL_CPUS", "-t_srs", "EPSG:4326", utm,
                w("big-ll.tif")]
    print("| georef | Ours (s) | gdalwarp (s) | Ours/gdalwarp (paired median) | Ours: georef + build | Ours peak RSS | "
          "gdalwarp peak RSS |")
    print("|---|---:|---:|---:|---|---:|---:|")
    for option in (["--uncompressed"], []):
        ours_runs, theirs_runs, ratios, parts = [], [], [], []
        ours_peak = theirs_peak = 0
        for _ in range(runs + 1):  # the first pair warms the caches and is not counted
            remove_all(w("big-utm-north-up.tif"), w("big.gmap"), w("big.rmp"))
            georef_wall, georef_rss = tiling.run_measured([ours, "georef"] + option + ["-o", w("big.gmap"), utm])
            build_wall, build_rss = tiling.run_measured([ours, "build", "-o", w("big.rmp"), w("big.gmap")])
            remove_all(w("big-ll.tif"))
            theirs_wall, theirs_rss = tiling.run_measured(gdalwarp)
            ours_runs.append(georef_wall + build_wall)
            parts.append((georef_wall, build_wall))
            theirs_runs.append(theirs_wall)
            ratios.append((georef_wall + build_wall) / theirs_wall)
            ours_peak, theirs_peak = max(ours_peak, georef_rss, build_rss), max(theirs_peak, theirs_rss)
        median = lambda values: statistics.median(values[1:])
        print("| %s | %.3f | %.3f | %.2f | %.3f + %.3f | %.0f MiB | %.0f MiB |"
              % (" ".join(option) or "Deflate (default)", median(ours_runs), median(theirs_runs), median(ratios),
                 median([p[0] for p in parts]), median([p[1] for p in parts]), ours_peak / MIB, theirs_peak / MIB))
        sys.stdout.flush()
    remove_all(w("big-utm-north-up.tif"), w("big.gmap"), w("big.rmp"), w("big-ll.tif"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sizes", default="8192", help="picture sides, SIDE or WIDTHxHEIGHT (default 8192)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each side per picture (default 5)")
    parser.add_argument("--only", choices=("warp", "georef"), help="one of the two benchmarks")
    parser.add_argument("--resampling", default="bilinear",
                        help="gdalwarp's -r in the georef benchmark (default bilinear, as ours)")
    parser.add_argument("--gdal-threads", action="store_true",
                        help="gdalwarp with -multi -wo NUM_THREADS=ALL_CPUS, as ours warps (default: its defaults)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="build tree (default build)")
    parser.add_argument("--work", default=None, help="pictures and outputs (default BUILD/bench-work)")
    parser.add_argument("--no-build", action="store_true", help="use the tools already built")
    parser.add_argument("--paired", action="store_true",
                        help="the projected-map pairs, alternating whole processes, instead")
    parser.add_argument("--big", action="store_true",
                        help="georef + build of a 12000 x 9000 UTM GeoTIFF against gdalwarp -multi alone instead")
    args = parser.parse_args()

    threads = ["-multi", "-wo", "NUM_THREADS=ALL_CPUS"] if args.gdal_threads else []
    sizes = [picture_size(text) for text in args.sizes.split(",") if text]
    build_dir = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build_dir, "bench-work"))
    os.makedirs(work, exist_ok=True)
    tools = (("gdalwarp", "gdal-bin"),) + (() if args.big else (("vips", "libvips-tools"),))
    needed = [(tool, package) for tool, package in tools if shutil.which(tool) is None]
    if needed:
        subprocess.run([os.path.join(ROOT, "scripts", "install.sh")] + [p for _, p in needed], check=True)
    if not args.no_build:
        tiling.build_tools(build_dir, True)
    generator = os.path.join(build_dir, "bin", "karovel-make-test-map")
    ours = os.path.join(build_dir, "bin", "karovel-rmp")

    if args.big:
        print("## A big projected GeoTIFF: `georef` + `build` against gdalwarp -multi alone\n")
        print(tiling.machine_lines()[0])
        print("- gdalwarp: %s" % subprocess.run(["gdalwarp", "--version"], capture_output=True, text=True).stdout.strip())
        print("- Command: `bench/run_georef_bench.py --big --runs %d`" % args.runs)
        print("- Load average at start: %s\n" % tiling.load_average())
        sys.stdout.flush()
        bench_big(work, ours, generator, args.runs)
        print("\n- Load average at end: %s" % tiling.load_average())
        return
    if args.paired:
        print("## Projected maps: `georef` and `warp --crs` + `build` against gdalwarp -multi + our build\n")
        print("- Command: `bench/run_georef_bench.py --paired --runs %d`\n" % args.runs)
        projected_pairs(work, ours, generator, args.runs)
        return
    gdal = subprocess.run(["gdalwarp", "--version"], capture_output=True, text=True).stdout.strip()
    print("## Georeferencing: `karovel-rmp warp` and `georef` + `build` against gdalwarp (+ vips)\n")
    for line in tiling.machine_lines() + ["- gdalwarp: %s" % gdal]:
        print(line)
    print("- Command: `bench/run_georef_bench.py --sizes %s --runs %d%s%s%s`"
          % (args.sizes, args.runs, " --only " + args.only if args.only else "",
             " --resampling " + args.resampling if args.resampling != "bilinear" else "",
             " --gdal-threads" if args.gdal_threads else ""))
    print("- Load average at start: %s" % tiling.load_average())
    print("- Each side %d times, alternating; median wall time (a pair's parts are medians of their own)\n"
          % args.runs)
    sys.stdout.flush()

    rows = []
    for size in sizes:
        jpeg = os.path.join(work, "map%dx%d.jpg" % size)
        png = os.path.join(work, "map%dx%d.png" % size)
        if not os.path.exists(jpeg):
            print("(drawing the %d x %d test picture)" % size, file=sys.stderr)
            subprocess.run([generator, "%dx%d" % size, jpeg, png], check=True)
        if args.only != "georef":
            rows.append(("warp", size, bench_warp(work, ours, size, jpeg, args.runs, threads)))
            print("(warp %dx%d done, load %s)" % (size + (tiling.load_average(),)), file=sys.stderr)
        if args.only != "warp":
            rows.append(("georef", size, bench_georef(work, ours, size, jpeg, args.runs, args.resampling, threads)))
            print("(georef %dx%d done, load %s)" % (size + (tiling.load_average(),)), file=sys.stderr)

    print("| Task | Picture | Ours (s) | Theirs (s) | Ours/theirs | Parts, ours | Parts, theirs | Output, ours | "
          "Output, theirs | Ours peak RSS | Theirs peak RSS |")
    print("|---|---|---:|---:|---:|---|---|---|---|---:|---:|")
    for task, size, r in rows:
        parts = lambda values: " + ".join("%.3f" % v for v in values)
        print("| %s | %d x %d JPEG | %.3f | %.3f | %.2f | %s | %s | %s | %s | %.0f MiB | %.0f MiB |"
              % (task, size[0], size[1], r["ours"], r["theirs"], r["ours"] / r["theirs"], parts(r["ours_steps"]),
                 parts(r["theirs_steps"]), r["sizes"][0], r["sizes"][1], r["ours_peak"] / MIB,
                 r["theirs_peak"] / MIB))
    print("\n- Load average at end: %s" % tiling.load_average())
    multi = " ".join(threads) + " " if threads else ""
    print("- warp: ours `karovel-rmp warp -o out.gmap map.gmap` (4 active points; the warp runs on all cores); "
          "theirs `gdalwarp %s-order 1 -r bilinear -t_srs EPSG:4326 -tr LON LAT` on a VRT with the 4 points as GCPs"
          % multi)
    print("- georef: ours `karovel-rmp georef -o g.gmap utm.tif` + `karovel-rmp build -o out.rmp g.gmap`; theirs "
          "`gdalwarp %s-t_srs EPSG:4326 -r %s utm.tif w.tif` + `vips dzsave w.tif out --tile-size 256 --overlap 0 "
          "--depth one --suffix .jpg[Q=90]`" % (multi, args.resampling))


if __name__ == "__main__":
    main()
