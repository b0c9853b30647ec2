#pragma once
// Decoding an image file into the one working bitmap, and the open-dialog filter built from the table.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/message_sink.h"
#include "base/progress.h"
#include "image/image_family.h"
#include "image/working_bitmap.h"

namespace karovel::image {

// Why a decode gave no picture.
enum class DecodeFailure {
  None,         // it gave one
  Unreadable,   // the file could not be read
  NoFamily,     // neither its content nor its extension names a family
  NotAPicture,  // the family is never a map picture (icons, metafiles)
  Damaged,      // the decoder refused the data (damage, an unsupported variant, a picture too large)
  OutOfMemory,
  Cancelled,  // the progress callback threw Cancelled: the user stopped the load
};

// What a decode came to: the family chosen for the file (also when its decoder failed) and, on
// failure, why, with the decoder's or the file reader's own words.
struct DecodeResult {
  const ImageFamily* family = nullptr;  // nullptr when none was chosen
  DecodeFailure failure = DecodeFailure::None;
  std::string reason;  // empty on success

  bool Ok() const { return failure == DecodeFailure::None; }
};

// What the loader works on: the working bitmap slot and the hooks of its owner (the window or
// karovel-rmp). The hooks may be empty.
struct ImageHost {
  std::unique_ptr<WorkingBitmap> workingBitmap;  // none at start and after "Remove All"
  MessageSink* messages = nullptr;               // receives "Cannot load image\r\n<name>", caption "Error"
  ImageLoadProgressFn progress;                  // start / running percent / end
  std::function<void()> repaint;                 // repaint the window before a long decode
  std::function<void(const WorkingBitmap&)> loaded;  // a load succeeded: the view takes its picture
  const ImageFamily* family = nullptr;               // the family of the last load; nullptr after a failure
  DecodeResult lastLoad;                             // how the last load went
  // Told of every row of the working bitmap that is final, and (nullptr) before the bitmap is released.
  RowsDecodedFn rowsDecoded;
};

// Gives the host a rows hook for one scope (a load during the RMP build). The hook is gone however the
// scope ends, so the host never keeps a hook whose owner has gone.
class RowsDecodedScope {
 public:
  RowsDecodedScope(ImageHost& host, RowsDecodedFn hook) : host_(host) { host_.rowsDecoded = std::move(hook); }
  ~RowsDecodedScope() { host_.rowsDecoded = {}; }
  RowsDecodedScope(const RowsDecodedScope&) = delete;
  RowsDecodedScope& operator=(const RowsDecodedScope&) = delete;

 private:
  ImageHost& host_;
};

// Decodes the file into host.workingBitmap. The previous bitmap is released first and the slot holds an
// empty (0 x 0) bitmap until the decode has ended; on failure it stays so and the user has been told
// (not of a cancel). Never throws.
bool LoadWorkingImage(ImageHost& host, const std::string& path);

// The same decode without the message and the host. out is emptied first, and again on any failure.
// progress may throw Cancelled at a Running step (always between rows, outside the C libraries): the
// decode then stops and returns DecodeFailure::Cancelled. Never throws. rowsDecoded hears of the rows as they
// are decoded (at the latest all of them at the end), and gets nullptr before a failed bitmap is emptied.
DecodeResult DecodeImage(const std::string& path, WorkingBitmap& out,
                         const ImageLoadProgressFn& progress = {}, const RowsDecodedFn& rowsDecoded = {});
// The family of a successful DecodeImage, nullptr on failure.
inline const ImageFamily* DecodeImageFile(const std::string& path, WorkingBitmap& out,
                                          const ImageLoadProgressFn& progress = {},
                                          const RowsDecodedFn& rowsDecoded = {}) {
  DecodeResult result = DecodeImage(path, out, progress, rowsDecoded);
  return result.Ok() ? result.family : nullptr;
}

inline bool LoadCancelled(const ImageHost& host) { return host.lastLoad.failure == DecodeFailure::Cancelled; }

// The family that would decode a file with this name, its first bytes (head: all of them or at least
// ContentTestBytes) and its size: content tests first, in table order, then the signatures of the
// families found by extension (BMP, JPEG, GIF), then the extension (case-insensitive). nullptr when none.
const ImageFamily* ChooseFamily(const std::string& path, const uint8_t* head, size_t headSize,
                                uint64_t fileSize);
inline const ImageFamily* ChooseFamily(const std::string& path, const uint8_t* data, size_t size) {
  return ChooseFamily(path, data, size, size);
}

// The filter list of the image open dialog (without the GIF entry the import command appends).
std::string ImageFileFilter();

}  // namespace karovel::image
