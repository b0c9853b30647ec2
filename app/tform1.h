#pragma once
// The program's one window: the menus, the layout and the dialogs, and the wiring of its three panels
// (app/map_list_panel, app/point_panel, app/view_panel) and of the commands to the document
// (app/map_document) and the workflows (app/*_workflow). The window's widgets and what it remembers
// are records of app/window_parts.h. tform1.cpp builds the window (layout, start-up, resize, Help, About,
// Exit, jobs, the view) and holds the helpers the others share; each other tform1_<subject>.cpp wires its
// subject's commands and calls only into tform1.cpp: tform1_points.cpp (undo, redo, the Reference Points
// window), tform1_map_list.cpp (imports, saving, removing), tform1_border.cpp (the map border),
// tform1_rmp.cpp (Create RMP, RMP Options, the overview) and tform1_georef.cpp (georeferencing).
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/help_text.h"
#include "app/import_workflow.h"
#include "app/map_document.h"
#include "app/map_list_panel.h"
#include "app/open_files.h"
#include "app/point_panel.h"
#include "app/view_panel.h"
#include "app/window_parts.h"
#include "base/message_sink.h"
#include "base/progress.h"
#include "ui/file_dialog.h"
#include "ui/job_runner.h"

namespace karovel::app {

// Lowest outer window height a resize may leave.
constexpr int MinimumOuterHeight = 620;
// Whether the window may take this outer size; refused as a whole.
bool FormCanResize(int newOuterWidth, int newOuterHeight);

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
  // The one way files come in: the open dialogs' answers, drops and the command line (ImportWorkflow::Open).
  void OpenFiles(const std::vector<std::string>& files, FilesAs as = FilesAs::ByName);

 protected:
  // Everything below is the window's own. Window tests reach what they need through one subclass that
  // makes it public (tests/ui/window_driver.h).

  // The maps, the working bitmap, the points' undo steps, what was saved and which map is shown.
  MapDocument document;
  MessageSink& messages;
  ui::FileDialog& OpenDialog1;
  ui::FileDialog& SaveDialog1;
  WindowQuestions questions;
  WindowState state;
  Progress progress;  // progressPercent, progressVisible

  MenuItems menu;
  FrameWidgets frame;
  ViewPanel* view = nullptr;
  MapListPanel* mapList = nullptr;  // the map list at the top of Panel1
  PointPanel* points = nullptr;     // the point panel below it
  // The one job queue: long work on a worker thread. While a job runs the list and the point tabs,
  // which would change the map shown, wait; a menu command given meanwhile starts once it has ended.
  ui::JobRunner* jobs = nullptr;
  std::unique_ptr<ImportWorkflow> importer;  // the imports, from the dialogs, drops and the command line

  // The slot that runs a command's handler, for connect(): a value typed into the point panel and not yet
  // left is stored on its point first. The waiting one, for a menu command, starts once a running job has
  // ended.
  std::function<void()> CommandSlot(std::function<void()> handler);
  std::function<void()> WaitingCommandSlot(std::function<void()> handler);
  // The common end of a job: the progress bar hidden, a cancel said on the job line and a failure shown
  // as the general error display does. True when the job completed and its result may be used.
  bool EndJob(const ui::JobEnd& end, const std::string& cancelledLine);

  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The widgets in stacking and focus order, then their layout.
  void CreateWidgets();
  // Each subject's commands and signals connected (in this order: the map's shown handlers first).
  void WireJobs();  // Cancel, Escape, and what a running job disables
  void WireEvents();
  void WireMapListCommands();
  void WireGeorefCommands();
  void WirePointCommands();
  void WireBorderCommands();
  void WireBuildCommands();  // Create RMP, RMP Options and the overview
  // Shows a selected map whose picture is the working bitmap.
  void ShowSelectedMap(int row);
  // The view and the point panel empty (picture and selection kept); with files, the list's file fields.
  void BlankMapDisplay(bool files = false);
  // Whether the maps may go: nothing unsaved, or the user saved them all or chose to discard them.
  bool MayCloseMaps();
  // The long commands: Warp Selected Map North-Up (GDAL builds) and Create RMP.
  void WarpSelectedMap();
  void CreateRmp();
};

}  // namespace karovel::app
