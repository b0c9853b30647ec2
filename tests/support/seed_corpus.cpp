/*
 * Saves test fixtures as fuzzer seeds in the folder named by KAROVEL_SEED_DIR. RecordSeed names
 * each file by an FNV-1a hash of its bytes, so identical fixtures share one file. RecordFileSeed
 * and RecordDecoderSeed choose the kind folders from the image family table. RecordLoaderSeed puts
 * an extension line in front of the bytes for the loader corpus. Every public entry returns at
 * once when the variable is unset or empty.
 */
#include "tests/support/seed_corpus.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "image/image_loader.h"

namespace karovel::testing {

namespace {

// Fixtures beyond this only slow the fuzzers down.
constexpr size_t MaxSeedBytes = 256 * 1024;

const char* SeedDir() {
  // Read once, on the first call; later changes to the environment are not seen.
  static const char* dir = std::getenv("KAROVEL_SEED_DIR");
  return dir && *dir ? dir : nullptr;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ExtensionOf(const std::string& path) {
  std::string name = FileNamePart(path);
  size_t dot = name.rfind('.');
  // The lower-cased text after the last dot of the file name part; a name without a dot gives an
  // empty string.
  return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

void RecordLoaderSeed(const std::string& extension, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> seed(extension.begin(), extension.end());
  seed.push_back('\n');
  seed.insert(seed.end(), bytes.begin(), bytes.end());
  RecordSeed("loader", seed.data(), seed.size());
}

}  // namespace

std::string SeedSlug(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

void RecordSeed(const std::string& kind, const uint8_t* data, size_t size) {
  const char* dir = SeedDir();
  if (!dir || size > MaxSeedBytes) return;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a: the same fixture lands in the same file
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  // Sixteen hex digits plus the terminating NUL.
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::path(dir) / kind;
  // Errors are kept in ec rather than thrown. If the folder cannot be made, the stream fails to
  // open and the write does nothing.
  std::filesystem::create_directories(folder, ec);
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void RecordFileSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!SeedDir()) return;
  const std::string extension = ExtensionOf(path);
  const image::ImageFamily* family = image::ChooseFamily(path, bytes.data(), bytes.size());
  // A decodable file goes to both its family's corpus and the loader's. Other files are recorded
  // only if they have an extension.
  if (family && family->decode) {
    RecordSeed("image-" + family->key, bytes.data(), bytes.size());
    RecordLoaderSeed(extension, bytes);
  } else if (!extension.empty()) {
    RecordSeed("ext-" + SeedSlug(extension), bytes.data(), bytes.size());
  }
}

void RecordDecoderSeed(image::Decoder decode, const std::vector<uint8_t>& bytes) {
  if (!SeedDir()) return;
  for (const image::ImageFamily& family : image::ImageFamilies()) {
    if (family.decode != decode) continue;
    RecordSeed("image-" + family.key, bytes.data(), bytes.size());
    // The loader seed takes the family's first extension. The return means only the first family
    // with this decoder is recorded.
    if (!family.extensions.empty()) RecordLoaderSeed(family.extensions.front(), bytes);
    return;
  }
}

}  // namespace karovel::testing
