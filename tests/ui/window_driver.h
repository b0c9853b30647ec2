#pragma once
// The one way window tests and the window benchmarks reach into the window: a TForm1 whose parts are
// public here. Tests work the window through its document, its workflows and real events on its widgets
// (the menu's actions, the frame's widgets, the view's mouse).
#include <QCoreApplication>
#include <QEventLoop>

#include "app/tform1.h"
#include "tests/ui/view_mouse.h"

namespace karovel::testing {

// Runs the window's events until the running job (and whatever its end started) has ended.
inline void WaitForJob(const ui::JobRunner& jobs) {
  while (jobs.Running())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

class WindowDriver : public app::TForm1 {
 public:
  using TForm1::TForm1;

  using TForm1::document;
  using TForm1::EndJob;
  using TForm1::frame;
  using TForm1::importer;
  using TForm1::jobs;
  using TForm1::mapList;
  using TForm1::menu;
  using TForm1::points;
  using TForm1::progress;
  using TForm1::questions;
  using TForm1::state;
  using TForm1::view;

  // The view's widgets by their names, and its mouse.
  const app::ViewWidgets& View() const { return view->Widgets(); }
  ViewMouse mouse{view->Widgets().Image1};
};

}  // namespace karovel::testing
