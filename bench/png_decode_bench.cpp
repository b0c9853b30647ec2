// Times the decode of one PNG file as the loader does it (read the file, decode at full size into the
// working bitmap), and by bands of 256 rows as a streamed build reads it (the same decoder through its
// row reader): the decode-only baselines of a PNG build. Built with libspng (Debian's libspng-dev), it
// also times libspng on the same file, alternating with the loader, and checks that both give the same
// pixels (8-bit RGB pictures without interlacing only: those are the benchmark pictures).
//
//   karovel-png-decode-bench FILE.png [RUNS]        (default 5 runs)
//   karovel-png-decode-bench --rows-once FILE.png   (one decode by rows; prints its seconds)
//
// Prints the best, median and slowest wall time of each and the ratio of the medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "image/image_loader.h"
#include "image/row_reader.h"

#ifdef KAROVEL_BENCH_SPNG
#include <spng.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Figures {
  double best, median, slowest;
};

Figures Summarise(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2], times.back()};
}

void Print(const char* name, const Figures& f) {
  std::printf("%-14s best %.3f s, median %.3f s, slowest %.3f s (%.2f x the median)\n", name, f.best,
              f.median, f.slowest, f.slowest / f.median);
}

#ifdef KAROVEL_BENCH_SPNG
// libspng reading the file's bytes as the loader reads them (the whole file first), into a bitmap.
bool DecodeWithSpng(const std::string& path, karovel::image::WorkingBitmap& out) {
  const std::vector<uint8_t> data = karovel::ReadWholeFile(path);
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return false;
  spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_set_png_buffer(ctx, data.data(), data.size());
  spng_ihdr ihdr{};
  bool ok = spng_get_ihdr(ctx, &ihdr) == 0 && ihdr.bit_depth == 8 &&
            ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR && ihdr.interlace_method == 0 &&
            karovel::image::AllocateBitmap(out, ihdr.width, ihdr.height) &&
            spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE) == 0;
  for (int32_t y = 0; ok && y < out.height; ++y) {
    const int r = spng_decode_row(ctx, out.Row(y), out.RowBytes());
    ok = r == 0 || (r == SPNG_EOI && y + 1 == out.height);
  }
  spng_ctx_free(ctx);
  return ok;
}
#endif

// Decodes the file by bands of 256 rows into one band; returns the seconds, or -1 when it cannot.
double DecodeByRows(const std::string& path) {
  const auto start = Clock::now();
  const std::unique_ptr<karovel::image::RowReader> rows = karovel::image::OpenRowReader(path);
  if (!rows) return -1;
  std::vector<uint8_t> band(size_t(rows->Width()) * 3 * 256);
  for (int32_t got; (got = rows->ReadRows(band.data(), 256)) > 0;) {
  }
  return Seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: karovel-png-decode-bench FILE.png [RUNS]\n");
    return 2;
  }
  if (std::string(argv[1]) == "--rows-once" && argc == 3) {
    const double seconds = DecodeByRows(argv[2]);
    if (seconds < 0) return 1;
    std::printf("%.4f\n", seconds);
    return 0;
  }
  const std::string file = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<double> loader, byRows, spng;
  bool same = true;
  int32_t width = 0, height = 0;
  for (int i = 0; i < runs; ++i) {
    karovel::image::WorkingBitmap ours;
    const auto start = Clock::now();
    const karovel::image::DecodeResult decoded = karovel::image::DecodeImage(file, ours);
    loader.push_back(Seconds(Clock::now() - start));
    if (!decoded.Ok() || decoded.family->id != karovel::image::FamilyId::Png) {
      std::fprintf(stderr, "%s: not decoded as a PNG (%s)\n", file.c_str(), decoded.reason.c_str());
      return 1;
    }
    width = ours.width, height = ours.height;
    byRows.push_back(DecodeByRows(file));
#ifdef KAROVEL_BENCH_SPNG
    karovel::image::WorkingBitmap theirs;
    const auto spngStart = Clock::now();
    const bool ok = DecodeWithSpng(file, theirs);
    spng.push_back(Seconds(Clock::now() - spngStart));
    same = same && ok && theirs.width == ours.width && theirs.height == ours.height &&
           std::memcmp(theirs.pixels.get(), ours.pixels.get(), ours.RowBytes() * size_t(ours.height)) == 0;
#endif
  }
  std::printf("picture        %d x %d, %s\n", width, height, file.c_str());
  std::printf("runs           %d%s\n", runs, spng.empty() ? "" : ", alternating");
  const Figures ours = Summarise(loader);
  Print("loader", ours);
  Print("by rows", Summarise(byRows));
  if (!spng.empty()) {
    const Figures theirs = Summarise(spng);
    Print("libspng", theirs);
    std::printf("ratio          libspng / loader medians %.2f; same pixels: %s\n",
                theirs.median / ours.median, same ? "yes" : "NO");
  }
  return same ? 0 : 1;
}
