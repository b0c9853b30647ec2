/*
 * Maps each phase's own 0 to 100 onto a slice of one bar and passes the run's cancel flag on. The
 * bar only moves forward.
 */
#include "base/progress_run.h"

#include <algorithm>
#include <memory>

namespace karovel {

namespace {

// For example, from 20 to 60 at 50 percent gives 40. The percent is clamped and the product is
// widened to 64 bits.
int32_t Between(int32_t from, int32_t to, int32_t percent) {
  return from + int32_t(int64_t(to - from) * std::clamp(percent, 0, 100) / 100);
}

}  // namespace

Progress ProgressRun::Phase(int32_t from, int32_t to) {
  Progress phase;
  phase.cancel = bar_.cancel;
  phase.show = [this, from, to](int32_t percent, bool) { Draw(Between(from, to, percent)); };
  return phase;
}

Progress ProgressRun::Onward(int32_t span) {
  Progress phase;
  phase.cancel = bar_.cancel;
  auto from = std::make_shared<int32_t>(-1);
  phase.show = [this, from, span](int32_t percent, bool) {
    // The start is fixed at the first report from where the bar then stands. It is held in a
    // shared cell so that the const lambda can set it.
    if (*from < 0) *from = std::max(shown_, 0);
    Draw(Between(*from, std::min(100, *from + span), percent));
  };
  return phase;
}

void ProgressRun::Draw(int32_t percent) {
  percent = std::clamp(percent, 0, 100);
  // Equal or lower values are dropped, so a phase that hides or restarts never moves the bar back.
  if (percent <= shown_) return;
  shown_ = percent;
  bar_.progressPercent = percent;
  bar_.progressVisible = true;
  bar_.UpdateProgress();
}

}  // namespace karovel
