// The window's layout, menu, start-up, resizing, Help, About and progress.
#include "app/tform1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <thread>
#include <utility>

#include "app/user_guide.h"
#include "base/file_io.h"
#include "base/version.h"
#include "ui/error_display.h"
#include "ui/job_line.h"

namespace karovel::app {

using ui::Divider;
using ui::Named;
using ui::TextLabel;

// Lines 2 to the end of the Help text.
const char* const HelpTextBelowGuide =
    "\r\n"
    "\r\n"
    "Definitions:\r\n"
    "Image: uncalibrated bitmap image (jpeg, gif, bmp)\r\n"
    "Map: The Image(s) and calibration info\r\n"
    "     The map contains calib. data and link to the image(s)\r\n"
    "\r\n"
    "Usage:\r\n"
    "a) Import image(s)\r\n"
    "b) Create calibration points (2-5) for each image\r\n"
    "use more points and larger distance between points for accuracy\r\n"
    "c) Click \"calibrate\"\r\n"
    "When map is calibrated the \"Y\" appears in the grid\r\n"
    "The calibrated map can be saved/loaded via \"File-Map\" menu\r\n"
    "When all images are calibrated, click \"Create RMP\" menu\r\n"
    "\r\n"
    "Misc.:\r\n"
    "To change name in the grid (map) dbl click the cell in the grid \r\n"
    "To move image use scrollbars or hold left button and move the mouse\r\n"
    "To insert calibration point dbl click on the image\r\n"
    "To remove calibration point uncheck checkbox\r\n"
    "To see how all maps are located relative to each other click \"Overview Maps\"\r\n";

std::string HelpText(const std::string& userGuide) {
  return "For more help, read the user guide that comes with the program: " + userGuide + "\r\n" +
         HelpTextBelowGuide;
}

std::string AboutText(const std::string& userGuide) {
  return "Karovel \r\n"
         "version " KAROVEL_VERSION
         "\r\n"
         "\r\n"
         "Made by the Karovel developers; the user guide is " +
         userGuide + "\r\n\r\n\r\n";
}

namespace {

// The user's decimal separator as one byte; '.' when the locale's is not a plain ASCII character.
char UserDecimalSeparator() {
  const QString point = QString(QLocale().decimalPoint());
  if (point.size() == 1 && point[0].unicode() < 128) return char(point[0].unicode());
  return '.';
}

QAction* NamedAction(QObject* parent, const char* name, const QString& caption) {
  auto* action = new QAction(caption, parent);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// The progress bar: a teal bar on white, without text.
QProgressBar* TealProgressBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  QPalette teal = bar->palette();
  teal.setColor(QPalette::Highlight, QColor(0, 128, 128));
  bar->setPalette(teal);
  bar->setStyleSheet(
      QStringLiteral("QProgressBar { border: 1px solid gray; background: white; }"
                     "QProgressBar::chunk { background-color: rgb(0, 128, 128); }"));
  return bar;
}

QFont StatusFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  return font;
}

}  // namespace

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
      SaveDialog1(saveDialog),
      ownUnsavedQuestion_(std::make_unique<ui::QtUnsavedQuestion>(this)) {
  unsavedQuestion = ownUnsavedQuestion_.get();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Karovel"));
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  setFont(font);

  progress.show = [this](int32_t percent, bool visible) {
    SCProgress1->setValue(std::clamp(percent, 0, 100));
    SCProgress1->setVisible(visible);
    SCProgress1->repaint();
  };

  jobs = new ui::JobRunner(
      [this](int32_t percent, bool visible) {
        progress.progressPercent = percent;
        progress.progressVisible = visible;
        UpdateProgress();
      },
      this);
  // A job's end comes from the toolkit's event delivery: a command boundary of its own.
  jobs->SetBoundary([this](const ui::JobRunner::Task& task) { Command(task); });
  connect(jobs, &ui::JobRunner::RunningChanged, this,
          [this](bool running) { Command([&] { SetJobRunning(running); }); });
  CreateMenu();
  CreateWidgets();
  WireEvents();
  CreateGeorefCommands();
  CreatePointCommands();
  CreateBorderCommands();
  FormCreate();
  setAcceptDrops(true);

  // Client area at its design size, the window centred on the screen.
  resize(DesignClientWidth, DesignClientHeight + MainMenu1->sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

TForm1::~TForm1() {
  // A job still running is cancelled and waited for before anything it reports to goes.
  delete jobs;
  jobs = nullptr;
  // The widgets show and edit members (the grids show the catalogue's cells): they must go while those
  // members still exist, not after them in the base class's destructor.
  clientArea->removeEventFilter(this);
  delete clientArea;
}

void TForm1::CreateMenu() {
  MainMenu1 = Named(menuBar(), "MainMenu1");
  // The captions carry their mnemonics ("&File" reads "File", F underlined, Alt+F opens it).
  File1 = Named(new QMenu(QStringLiteral("&File"), this), "File1");
  File1->menuAction()->setObjectName(QStringLiteral("File1"));
  ImportImages1 = NamedAction(this, "ImportImages1", QStringLiteral("&Import Image(s)"));
  I1 = Named(new QMenu(QStringLiteral("&Map"), this), "I1");
  I1->menuAction()->setObjectName(QStringLiteral("I1"));
  ImportMaps1 = NamedAction(this, "ImportMaps1", QStringLiteral("Import &Map(s)"));
  RemoveSelected3 = NamedAction(this, "RemoveSelected3", QStringLiteral("Save &Selected Map"));
  SaveAllMaps1 = NamedAction(this, "SaveAllMaps1", QStringLiteral("Save &All Maps"));
  RemoveSelected1 = NamedAction(this, "RemoveSelected1", QStringLiteral("Remove Selected &Row"));
  RemoveAll1 = NamedAction(this, "RemoveAll1", QStringLiteral("Remove &All"));
  RmpOptions1 = NamedAction(this, "RmpOptions1", QStringLiteral("RMP &Options..."));
  Exit1 = NamedAction(this, "Exit1", QStringLiteral("E&xit"));
  Overview1 = NamedAction(this, "Overview1", QStringLiteral("&Overview Maps"));
  Action1 = NamedAction(this, "Action1", QStringLiteral("&Create RMP"));
  Help1 = NamedAction(this, "Help1", QStringLiteral("&Help"));
  About1 = NamedAction(this, "About1", QStringLiteral("&About"));

  // The common commands' shortcuts, shown beside them in the menus. None is a key the point panel's
  // edits take for themselves (Ctrl+K deletes to the end of a line there), nor one of the view's.
  ImportImages1->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
  ImportMaps1->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
  SaveAllMaps1->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  Action1->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  Action1->setToolTip(QStringLiteral("Create RMP (Ctrl+R)"));

  File1->addAction(ImportImages1);
  I1->addAction(ImportMaps1);
  I1->addAction(RemoveSelected3);
  I1->addAction(SaveAllMaps1);
  File1->addMenu(I1);
  N1 = File1->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  File1->addAction(RemoveSelected1);
  File1->addAction(RemoveAll1);
  N3 = File1->addSeparator();
  N3->setObjectName(QStringLiteral("N3"));
  File1->addAction(RmpOptions1);
  N2 = File1->addSeparator();
  N2->setObjectName(QStringLiteral("N2"));
  File1->addAction(Exit1);

  MainMenu1->addMenu(File1);
  // These four act when clicked on the menu bar itself.
  MainMenu1->addAction(Overview1);
  MainMenu1->addAction(Action1);
  MainMenu1->addAction(Help1);
  MainMenu1->addAction(About1);
}

void TForm1::CreateWidgets() {
  // In this order: it is the order of the widgets' stacking and of their focus chain.
  CreatePanels();
  CreateView();
  CreateLowerStrip();
  CreateMapList();
  CreatePointPanel();
  CreateStatusBar();
  clientArea->resize(DesignClientWidth, DesignClientHeight);
  LayoutClient();
}

void TForm1::CreatePanels() {
  clientArea = Named(new QWidget(this), "clientArea");
  setCentralWidget(clientArea);
  clientArea->installEventFilter(this);

  Panel1 = Named(new QFrame(clientArea), "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel2 = Named(new QFrame(clientArea), "Panel2");
  Panel2->setFrameShape(QFrame::Panel);
  Panel2->setFrameShadow(QFrame::Raised);
  Panel2->setLineWidth(1);
  Panel3 = Named(new QFrame(clientArea), "Panel3");
  Panel3->setFrameShape(QFrame::Panel);
  Panel3->setFrameShadow(QFrame::Sunken);
  Panel3->setLineWidth(2);
}

void TForm1::CreateView() {
  // The read-out shows latitude and longitude for a calibrated current row, in the point panel's format.
  view = new ViewPanel(
      document, messages, Panel3, Panel2, [this] { return points->Format(); },
      [this] { return document.catalogue.grid1.Cell(mapList->Row(), catalogue::ColR) == "Y"; });
}

void TForm1::CreateLowerStrip() {
  Bevel3 = Named(new QWidget(Panel2), "Bevel3");
  Panel4 = Named(new QFrame(Panel2), "Panel4");
  Panel4->setFrameShape(QFrame::NoFrame);
  SCStatusBar2 = Named(new ui::StatusBar({85, 100}, Panel4), "SCStatusBar2");
  SCStatusBar2->setFont(StatusFont());
  SCStatusBar2->setGeometry(0, 0, 200, 19);
  SCProgress1 = Named(TealProgressBar(Panel4), "SCProgress1");
  SCProgress1->setGeometry(0, 0, 200, 18);
  SCProgress1->hide();
  CancelJob1 = Named(new QPushButton(QStringLiteral("\u00d7"), Panel2), "CancelJob1");
  CancelJob1->setToolTip(QStringLiteral("Cancel (Esc)"));
  CancelJob1->setAccessibleName(QStringLiteral("Cancel"));
  CancelJob1->setFocusPolicy(Qt::NoFocus);
  CancelJob1->hide();
  JobLine1 = Named(new ui::JobLine(MainMenu1), "JobLine1");
  EscapeJob1 = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  EscapeJob1->setObjectName(QStringLiteral("EscapeJob1"));
  EscapeJob1->setEnabled(false);
  connect(EscapeJob1, &QShortcut::activated, this, [this] { Command([this] { jobs->Cancel(); }); });
  connect(CancelJob1, &QPushButton::clicked, this, [this] { Command([this] { jobs->Cancel(); }); });
}

void TForm1::CreateMapList() {
  mapList = new MapListPanel(document, messages, Panel1);
  importer = std::make_unique<ImportWorkflow>(
      document, *mapList, messages, ImportJobs{*jobs, [this](const ui::JobEnd& end, const std::string& line) {
                                                 return EndJob(end, line);
                                               }});
}

void TForm1::CreatePointPanel() {
  points = new PointPanel(document, messages, Panel1, [this] { return view->ShowsMap(); });
  points->listRow = [this] { return mapList->Row(); };
  // The hidden grid of image paths and map files sits on the point panel.
  StringGrid2 =
      Named(new ui::MapGrid(document.catalogue.grid2, points->Widgets().SCTabControl1), "StringGrid2");
  StringGrid2->hide();
}

void TForm1::CreateStatusBar() {
  SCStatusBar1 = Named(new ui::StatusBar({85, 100}, Panel1), "SCStatusBar1");
  SCStatusBar1->setFont(StatusFont());
}

void TForm1::LayoutClient() {
  const int w = clientArea->width(), h = clientArea->height();
  const int stripHeight = 20, listWidth = 201;
  Panel2->setGeometry(0, h - stripHeight, w, stripHeight);
  Panel1->setGeometry(w - listWidth, 0, listWidth, h - stripHeight);
  Panel3->setGeometry(0, 0, std::max(0, w - listWidth), h - stripHeight);

  // Inside the bevels of Panel3: the view left of the vertical scrollbar.
  const int inner = 2, barWidth = 18;
  const int viewHeight = std::max(0, Panel3->height() - 2 * inner);
  const ViewWidgets& v = view->Widgets();
  v.SCScrollbar1->setGeometry(Panel3->width() - inner - barWidth, inner, barWidth, viewHeight);
  v.Image1->setGeometry(inner, inner, std::max(0, Panel3->width() - 2 * inner - barWidth), viewHeight);
  document.SetViewSize(v.Image1->width(), v.Image1->height());

  // Panel2, inside its 1-pixel bevel: scrollbar, spacer, then the status area at the right edge.
  const int stripInner = stripHeight - 2;
  Panel4->setGeometry(w - 1 - 200, 1, 200, stripInner);
  Bevel3->setGeometry(Panel4->x() - 24, 1, 24, stripInner);
  CancelJob1->setGeometry(Bevel3->geometry());
  v.SCScrollbar2->setGeometry(1, 1, std::max(0, Bevel3->x() - 1), stripInner);

  // Panel1 from the bottom: status bar, point panel.
  SCStatusBar1->setGeometry(0, Panel1->height() - 20, listWidth, 20);
  points->Widgets().SCTabControl1->setGeometry(0, SCStatusBar1->y() - 287, listWidth, 287);
}

void TForm1::WireEvents() {
  connect(ImportImages1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::ImportImages1Click));
  connect(ImportMaps1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::I1Click));
  connect(RemoveSelected3, &QAction::triggered, this, WaitingCommandSlot(&TForm1::ExportSelectedMap1Click));
  connect(SaveAllMaps1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::ExportAllMaps1Click));
  connect(RemoveSelected1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::RemoveSelected1Click));
  connect(RemoveAll1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::RemoveAll1Click));
  connect(RmpOptions1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::RmpOptions1Click));
  connect(Exit1, &QAction::triggered, this, CommandSlot(&TForm1::Exit1Click));
  connect(Overview1, &QAction::triggered, this, CommandSlot(&TForm1::Overview1Click));
  connect(Action1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::CreateROM1Click));
  connect(Help1, &QAction::triggered, this, CommandSlot(&TForm1::Help1Click));
  connect(About1, &QAction::triggered, this, CommandSlot(&TForm1::About1Click));

  // The view: the cursor read-out in the two status bars, a double click places the current point (not
  // while a job runs: it would change the catalogue under it), a press on the overview shows the map.
  connect(view, &ViewPanel::CursorRead, this,
          [this](const QString& x, const QString& y, const QString& latitude, const QString& longitude) {
            SCStatusBar1->SetPanelText(0, x);
            SCStatusBar1->SetPanelText(1, y);
            SCStatusBar2->SetPanelText(0, latitude);
            SCStatusBar2->SetPanelText(1, longitude);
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
  if (watched == clientArea && event->type() == QEvent::Resize) Command([this] { LayoutClient(); });
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormCreate() {
  lastRmpDir.clear();
  document.Start(UserDecimalSeparator());
  points->Reset();
}

bool TForm1::FormCanResize(int /*newOuterWidth*/, int newOuterHeight) const {
  return newOuterHeight >= MinimumOuterHeight;
}

void TForm1::resizeEvent(QResizeEvent* event) {
  const QSize old = event->oldSize();
  if (!revertingResize_ && old.isValid() && old != event->size()) {
    const int frameExtra = frameGeometry().height() - geometry().height();
    if (!FormCanResize(event->size().width() + frameGeometry().width() - geometry().width(),
                       event->size().height() + frameExtra)) {
      // Refused as a whole: back to the old size, width included.
      revertingResize_ = true;
      resize(old);
      revertingResize_ = false;
      return;
    }
  }
  QMainWindow::resizeEvent(event);
  Command([this] { FormResize(); });
}

void TForm1::FormResize() { view->Redraw(); }

void TForm1::Exit1Click() {
  // The close asks first when the maps hold unsaved changes; Cancel keeps the program running. With a
  // job running, the close and the exit follow once it has ended.
  if (close())
    QCoreApplication::exit(0);
  else if (jobs->Closing())
    jobs->CloseAfterJob([this] {
      if (close()) QCoreApplication::exit(0);
    });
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

void TForm1::Help1Click() { messages.Show(HelpText(UserGuidePath()), "Help"); }

void TForm1::About1Click() { messages.Show(AboutText(UserGuidePath()), "About"); }

void TForm1::UpdateProgress() { progress.UpdateProgress(); }

bool TForm1::EndJob(const ui::JobEnd& end, const std::string& cancelledLine) {
  // Hidden however the job ended; a job that ended its progress itself sees no second step.
  if (progress.progressVisible || progress.progressPercent != 5) {
    progress.progressVisible = false;
    progress.progressPercent = 5;
    UpdateProgress();
  }
  if (end.cancelled) ShowJobLine(cancelledLine);
  ui::ShowError(messages, end.error);
  return !end.cancelled && !end.error;
}

void TForm1::ShowJobLine(const std::string& text) { JobLine1->ShowLine(QString::fromStdString(text)); }

void TForm1::SetJobRunning(bool running) {
  // The view, scrolling, the overview and the commands stay usable (a command waits for the job, see
  // WaitingCommandSlot); the list and the tabs, which would change the map shown, do not, nor do drops.
  setAcceptDrops(!running);
  mapList->SetRunning(running);
  points->SetRunning(running);
  CancelJob1->setVisible(running);
  EscapeJob1->setEnabled(running);
  if (running && !keepJobLine_) JobLine1->hide();
}

void TForm1::ImageLoadProgress(LoadStage stage, int percent) { ShowLoadStage(progress, stage, percent); }

}  // namespace karovel::app
