#pragma once
// Shared progress state: the core sets the two values and calls UpdateProgress, which puts them on the
// progress bar (the window repaints it at once; karovel-rmp draws a text bar; tests record the values).
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

namespace karovel {

// Thrown by Progress::CheckCancel when the user cancelled the work; the work's resources unwind as for
// any failure (a file being written is removed), and the caller reports the cancel.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "Cancelled"; }
};

struct Progress {
  int32_t progressPercent = 0;
  bool progressVisible = false;
  std::function<void(int32_t percent, bool visible)> show;  // may be empty: nothing to show
  // Set by another thread to stop the work at its next progress step; nullptr: the work cannot be stopped.
  const std::atomic<bool>* cancel = nullptr;

  void UpdateProgress() const {
    if (show) show(progressPercent, progressVisible);
  }
  bool CancelAsked() const { return cancel && cancel->load(std::memory_order_relaxed); }
  // Work that can stop cleanly where it stands calls this at its steps.
  void CheckCancel() const {
    if (CancelAsked()) throw Cancelled();
  }
};

// Stages the image loader reports while it decodes.
enum class LoadStage { Starting, Running, Ending };
using ImageLoadProgressFn = std::function<void(LoadStage stage, int percent)>;

// The image loader's stages on the progress bar: shown from 5 while it decodes, hidden at its end.
inline void ShowLoadStage(Progress& progress, LoadStage stage, int percent) {
  progress.progressVisible = stage != LoadStage::Ending;
  progress.progressPercent = stage == LoadStage::Running ? percent : 5;
  progress.UpdateProgress();
}

// The same on a job's progress, and a cancel asked for stops the decode at its next step.
inline ImageLoadProgressFn CancellableLoadStages(Progress& progress) {
  return [&progress](LoadStage stage, int percent) {
    if (stage == LoadStage::Running) progress.CheckCancel();
    ShowLoadStage(progress, stage, percent);
  };
}

}  // namespace karovel
