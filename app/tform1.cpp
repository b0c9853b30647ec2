// The window's layout, start-up, resizing, Help, About, Exit, progress and jobs, and the view's wiring.
#include "app/tform1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/save_workflow.h"
#include "app/user_guide.h"
#include "ui/error_display.h"

namespace karovel::app {

namespace {

// The user's decimal separator as one byte; '.' when the locale's is not a plain ASCII character.
char UserDecimalSeparator() {
  const QString point = QString(QLocale().decimalPoint());
  if (point.size() == 1 && point[0].unicode() < 128) return char(point[0].unicode());
  return '.';
}

}  // namespace

bool FormCanResize(int /*newOuterWidth*/, int newOuterHeight) { return newOuterHeight >= MinimumOuterHeight; }

TForm1::TForm1(MessageSink& messageSink, ui::FileDialog& openDialog, ui::FileDialog& saveDialog,
               QWidget* parent)
    : QMainWindow(parent),
      document(messageSink, DocumentJobs{[this](ui::JobRunner::Work work, ui::JobRunner::Done done) {
                                           jobs->Queue(work, done);
                                         },
                                         [this](const ui::JobEnd& end, const std::string& cancelledLine) {
                                           return EndJob(end, cancelledLine);
                                         }}),
      messages(messageSink),
      OpenDialog1(openDialog),
      SaveDialog1(saveDialog) {
  questions.ownUnsaved = std::make_unique<ui::QtUnsavedQuestion>(this);
  questions.unsavedQuestion = questions.ownUnsaved.get();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Karovel"));
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  setFont(font);

  progress.show = [this](int32_t percent, bool visible) {
    frame.SCProgress1->setValue(std::clamp(percent, 0, 100));
    frame.SCProgress1->setVisible(visible);
    frame.SCProgress1->repaint();
  };
  jobs = new ui::JobRunner(
      [this](int32_t percent, bool visible) {
        progress.progressPercent = percent;
        progress.progressVisible = visible;
        progress.UpdateProgress();
      },
      this);
  // A job's end comes from the toolkit's event delivery: a command boundary of its own.
  jobs->SetBoundary([this](const ui::JobRunner::Task& task) { Command(task); });
  menu = BuildMenu(*this);
  CreateWidgets();
  WireJobs();
  WireEvents();
  WireMapListCommands();
  WireGeorefCommands();
  WirePointCommands();
  WireBorderCommands();
  WireBuildCommands();
  document.Start(UserDecimalSeparator());
  points->Reset();
  setAcceptDrops(true);

  // Client area at its design size, the window centred on the screen.
  resize(DesignClientWidth, DesignClientHeight + menu.MainMenu1->sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect geometry = frameGeometry();
    geometry.moveCenter(screen->availableGeometry().center());
    move(geometry.topLeft());
  }
}

TForm1::~TForm1() {
  // A job still running is cancelled and waited for before anything it reports to goes.
  delete jobs;
  jobs = nullptr;
  // The widgets show and edit members (the grids show the catalogue's cells): they must go while those
  // members still exist, not after them in the base class's destructor.
  frame.clientArea->removeEventFilter(this);
  delete frame.clientArea;
}

void TForm1::CreateWidgets() {
  BuildPanels(*this, frame);
  frame.clientArea->installEventFilter(this);
  view = new ViewPanel(document, messages, frame.Panel3, frame.Panel2);
  BuildLowerStrip(*this, menu.MainMenu1, frame);
  mapList = new MapListPanel(document, messages, frame.Panel1);
  importer = std::make_unique<ImportWorkflow>(
      document, *mapList, messages, ImportJobs{*jobs, [this](const ui::JobEnd& end, const std::string& line) {
                                                 return EndJob(end, line);
                                               }});
  points = new PointPanel(document, messages, frame.Panel1);
  // The hidden grid of image paths and map files sits on the point panel.
  frame.StringGrid2 =
      ui::Named(new ui::MapGrid(document.catalogue.grid2, points->Widgets().SCTabControl1), "StringGrid2");
  frame.StringGrid2->hide();
  BuildStatusBar(frame);
  frame.BorderEditor1 = ui::Named(new ui::BorderEditor(view->Widgets().Image1), "BorderEditor1");
  frame.clientArea->resize(DesignClientWidth, DesignClientHeight);
  LayOutClient(frame, {view->Widgets().Image1, view->Widgets().SCScrollbar1, view->Widgets().SCScrollbar2,
                       points->Widgets().SCTabControl1});
  document.SetViewSize(view->Widgets().Image1->width(), view->Widgets().Image1->height());
}

void TForm1::WireJobs() {
  const auto cancel = [this] { Command([this] { jobs->Cancel(); }); };
  connect(frame.EscapeJob1, &QShortcut::activated, this, cancel);
  connect(frame.CancelJob1, &QPushButton::clicked, this, cancel);
  // The view, scrolling, the overview and the commands stay usable while a job runs (a command waits for
  // it); the list and the tabs, which would change the map shown, do not, nor do drops.
  connect(jobs, &ui::JobRunner::RunningChanged, this, [this](bool running) {
    Command([&] {
      setAcceptDrops(!running);
      mapList->SetRunning(running);
      points->SetRunning(running);
      frame.CancelJob1->setVisible(running);
      frame.EscapeJob1->setEnabled(running);
      if (running && !state.keepJobLine) frame.JobLine1->hide();
    });
  });
}

void TForm1::WireEvents() {
  connect(menu.Exit1, &QAction::triggered, this, CommandSlot([this] {
            // The close asks first when the maps hold unsaved changes; Cancel keeps the program running.
            // With a job running, the close and the exit follow once it has ended.
            if (close())
              QCoreApplication::exit(0);
            else if (jobs->Closing())
              jobs->CloseAfterJob([this] {
                if (close()) QCoreApplication::exit(0);
              });
          }));
  connect(menu.Help1, &QAction::triggered, this,
          CommandSlot([this] { messages.Show(HelpText(UserGuidePath()), "Help"); }));
  connect(menu.About1, &QAction::triggered, this,
          CommandSlot([this] { messages.Show(AboutText(UserGuidePath()), "About"); }));
  // The view: the cursor read-out in the two status bars, a double click places the current point (not
  // while a job runs: it would change the catalogue under it), a press on the overview shows the map.
  connect(view, &ViewPanel::CursorRead, this,
          [this](const QString& x, const QString& y, const QString& latitude, const QString& longitude) {
            frame.SCStatusBar1->SetPanelText(0, x);
            frame.SCStatusBar1->SetPanelText(1, y);
            frame.SCStatusBar2->SetPanelText(0, latitude);
            frame.SCStatusBar2->SetPanelText(1, longitude);
          });
  connect(view, &ViewPanel::PixelDoubleClicked, this, [this](int32_t x, int32_t y) {
    if (!jobs->Running()) Command([&] { points->PlaceCurrentPoint(x, y); });
  });
  connect(view, &ViewPanel::OverviewLeft, this, [this] { Command([this] { mapList->ChooseCurrentRow(); }); });
  // The view and the point panel show what the document says.
  connect(&document, &MapDocument::Released, this, [this] {
    Command([this] {
      BlankMapDisplay();
      view->ForgetPicture();
    });
  });
  connect(&document, &MapDocument::Shown, this,
          [this](int row) { Command([this, row] { ShowSelectedMap(row); }); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frame.clientArea && event->type() == QEvent::Resize)
    Command([this] {
      LayOutClient(frame, {view->Widgets().Image1, view->Widgets().SCScrollbar1, view->Widgets().SCScrollbar2,
                           points->Widgets().SCTabControl1});
      document.SetViewSize(view->Widgets().Image1->width(), view->Widgets().Image1->height());
    });
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  const QSize old = event->oldSize();
  if (!state.revertingResize && old.isValid() && old != event->size()) {
    const int frameExtra = frameGeometry().height() - geometry().height();
    if (!FormCanResize(event->size().width() + frameGeometry().width() - geometry().width(),
                       event->size().height() + frameExtra)) {
      // Refused as a whole: back to the old size, width included.
      state.revertingResize = true;
      resize(old);
      state.revertingResize = false;
      return;
    }
  }
  QMainWindow::resizeEvent(event);
  Command([this] { view->Redraw(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The running work stops and what waited for it is dropped: an import ends with the files read so far.
  // The window closes when the job has ended, and only then asks about unsaved maps.
  if (jobs->CloseAfterJob([this] { close(); })) {
    event->ignore();
    return;
  }
  bool mayClose = false;
  // A name being typed is part of what may be unsaved; a failure keeps the window open.
  Command([&] {
    points->FinishTyping();
    mapList->CommitRename();
    mayClose = MayCloseMaps();
  });
  if (mayClose)
    event->accept();
  else
    event->ignore();
}

void TForm1::Command(const std::function<void()>& handler) { ui::RunCommand(messages, handler); }

std::function<void()> TForm1::CommandSlot(std::function<void()> handler) {
  return [this, handler = std::move(handler)] {
    Command([this, &handler] {
      points->FinishTyping();
      handler();
    });
  };
}

std::function<void()> TForm1::WaitingCommandSlot(std::function<void()> handler) {
  return [this, handler = std::move(handler)] {
    Command([this] { points->FinishTyping(); });
    jobs->WhenIdle(handler);
  };
}

bool TForm1::EndJob(const ui::JobEnd& end, const std::string& cancelledLine) {
  // Hidden however the job ended; a job that ended its progress itself sees no second step.
  if (progress.progressVisible || progress.progressPercent != 5) {
    progress.progressVisible = false;
    progress.progressPercent = 5;
    progress.UpdateProgress();
  }
  if (end.cancelled) frame.JobLine1->ShowLine(QString::fromStdString(cancelledLine));
  ui::ShowError(messages, end.error);
  return !end.cancelled && !end.error;
}

void TForm1::ShowSelectedMap(int row) {
  view->ShowMap(row - 1);
  points->ShowPoint(document.catalogue.selectedMap, points->CurrentPoint());
  document.SyncPoints();
}

void TForm1::BlankMapDisplay(bool files) {
  view->Blank();
  if (frame.BorderEditor1) frame.BorderEditor1->ShowNoMap();
  points->ShowNone();
  if (files) mapList->ClearFiles();
}

void TForm1::OpenFiles(const std::vector<std::string>& files, FilesAs as) { importer->Open(files, as); }

bool TForm1::MayCloseMaps() {
  if (!document.HasUnsaved()) return true;
  switch (questions.unsavedQuestion->Ask()) {
    case ui::UnsavedAnswer::SaveAllMaps:
      try {
        // The save before the maps go offers the file they came from.
        if (SaveAllMapRows(SaveDialog1, document.catalogue, messages,
                           LoadedFromOneMapFile(document.catalogue)) != Saved::All)
          return false;
        document.MarkSaved();
        return true;
      } catch (const std::exception& error) {
        // Shown here: escaping a close, the failure would let the window close without the maps.
        messages.Show(ui::ErrorDisplayText(error), ui::ErrorCaption);
        return false;
      }
    case ui::UnsavedAnswer::Discard:
      return true;
    case ui::UnsavedAnswer::Cancel:
      break;
  }
  return false;
}

}  // namespace karovel::app
