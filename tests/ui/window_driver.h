#pragma once
// The one way window tests and the window benchmarks reach into the window: a TForm1 whose parts they
// read, drive or stand in for (widgets, the document, the panels, handlers, the questions) are public here.
#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>

#include "app/tform1.h"

namespace karovel::testing {

// Runs the window's events until the running job (and whatever its end started) has ended.
inline void WaitForJob(const ui::JobRunner& jobs) {
  while (jobs.Running())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

class WindowDriver : public app::TForm1 {
 public:
  using TForm1::TForm1;

  using TForm1::About1;
  using TForm1::Action1;
  using TForm1::bandQuestion;
  using TForm1::Bevel3;
  using TForm1::BorderEditor1;
  using TForm1::CancelJob1;
  using TForm1::ClearBorder1;
  using TForm1::clientArea;
  using TForm1::CreateROM1Click;
  using TForm1::document;
  using TForm1::DrawBorder1;
  using TForm1::EndJob;
  using TForm1::Exit1;
  using TForm1::ExportAllMaps1Click;
  using TForm1::ExportSelectedMap1Click;
  using TForm1::File1;
  using TForm1::FormCanResize;
  using TForm1::GridCoordinates1;
  using TForm1::Help1;
  using TForm1::I1;
  using TForm1::I1Click;
  using TForm1::ImageLoadProgress;
  using TForm1::importer;
  using TForm1::ImportGeoreferenced1;
  using TForm1::ImportImages1;
  using TForm1::ImportImages1Click;
  using TForm1::ImportMaps1;
  using TForm1::JobLine1;
  using TForm1::jobs;
  using TForm1::lastRmpDir;
  using TForm1::lastSystemChoice;
  using TForm1::MainMenu1;
  using TForm1::mapList;
  using TForm1::messages;
  using TForm1::Overview1;
  using TForm1::Overview1Click;
  using TForm1::Panel1;
  using TForm1::Panel3;
  using TForm1::points;
  using TForm1::progress;
  using TForm1::RedoPoints1;
  using TForm1::ReferencePoints1;
  using TForm1::RemoveAll1;
  using TForm1::RemoveAll1Click;
  using TForm1::RemoveSelected1;
  using TForm1::RemoveSelected1Click;
  using TForm1::RemoveSelected3;
  using TForm1::rmpChoices;
  using TForm1::rmpFileName;
  using TForm1::RmpOptions1;
  using TForm1::SaveAllMaps1;
  using TForm1::SCProgress1;
  using TForm1::SCStatusBar1;
  using TForm1::SCStatusBar2;
  using TForm1::StringGrid2;
  using TForm1::systemQuestion;
  using TForm1::transformQuestion;
  using TForm1::UndoPoints1;
  using TForm1::unsavedQuestion;
  using TForm1::UpdateProgress;
  using TForm1::view;
  using TForm1::WarpNorthUp1;

  // The view's widgets by their names.
  ui::ImageView* const Image1 = view->Widgets().Image1;
  ui::ImageWidget* const Image2 = view->Widgets().Image2;
  QScrollBar* const SCScrollbar1 = view->Widgets().SCScrollbar1;
  QScrollBar* const SCScrollbar2 = view->Widgets().SCScrollbar2;
  const std::array<ui::ImageWidget*, catalogue::MaxReferencePoints>& markers = view->Widgets().markers;
  int32_t HPos() const { return Image1->HPos(); }
  int32_t VPos() const { return Image1->VPos(); }

  // The view's mouse as the user works it, at view position (x, y): a press of the left button, a move
  // with buttons held, and the double click that follows the last press.
  void PressView(int x, int y) {
    lastPress_ = QPoint(x, y);
    SendToView(QEvent::MouseButtonPress, lastPress_, Qt::LeftButton, Qt::LeftButton);
  }
  void MoveOverView(Qt::MouseButtons buttons, int x, int y) {
    SendToView(QEvent::MouseMove, QPoint(x, y), Qt::NoButton, buttons);
  }
  void DoubleClickView() {
    SendToView(QEvent::MouseButtonDblClick, lastPress_, Qt::LeftButton, Qt::LeftButton);
  }

 private:
  void SendToView(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(Image1->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(Image1, &event);
  }
  QPoint lastPress_;
};

}  // namespace karovel::testing
