#include "image/row_reader.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "image/family_rows.h"
#include "image/image_loader.h"

namespace karovel::image {

namespace {

// A family's reader behind the loader's progress stages: start when opened, the percentage of the
// rows read, the end with the last row, a failure or the reader's end, whichever comes first.
class ReportingReader : public RowReader {
 public:
  ReportingReader(std::unique_ptr<RowReader> inner, const ImageLoadProgressFn& progress)
      : RowReader(inner->Width(), inner->Height()), inner_(std::move(inner)), progress_(progress) {
    if (progress_) progress_(LoadStage::Starting, 0);
  }
  ~ReportingReader() override { End(); }

  int32_t ReadRows(uint8_t* out, int32_t count) override {
    const int32_t got = inner_->ReadRows(out, count);
    if (got < 0) {
      End();
      return got;
    }
    rows_ += got;
    const int percent = int(int64_t(rows_) * 100 / Height());
    if (progress_ && !ended_ && percent != percent_) progress_(LoadStage::Running, percent_ = percent);
    if (rows_ == Height()) End();
    return got;
  }

 private:
  void End() {
    if (ended_) return;
    ended_ = true;
    if (progress_) progress_(LoadStage::Ending, 100);
  }

  std::unique_ptr<RowReader> inner_;
  ImageLoadProgressFn progress_;
  int32_t rows_ = 0;
  int percent_ = -1;
  bool ended_ = false;
};

std::unique_ptr<RowReader> OpenFamilyRows(FamilyId id, FileStream file) {
  switch (id) {
    case FamilyId::Jpeg:
      return OpenJpegRows(std::move(file));
    case FamilyId::Png:
      return OpenPngRows(std::move(file));
    case FamilyId::Tiff:
      return OpenTiffRows(std::move(file));
    default:
      return nullptr;
  }
}

}  // namespace

std::unique_ptr<RowReader> OpenRowReader(const std::string& path, const ImageLoadProgressFn& progress) {
  try {
    FileStream file;
    if (!file.Open(path)) return nullptr;
    // The family as the loader chooses it: its content tests see only the head and the size.
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(file.Size(), ContentTestBytes)));
    if (file.ReadAt(0, head.data(), head.size()) != int64_t(head.size())) return nullptr;
    const ImageFamily* family = ChooseFamily(path, head.data(), head.size(), file.Size());
    if (!family) return nullptr;
    std::unique_ptr<RowReader> reader = OpenFamilyRows(family->id, std::move(file));
    if (!reader || reader->Width() <= 0 || reader->Height() <= 0) return nullptr;
    return std::make_unique<ReportingReader>(std::move(reader), progress);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace karovel::image
