#pragma once
// The window's own widgets and what it keeps between commands, as plain records with their builders:
// the menu bar with every command's action, the frame around the panels (the three panels' places, the
// lower strip, the status bars, the job's Cancel and line), the questions the commands ask, and the
// choices remembered. TForm1 (app/tform1.h) owns one of each and wires them.
#include <QAction>
#include <QFrame>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <memory>
#include <string>

#include "app/rmp_options_dialog.h"
#include "ui/band_question.h"
#include "ui/border_editor.h"
#include "ui/choice_question.h"
#include "ui/job_line.h"
#include "ui/map_grid.h"
#include "ui/system_question.h"
#include "ui/unsaved_question.h"
#include "ui/widgets.h"

namespace karovel::app {

// Client area at start.
constexpr int DesignClientWidth = 888;
constexpr int DesignClientHeight = 582;

// The menu bar, File and File > Map with their items, the four commands on the bar, and the window's
// shortcuts in no menu (objectName = member name).
struct MenuItems {
  QMenuBar* MainMenu1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* ImportImages1 = nullptr;
  QMenu* I1 = nullptr;
  QAction* ImportMaps1 = nullptr;
  QAction* RemoveSelected3 = nullptr;
  QAction* SaveAllMaps1 = nullptr;
  QAction* WarpNorthUp1 = nullptr;          // "Warp Selected Map North-Up" (GDAL builds)
  QAction* ImportGeoreferenced1 = nullptr;  // "Import Georeferenced Image(s)", after it (GDAL builds)
  QAction* GridCoordinates1 = nullptr;      // "Grid Coordinates...", after it (GDAL builds)
  QAction* ReferencePoints1 = nullptr;      // "Reference Points..."
  QAction* DrawBorder1 = nullptr;           // "Draw Map Border", its status tip the drawing's hint
  QAction* ClearBorder1 = nullptr;
  QAction* N1 = nullptr;
  QAction* RemoveSelected1 = nullptr;
  QAction* RemoveAll1 = nullptr;
  QAction* N3 = nullptr;
  QAction* RmpOptions1 = nullptr;  // "RMP Options...", after Remove All and a separator
  QAction* N2 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Overview1 = nullptr;
  QAction* Action1 = nullptr;  // "Create RMP"
  QAction* Help1 = nullptr;
  QAction* About1 = nullptr;
  // Undo and redo of the selected map's points, and F9 for Calibrate: window shortcuts in no menu.
  QAction* UndoPoints1 = nullptr;
  QAction* RedoPoints1 = nullptr;
  QAction* Calibrate1 = nullptr;
};
MenuItems BuildMenu(QMainWindow& window);

// The client area: Panel1 at the right (map list, point panel, status bar), Panel2 the lower strip,
// Panel3 the view's sunken frame; in Panel2 a spacer (Bevel3, where Cancel shows while a job runs) and
// Panel4 with the cursor's coordinates or the progress bar in its place; the job's line in the menu
// bar's free space; the status bar at the bottom of Panel1 (the pixel under the cursor); the hidden grid
// of each row's image and map file; the border's editor over the view.
struct FrameWidgets {
  QWidget* clientArea = nullptr;
  QFrame* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;
  QWidget* Bevel3 = nullptr;
  QFrame* Panel4 = nullptr;
  ui::StatusBar* SCStatusBar2 = nullptr;
  QProgressBar* SCProgress1 = nullptr;
  QPushButton* CancelJob1 = nullptr;
  ui::JobLine* JobLine1 = nullptr;
  QShortcut* EscapeJob1 = nullptr;  // Escape cancels too
  ui::StatusBar* SCStatusBar1 = nullptr;
  ui::MapGrid* StringGrid2 = nullptr;
  ui::BorderEditor* BorderEditor1 = nullptr;
};
// The builders in stacking and focus order: the panels, (the view,) the lower strip, (the list and the
// point panel,) the status bar.
void BuildPanels(QMainWindow& window, FrameWidgets& frame);
void BuildLowerStrip(QMainWindow& window, QMenuBar* menuBar, FrameWidgets& frame);
void BuildStatusBar(FrameWidgets& frame);
// Places the edge-aligned and filling widgets for the client size; the view's picture and its
// scrollbars, and the point panel's tabs, go in their places.
struct ClientPlaces {
  QWidget* viewPicture;
  QWidget* vertical;
  QWidget* horizontal;
  QWidget* pointTabs;
};
void LayOutClient(const FrameWidgets& frame, const ClientPlaces& places);

// The questions the commands ask: boxes of the window's own unless a test sets others. Asked before
// maps with unsaved changes go; by Warp Selected Map North-Up for the map's coordinate system; by Import
// Georeferenced Image(s) which bands become red, green and blue and how a picture placed by ground
// control points is warped (and whether it replaces a picture).
struct WindowQuestions {
  ui::UnsavedQuestion* unsavedQuestion = nullptr;
  ui::SystemQuestion* systemQuestion = nullptr;
  ui::BandQuestion* bandQuestion = nullptr;
  ui::ChoiceQuestion* transformQuestion = nullptr;
  std::unique_ptr<ui::UnsavedQuestion> ownUnsaved;
  std::unique_ptr<ui::SystemQuestion> ownSystem;
  std::unique_ptr<ui::BandQuestion> ownBand;
  std::unique_ptr<ui::ChoiceQuestion> ownTransform;
};

// What the window remembers between commands.
struct WindowState {
  std::string lastRmpDir;
  std::string rmpFileName;                       // chosen in the last accepted RMP save dialog
  RmpChoices rmpChoices = ReadUserRmpChoices();  // how Create RMP builds; kept by RMP Options
  std::string lastSystemChoice;                  // last taken in the warp's system question
  std::string lastGridSystem;                    // and in Grid Coordinates
  ui::Bands lastBands = ui::FirstBands;          // last taken in the bands question
  bool keepJobLine = false;                      // a job started now leaves the job line shown
  bool revertingResize = false;
  std::string lineBeforeBorder;  // the job line a border's drawing covers with its hint ("": none shown)
};

}  // namespace karovel::app
