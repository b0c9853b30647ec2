#pragma once
// The program's one window: the menus, the layout, the dialogs and the jobs, and the wiring of its three
// panels (app/map_list_panel, app/point_panel, app/view_panel) to the document (app/map_document) and to
// each other. The commands are defined by subject: tform1.cpp (layout, menu, start-up, resize, help,
// about, progress, jobs), tform1_points.cpp (undo, redo, the Reference Points window), tform1_map_list.cpp
// (imports, saving, removing), tform1_overview.cpp (the overview), tform1_border.cpp (the map border),
// tform1_rmp.cpp (Create RMP) and tform1_georef.cpp (georeferencing).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/import_workflow.h"
#include "app/map_document.h"
#include "app/map_list_panel.h"
#include "app/open_files.h"
#include "app/point_panel.h"
#include "app/rmp_options_dialog.h"
#include "app/view_panel.h"
#include "base/message_sink.h"
#include "base/progress.h"
#include "catalogue/coordinate_format.h"
#include "catalogue/map_catalogue.h"
#include "catalogue/point_history.h"
#include "image/image_loader.h"
#include "ui/band_question.h"
#include "ui/border_editor.h"
#include "ui/choice_question.h"
#include "ui/file_dialog.h"
#include "ui/image_view.h"
#include "ui/job_line.h"
#include "ui/job_runner.h"
#include "ui/map_grid.h"
#include "ui/system_question.h"
#include "ui/unsaved_question.h"
#include "ui/widgets.h"

namespace karovel::app {

// The Help text, whose first line names the user guide, and the About text, whose credit line names it.
std::string HelpText(const std::string& userGuide);
std::string AboutText(const std::string& userGuide);

// Lowest outer window height a resize may leave.
constexpr int MinimumOuterHeight = 620;
// Client area at start.
constexpr int DesignClientWidth = 888;
constexpr int DesignClientHeight = 582;

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  // The sink shows the program's own boxes; the dialogs serve the file commands. All three must outlive
  // the window.
  TForm1(MessageSink& messages, ui::FileDialog& openDialog, ui::FileDialog& saveDialog,
         QWidget* parent = nullptr);
  ~TForm1() override;

  // Runs one command's handler at its boundary: whatever it throws is shown through messages as the
  // general error display does ("Error"), and the command ends there (ui::RunCommand).
  void Command(const std::function<void()>& handler);
  // The one way files come in: the open dialogs' answers, drops and the command line. Each run of
  // FileRuns(files, as) is an import of its own, the first started now (given while no job runs), each
  // later one once the one before has ended; a file that fails shows its message and the next goes on.
  void OpenFiles(const std::vector<std::string>& files, FilesAs as = FilesAs::ByName);

 protected:
  // Everything below is the window's own: its panels, widgets, state and handlers. Window tests reach
  // what they need through one subclass that makes it public (tests/ui/window_driver.h).

  // ---- Owned data ----
  // The maps, the working bitmap, the points' undo steps, what was saved and which map is shown.
  MapDocument document;
  MessageSink& messages;
  ui::FileDialog& OpenDialog1;
  ui::FileDialog& SaveDialog1;
  // Asked before maps with unsaved changes go; a box of the window's own unless a test sets another.
  ui::UnsavedQuestion* unsavedQuestion = nullptr;
  // Asked by Warp Selected Map North-Up for the map's coordinate system (a box of the window's own
  // unless a test sets another), and the choices last taken there and in Grid Coordinates.
  ui::SystemQuestion* systemQuestion = nullptr;
  std::string lastSystemChoice;
  std::string lastGridSystem;
  // Asked by Import Georeferenced Image(s) which bands of a picture with more than its colour needs
  // become red, green and blue (a box of the window's own unless a test sets another); the last answer.
  ui::BandQuestion* bandQuestion = nullptr;
  ui::Bands lastBands = ui::FirstBands;
  // Asked by the georeferenced import how a picture placed by ground control points is warped (a box of
  // the window's own unless a test sets another).
  ui::ChoiceQuestion* transformQuestion = nullptr;
  std::unique_ptr<ui::ChoiceQuestion> ownTransformQuestion;

  // ---- Window state ----
  // The imports (app/import_workflow.h), from the dialogs, drops and the command line.
  std::unique_ptr<ImportWorkflow> importer;
  std::string lastRmpDir;
  Progress progress;  // progressPercent, progressVisible

  // ---- Widgets (objectName = member name), by panel; each group is made by the builder named ----
  // The menu bar, File and File > Map with their items, and the four commands on the bar (CreateMenu;
  // the two georeferencing items in CreateGeorefCommands, GDAL builds only).
  QMenuBar* MainMenu1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* ImportImages1 = nullptr;
  QMenu* I1 = nullptr;
  QAction* ImportMaps1 = nullptr;
  QAction* RemoveSelected3 = nullptr;
  QAction* SaveAllMaps1 = nullptr;
  QAction* WarpNorthUp1 = nullptr;          // "Warp Selected Map North-Up", end of File > Map
  QAction* ImportGeoreferenced1 = nullptr;  // "Import Georeferenced Image(s)", after it
  QAction* GridCoordinates1 = nullptr;      // "Grid Coordinates...", after it
  QAction* ReferencePoints1 = nullptr;      // "Reference Points...", last of File > Map
  QAction* N1 = nullptr;
  QAction* RemoveSelected1 = nullptr;
  QAction* RemoveAll1 = nullptr;
  QAction* N3 = nullptr;
  QAction* RmpOptions1 = nullptr;  // "RMP Options...", after Remove All and a separator
  QAction* N2 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Overview1 = nullptr;
  QAction* Action1 = nullptr;
  QAction* Help1 = nullptr;
  QAction* About1 = nullptr;

  // The client area: Panel1 at the right (map list, point panel, status bar), Panel2 the lower strip,
  // Panel3 the view's sunken frame (CreatePanels).
  QWidget* clientArea = nullptr;
  QFrame* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;

  // The view in Panel3 (app/view_panel.h): the picture, its vertical scrollbar, the lens and the point
  // markers, with its horizontal scrollbar at the left of the lower strip (CreateView).
  ViewPanel* view = nullptr;

  // The rest of the lower strip, Panel2: a spacer, and Panel4 with the cursor's coordinates or the
  // progress bar in its place (CreateLowerStrip).
  QWidget* Bevel3 = nullptr;
  QFrame* Panel4 = nullptr;
  ui::StatusBar* SCStatusBar2 = nullptr;
  QProgressBar* SCProgress1 = nullptr;
  // While a job runs: Cancel in the empty space of Bevel3, beside the progress bar; after it, the line
  // saying what the job did (or that it was cancelled) in the menu bar's free space, until the next job.
  QPushButton* CancelJob1 = nullptr;
  ui::JobLine* JobLine1 = nullptr;
  QShortcut* EscapeJob1 = nullptr;  // Escape cancels too

  // The map list at the top of Panel1 (app/map_list_panel.h); the hidden grid that holds each row's
  // image and map file sits on the point panel (CreatePointPanel).
  MapListPanel* mapList = nullptr;
  ui::MapGrid* StringGrid2 = nullptr;

  // The point panel below the map list (app/point_panel.h).
  PointPanel* points = nullptr;
  // Undo and redo of the selected map's points: window shortcuts, in no menu (CreatePointCommands).
  QAction* UndoPoints1 = nullptr;
  QAction* RedoPoints1 = nullptr;

  // The status bar at the bottom of Panel1: the pixel under the cursor (CreateStatusBar).
  ui::StatusBar* SCStatusBar1 = nullptr;

  // The slot that runs handler so, for connect().
  // A value typed into the point panel and not yet left is stored on its point before any command.
  auto CommandSlot(void (TForm1::*handler)()) {
    return [this, handler] {
      Command([this, handler] {
        points->FinishTyping();
        (this->*handler)();
      });
    };
  }
  // The same for a menu command: given while a job runs, it starts once the job has ended.
  auto WaitingCommandSlot(void (TForm1::*handler)()) {
    return [this, handler] {
      Command([this] { points->FinishTyping(); });
      jobs->WhenIdle([this, handler] { (this->*handler)(); });
    };
  }

  // ---- Start-up, resizing, menu (tform1.cpp) ----
  void FormCreate();
  // Whether the window may take this outer size; refused as a whole.
  bool FormCanResize(int newOuterWidth, int newOuterHeight) const;
  void FormResize();
  void Exit1Click();

  // ---- Help, About and progress (tform1.cpp) ----
  void Help1Click();
  void About1Click();
  void UpdateProgress();
  void ImageLoadProgress(LoadStage stage, int percent);

  // ---- Reference points (tform1_points.cpp) ----
  void RevealPoint(int point);  // scrolls an active current point into the middle when off the view
  void UndoPointsClick(bool redo);
  void ReferencePoints1Click();

  // ---- Map list commands (tform1_map_list.cpp) ----
  // The view and the point panel empty, and the list's file fields.
  void ClearMapDisplay();
  void ImportImages1Click();
  void I1Click();
  void ExportSelectedMap1Click();
  void ExportAllMaps1Click();
  void RemoveSelected1Click();
  void RemoveAll1Click();
  // Whether the maps may go: nothing unsaved, or the user saved them all or chose to discard them.
  bool MayCloseMaps();

  // ---- Overview of maps (tform1_overview.cpp) ----
  void Overview1Click();

  // ---- Georeferencing (tform1_georef.cpp; the two commands only in GDAL builds) ----
  void CreateGeorefCommands();
  void WarpNorthUp1Click();
  void ImportGeoreferenced1Click();
  void GridCoordinates1Click();

  // ---- Map border (tform1_border.cpp) ----
  // File > Map > Draw Map Border and Clear Map Border, at the end of File > Map, and the editor over
  // the view that draws the shown map's border and drags its corners; changes go through the document.
  QAction* DrawBorder1 = nullptr;
  QAction* ClearBorder1 = nullptr;
  ui::BorderEditor* BorderEditor1 = nullptr;
  void CreateBorderCommands();
  void DrawBorder1Click();
  void ClearBorder1Click();
  void BorderDrawn(const std::vector<catalogue::PixelPoint>& border);  // the editor's Changed
  void BorderDrawing(bool drawing);                                    // the editor's DrawingChanged
  std::string lineBeforeBorder_;  // the job line a drawing covers with its hint ("": none shown)
  void ShowBorder();              // the shown map's, or none
  bool BorderMapShown() const;    // the view shows the selected map's picture

  // ---- Jobs: long work on a worker thread (tform1.cpp) ----
  ui::JobRunner* jobs = nullptr;

  // The common end of a job: the progress bar hidden, a cancel said on the job line and a failure shown
  // as the general error display does. True when the job completed and its result may be used.
  bool EndJob(const ui::JobEnd& end, const std::string& cancelledLine);
  void ShowJobLine(const std::string& text);
  void SetJobRunning(bool running);

  // ---- RMP build (tform1_rmp.cpp) ----
  std::string rmpFileName;                       // chosen in the last accepted RMP save dialog
  RmpChoices rmpChoices = ReadUserRmpChoices();  // how Create RMP builds; kept by RMP Options
  void CreateROM1Click();
  void RmpOptions1Click();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The window's widgets, one builder per panel (see the groups above), then their layout.
  void CreateMenu();
  void CreateWidgets();
  void CreatePanels();
  void CreateView();
  void CreateLowerStrip();
  void CreateMapList();
  void CreatePointPanel();
  void CreateStatusBar();
  void CreatePointCommands();  // the residual line, undo and redo, File > Map > Reference Points...
  void WireEvents();
  void LayoutClient();  // places the edge-aligned and filling widgets for the client size

  bool revertingResize_ = false;
  bool keepJobLine_ = false;  // a job started now leaves the job line shown
  // Shows a selected map whose picture is the working bitmap.
  void ShowSelectedMap(int row);
  void BlankMapDisplay();  // the view and the point panel empty; picture and selection kept
  std::unique_ptr<ui::UnsavedQuestion> ownUnsavedQuestion_;
  std::unique_ptr<ui::SystemQuestion> ownSystemQuestion_;
  std::unique_ptr<ui::BandQuestion> ownBandQuestion_;
};

}  // namespace karovel::app
