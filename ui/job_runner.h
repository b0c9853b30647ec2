#pragma once
// The window's one job queue: runs one long piece of work (a build, a warp, an import) at a time on a
// worker thread while the window goes on painting and answering, and keeps the work and the tasks that
// wait for it in order. The work gets a Progress whose steps are shown on the window's thread and
// whose CheckCancel stops it once Cancel is asked for; it must touch no widget and no data of the
// window (it works on copies). Its end (done, failed or cancelled) is handed back on the window's
// thread, which alone changes the window's data and shows messages.
#include <QObject>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "base/progress.h"

namespace karovel::ui {

struct JobEnd {
  bool cancelled = false;
  std::exception_ptr error;  // set when the work threw (not for a cancel)
};

class JobRunner : public QObject {
  Q_OBJECT
 public:
  using Work = std::function<void(Progress& progress)>;
  using Done = std::function<void(const JobEnd& end)>;
  using Task = std::function<void()>;

  // shown puts the progress on the bar (called on the window's thread).
  explicit JobRunner(std::function<void(int32_t percent, bool visible)> shown, QObject* parent = nullptr);
  // A job still running is cancelled and waited for; its done is not called.
  ~JobRunner() override;

  bool Running() const { return worker_.joinable(); }
  // Starts work unless a job runs; done follows on this object's thread.
  bool Start(Work work, Done done);
  void Cancel() { cancel_ = true; }
  bool CancelAsked() const { return cancel_; }  // on any thread

  // Every job's end and every waiting task runs through boundary (the window's command boundary, which
  // shows what it throws); without one they run as they are.
  void SetBoundary(std::function<void(const Task&)> boundary) { boundary_ = std::move(boundary); }
  // Starts work now, or once the running job and the work waiting before it have ended; nothing starts
  // once a close waits for the running job.
  void Queue(Work work, Done done);
  // Runs task now, or once the running job (and whatever its end started) has ended.
  void WhenIdle(Task task);
  // The waiting work is dropped; a running job is cancelled and closed follows once it has ended (a
  // later call replaces closed). False, with nothing to wait for, when no job runs.
  bool CloseAfterJob(Task closed);
  bool Closing() const { return bool(closed_); }

 signals:
  void RunningChanged(bool running);

 private:
  void Finish(const JobEnd& end);
  void RunAtBoundary(const Task& task) { boundary_ ? boundary_(task) : task(); }
  void RunWaiting();
  // From the worker: call runs on the window's thread. The calls pass through our own lock, so that
  // the hand-over is one a thread checker sees, not only the toolkit's event queue.
  void Post(std::function<void()> call);
  Q_INVOKABLE void RunPosted();

  std::function<void(int32_t, bool)> shown_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  Done done_;
  // The last values sent to the window's thread, so that a step that changes nothing posts nothing.
  int32_t sentPercent_ = -1;
  bool sentVisible_ = false;
  std::mutex postedLock_;
  std::deque<std::function<void()>> posted_;
  std::function<void(const Task&)> boundary_;
  std::deque<Task> waiting_;  // in order; none starts while a close waits
  Task closed_;
};

// Gives freed memory back to the system where the C library keeps it (glibc's malloc_trim).
void ReleaseFreedMemory();
// Large blocks are mapped on their own whatever was freed before, so that a job's big buffers go back
// to the system when it ends (set by every JobRunner).
void KeepLargeBlocksMapped();

}  // namespace karovel::ui
