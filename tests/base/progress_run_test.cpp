// A job's phases on one progress bar: in order on one scale, shown throughout, never going back.
#include "base/progress_run.h"

#include <gtest/gtest.h>

#include <vector>

namespace karovel {
namespace {

TEST(ProgressRun, PhasesShareOneScaleThatNeverGoesBack) {
  Progress bar;
  std::vector<int32_t> drawn;
  bar.show = [&](int32_t percent, bool visible) {
    EXPECT_TRUE(visible);
    drawn.push_back(percent);
  };
  ProgressRun run(bar);
  Progress decode = run.Phase(0, 50), warp = run.Onward(100), after = run.Onward(100);
  const struct {
    Progress* phase;
    int32_t percent;
    bool visible;
  } steps[] = {
      {&decode, 5, true},  {&decode, 60, true}, {&decode, 5, false},  // a decode's stages: start, run, end
      {&warp, 0, true},    {&warp, 50, true},   {&warp, 100, true},   // on from where the decode left it
      {&warp, 0, true},    {&warp, 40, true},                         // a second warp from 0: held
      {&after, 100, true},                                            // a phase after the end adds nothing
  };
  for (const auto& s : steps) {
    s.phase->progressPercent = s.percent;
    s.phase->progressVisible = s.visible;
    s.phase->UpdateProgress();
  }
  EXPECT_EQ(drawn, (std::vector<int32_t>{2, 30, 65, 100}));
  EXPECT_TRUE(bar.progressVisible);
}

TEST(ProgressRun, APhaseWithNothingBeforeItStartsAtZero) {
  Progress bar;
  std::vector<int32_t> drawn;
  bar.show = [&](int32_t percent, bool) { drawn.push_back(percent); };
  ProgressRun run(bar);
  Progress warp = run.Onward(100);
  for (const int32_t percent : {0, 30}) {
    warp.progressPercent = percent;
    warp.UpdateProgress();
  }
  EXPECT_EQ(drawn, (std::vector<int32_t>{0, 30}));
}

}  // namespace
}  // namespace karovel
