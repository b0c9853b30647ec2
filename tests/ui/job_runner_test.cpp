// The job queue on its own: work and tasks given while a job runs wait in order, every end and task
// passes the boundary, and a close waiting for the job drops what waited and follows once it has ended.
#include "ui/job_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>

namespace karovel::testing {
namespace {

void RunUntilIdle(const ui::JobRunner& jobs) {
  while (jobs.Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A job that runs until cancelled (or gives up after many steps).
void UntilCancelled(Progress& progress) {
  for (int step = 0; step < 10000000; ++step) progress.CheckCancel();
}

TEST(JobRunnerQueue, WaitingWorkRunsInOrderAndACloseDropsIt) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "closing" : "not closing");
    ui::JobRunner jobs([](int32_t, bool) {});
    std::string order;
    int boundaries = 0;
    jobs.SetBoundary([&](const ui::JobRunner::Task& task) {
      ++boundaries;
      task();
    });
    jobs.Queue(UntilCancelled, [&](const ui::JobEnd& end) { order += end.cancelled ? "C" : "1"; });
    jobs.Queue([](Progress&) {}, [&](const ui::JobEnd&) { order += "2"; });
    jobs.WhenIdle([&] { order += "t"; });
    if (closing)
      EXPECT_TRUE(jobs.CloseAfterJob([&] { order += "x"; }));
    else
      jobs.Cancel();
    RunUntilIdle(jobs);
    EXPECT_EQ(order, closing ? "Cx" : "C2t");
    EXPECT_EQ(boundaries, closing ? 1 : 4);   // each end, and each waiting entry, at the boundary
    EXPECT_FALSE(jobs.CloseAfterJob([] {}));  // no job: nothing to wait for
  }
}

}  // namespace
}  // namespace karovel::testing
