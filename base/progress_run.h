#pragma once
// One job's run on the progress bar. A job works in phases (a picture decoded and then warped, one file
// after another), each reporting its own 0 to 100 and some hiding the bar at their end; drawn through a
// run, the phases share one 0 to 100 in order, the bar stays shown until the job ends (the job's owner
// hides it) and never goes back.
#include <cstdint>

#include "base/progress.h"

namespace karovel {

class ProgressRun {
 public:
  explicit ProgressRun(Progress& bar) : bar_(bar) {}
  ProgressRun(const ProgressRun&) = delete;
  ProgressRun& operator=(const ProgressRun&) = delete;

  // A phase drawn from `from` to `to` percent of the run. The run must outlive it.
  Progress Phase(int32_t from, int32_t to);
  // A phase drawn from where the bar stands at its first report over `span` percent (up to 100): a phase
  // whose place depends on what ran before it, such as a warp after a decode that may not be needed.
  Progress Onward(int32_t span);

 private:
  void Draw(int32_t percent);
  Progress& bar_;
  int32_t shown_ = -1;  // nothing drawn yet
};

}  // namespace karovel
