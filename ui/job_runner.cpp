#include "ui/job_runner.h"

#include <QMetaObject>
#include <QPointer>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace karovel::ui {

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void KeepLargeBlocksMapped() {
#if defined(__GLIBC__)
  // glibc raises its threshold for mapping a block to the size of each mapped block freed, so after one
  // big decode a job's buffers come from its heaps and stay there; fixed at the default, every large
  // block is mapped and unmapped on its own.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

JobRunner::JobRunner(std::function<void(int32_t percent, bool visible)> shown, QObject* parent)
    : QObject(parent), shown_(std::move(shown)) {
  KeepLargeBlocksMapped();
}

JobRunner::~JobRunner() {
  waiting_.clear();
  if (!worker_.joinable()) return;
  cancel_ = true;
  worker_.join();
}

bool JobRunner::Start(Work work, Done done) {
  if (Running()) return false;
  cancel_ = false;
  done_ = std::move(done);
  sentPercent_ = -1;
  sentVisible_ = false;
  emit RunningChanged(true);
  worker_ = std::thread([this, work = std::move(work)] {
    Progress progress;
    progress.cancel = &cancel_;
    progress.show = [this](int32_t percent, bool visible) {
      if (percent == sentPercent_ && visible == sentVisible_) return;
      sentPercent_ = percent;
      sentVisible_ = visible;
      Post([this, percent, visible] { shown_(percent, visible); });
    };
    JobEnd end;
    try {
      work(progress);
    } catch (const Cancelled&) {
      end.cancelled = true;
    } catch (...) {
      end.error = std::current_exception();
    }
    // A cancel asked for after the last step changes nothing: the work is complete.
    Post([this, end] { Finish(end); });
  });
  return true;
}

void JobRunner::Post(std::function<void()> call) {
  {
    const std::lock_guard<std::mutex> lock(postedLock_);
    posted_.push_back(std::move(call));
  }
  // By name: the queued call carries no data of ours.
  QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void JobRunner::RunPosted() {
  std::deque<std::function<void()>> calls;
  {
    const std::lock_guard<std::mutex> lock(postedLock_);
    calls.swap(posted_);
  }
  for (const std::function<void()>& call : calls) call();
}

void JobRunner::Finish(const JobEnd& end) {
  worker_.join();
  Done done = std::move(done_);
  done_ = nullptr;
  emit RunningChanged(false);
  if (done) done(end);
  ReleaseFreedMemory();
}

void JobRunner::Queue(Work work, Done done) {
  if (closed_) return;
  if (Running()) {
    waiting_.push_back([this, work = std::move(work), done = std::move(done)]() mutable {
      Queue(std::move(work), std::move(done));
    });
    return;
  }
  Start(std::move(work), [this, done = std::move(done)](const JobEnd& end) {
    RunAtBoundary([&] { done(end); });
    if (closed_) {
      waiting_.clear();
      const Task closed = std::exchange(closed_, nullptr);
      return closed();
    }
    RunWaiting();
  });
}

void JobRunner::WhenIdle(Task task) {
  if (Running() || !waiting_.empty()) {
    waiting_.push_back(std::move(task));
    return;
  }
  RunAtBoundary(task);
}

void JobRunner::RunWaiting() {
  while (!Running() && !waiting_.empty()) {
    const Task task = std::move(waiting_.front());
    waiting_.pop_front();
    RunAtBoundary(task);
  }
}

bool JobRunner::CloseAfterJob(Task closed) {
  waiting_.clear();
  if (!Running()) return false;
  closed_ = std::move(closed);
  Cancel();
  return true;
}

}  // namespace karovel::ui
