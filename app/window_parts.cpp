/*
 * Creates the main window's menus, actions, panels and status widgets, and places them. BuildMenu
 * makes the File and Map menus, the four commands on the menu bar, and the Map items; the warp,
 * import and grid items are made only when built with GDAL. It also makes the window-wide Undo,
 * Redo and F9 actions. BuildPanels must run before BuildLowerStrip and BuildStatusBar, which put
 * their widgets on Panel2 and Panel1. LayOutClient then sets every geometry from the client area's
 * current size and the places passed in. Each widget gets an objectName, through Named or
 * setObjectName.
 */
#include "app/window_parts.h"

#include <algorithm>

namespace karovel::app {

using ui::Named;

namespace {

QAction* NamedAction(QObject* parent, const char* name, const QString& caption) {
  // The action is owned by its parent, which is the window for every caller here.
  auto* action = new QAction(caption, parent);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// The progress bar: a teal bar on white, without text.
QProgressBar* TealProgressBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  // A range of 0..100, so the value given is a percentage.
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  QPalette teal = bar->palette();
  // The teal is set both as the palette's highlight and in the style sheet's chunk rule. The style
  // sheet also gives the white background and the grey border.
  teal.setColor(QPalette::Highlight, QColor(0, 128, 128));
  bar->setPalette(teal);
  bar->setStyleSheet(
      QStringLiteral("QProgressBar { border: 1px solid gray; background: white; }"
                     "QProgressBar::chunk { background-color: rgb(0, 128, 128); }"));
  return bar;
}

QFont StatusFont() {
  QFont font(QStringLiteral("Tahoma"));
  // The font is 8 points and is used by both status bars.
  font.setPointSize(8);
  return font;
}

void AddMapItems(QMainWindow& window, MenuItems& m) {
#ifdef KAROVEL_HAS_GDAL
  // These three come first in the Map menu when GDAL is present, ahead of Reference Points.
  m.WarpNorthUp1 = NamedAction(&window, "WarpNorthUp1", QStringLiteral("&Warp Selected Map North-Up"));
  m.ImportGeoreferenced1 =
      NamedAction(&window, "ImportGeoreferenced1", QStringLiteral("Import &Georeferenced Image(s)"));
  m.GridCoordinates1 = NamedAction(&window, "GridCoordinates1", QStringLiteral("Grid &Coordinates..."));
  m.I1->addAction(m.WarpNorthUp1);
  m.I1->addAction(m.ImportGeoreferenced1);
  m.I1->addAction(m.GridCoordinates1);
#endif
  m.ReferencePoints1 = NamedAction(&window, "ReferencePoints1", QStringLiteral("&Reference Points..."));
  m.I1->addAction(m.ReferencePoints1);
  m.DrawBorder1 = NamedAction(&window, "DrawBorder1", QStringLiteral("Draw Map &Border"));
  // The tip tells how a border is drawn, closed or abandoned.
  m.DrawBorder1->setStatusTip(QStringLiteral(
      "Click each corner; a double click or Enter closes the border, Escape leaves it as it was"));
  m.ClearBorder1 = NamedAction(&window, "ClearBorder1", QStringLiteral("C&lear Map Border"));
  m.I1->addAction(m.DrawBorder1);
  m.I1->addAction(m.ClearBorder1);
}

// In no menu: the menu bar stays as it is. Typing in an edit keeps the edit's own Ctrl+Z.
void AddWindowShortcuts(QMainWindow& window, MenuItems& m) {
  m.UndoPoints1 = NamedAction(&window, "UndoPoints1", QStringLiteral("Undo"));
  m.UndoPoints1->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
  m.RedoPoints1 = NamedAction(&window, "RedoPoints1", QStringLiteral("Redo"));
  m.RedoPoints1->setShortcuts(
      {QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
  // Calibrate1 has no caption. Only its F9 shortcut is used, and it is wired to the point panel's
  // calibrate button.
  m.Calibrate1 = new QAction(&window);
  m.Calibrate1->setObjectName(QStringLiteral("Calibrate1"));
  m.Calibrate1->setShortcut(QKeySequence(QStringLiteral("F9")));
  // Actions added to the window work by their shortcuts even though they are in no menu.
  window.addAction(m.UndoPoints1);
  window.addAction(m.RedoPoints1);
  window.addAction(m.Calibrate1);
}

}  // namespace

MenuItems BuildMenu(QMainWindow& window) {
  MenuItems m;
  m.MainMenu1 = Named(window.menuBar(), "MainMenu1");
  // The captions carry their mnemonics ("&File" reads "File", F underlined, Alt+F opens it).
  m.File1 = Named(new QMenu(QStringLiteral("&File"), &window), "File1");
  // The submenu's own action is named too, so both the menu and its entry carry the same name.
  m.File1->menuAction()->setObjectName(QStringLiteral("File1"));
  m.ImportImages1 = NamedAction(&window, "ImportImages1", QStringLiteral("&Import Image(s)"));
  // The Map submenu is built here, but its GDAL and border items are added later by AddMapItems.
  m.I1 = Named(new QMenu(QStringLiteral("&Map"), &window), "I1");
  m.I1->menuAction()->setObjectName(QStringLiteral("I1"));
  m.ImportMaps1 = NamedAction(&window, "ImportMaps1", QStringLiteral("Import &Map(s)"));
  m.RemoveSelected3 = NamedAction(&window, "RemoveSelected3", QStringLiteral("Save &Selected Map"));
  m.SaveAllMaps1 = NamedAction(&window, "SaveAllMaps1", QStringLiteral("Save &All Maps"));
  m.RemoveSelected1 = NamedAction(&window, "RemoveSelected1", QStringLiteral("Remove Selected &Row"));
  m.RemoveAll1 = NamedAction(&window, "RemoveAll1", QStringLiteral("Remove &All"));
  m.RmpOptions1 = NamedAction(&window, "RmpOptions1", QStringLiteral("RMP &Options..."));
  m.Exit1 = NamedAction(&window, "Exit1", QStringLiteral("E&xit"));
  m.Overview1 = NamedAction(&window, "Overview1", QStringLiteral("&Overview Maps"));
  m.Action1 = NamedAction(&window, "Action1", QStringLiteral("&Create RMP"));
  m.Help1 = NamedAction(&window, "Help1", QStringLiteral("&Help"));
  m.About1 = NamedAction(&window, "About1", QStringLiteral("&About"));

  // The common commands' shortcuts, shown beside them in the menus. None is a key the point panel's
  // edits take for themselves (Ctrl+K deletes to the end of a line there), nor one of the view's.
  m.ImportImages1->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
  m.ImportMaps1->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
  m.SaveAllMaps1->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  m.Action1->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  m.Action1->setToolTip(QStringLiteral("Create RMP (Ctrl+R)"));

  m.File1->addAction(m.ImportImages1);
  m.I1->addAction(m.ImportMaps1);
  m.I1->addAction(m.RemoveSelected3);
  m.I1->addAction(m.SaveAllMaps1);
  m.File1->addMenu(m.I1);
  // The separators are named N1, N3 and N2 in the order they appear.
  m.N1 = m.File1->addSeparator();
  m.N1->setObjectName(QStringLiteral("N1"));
  m.File1->addAction(m.RemoveSelected1);
  m.File1->addAction(m.RemoveAll1);
  m.N3 = m.File1->addSeparator();
  m.N3->setObjectName(QStringLiteral("N3"));
  m.File1->addAction(m.RmpOptions1);
  m.N2 = m.File1->addSeparator();
  m.N2->setObjectName(QStringLiteral("N2"));
  m.File1->addAction(m.Exit1);

  m.MainMenu1->addMenu(m.File1);
  // These four act when clicked on the menu bar itself.
  m.MainMenu1->addAction(m.Overview1);
  m.MainMenu1->addAction(m.Action1);
  m.MainMenu1->addAction(m.Help1);
  m.MainMenu1->addAction(m.About1);
  // The Map items come after Import Map(s), Save Selected Map and Save All Maps, so they sit at
  // the end of that submenu.
  AddMapItems(window, m);
  AddWindowShortcuts(window, m);
  return m;
}

void BuildPanels(QMainWindow& window, FrameWidgets& f) {
  f.clientArea = Named(new QWidget(&window), "clientArea");
  window.setCentralWidget(f.clientArea);
  f.Panel1 = Named(new QFrame(f.clientArea), "Panel1");
  f.Panel1->setFrameShape(QFrame::NoFrame);
  f.Panel2 = Named(new QFrame(f.clientArea), "Panel2");
  f.Panel2->setFrameShape(QFrame::Panel);
  f.Panel2->setFrameShadow(QFrame::Raised);
  f.Panel2->setLineWidth(1);
  f.Panel3 = Named(new QFrame(f.clientArea), "Panel3");
  f.Panel3->setFrameShape(QFrame::Panel);
  f.Panel3->setFrameShadow(QFrame::Sunken);
  f.Panel3->setLineWidth(2);
}

void BuildLowerStrip(QMainWindow& window, QMenuBar* menuBar, FrameWidgets& f) {
  f.Bevel3 = Named(new QWidget(f.Panel2), "Bevel3");
  f.Panel4 = Named(new QFrame(f.Panel2), "Panel4");
  f.Panel4->setFrameShape(QFrame::NoFrame);
  f.SCStatusBar2 = Named(new ui::StatusBar({85, 100}, f.Panel4), "SCStatusBar2");
  f.SCStatusBar2->setFont(StatusFont());
  f.SCStatusBar2->setGeometry(0, 0, 200, 19);
  f.SCProgress1 = Named(TealProgressBar(f.Panel4), "SCProgress1");
  f.SCProgress1->setGeometry(0, 0, 200, 18);
  f.SCProgress1->hide();
  // The × button is hidden until a job runs and takes no focus. LayOutClient gives it Bevel3's
  // place.
  f.CancelJob1 = Named(new QPushButton(QStringLiteral("\u00d7"), f.Panel2), "CancelJob1");
  f.CancelJob1->setToolTip(QStringLiteral("Cancel (Esc)"));
  f.CancelJob1->setAccessibleName(QStringLiteral("Cancel"));
  f.CancelJob1->setFocusPolicy(Qt::NoFocus);
  f.CancelJob1->hide();
  // The job's result line sits on the menu bar, not in the lower strip.
  f.JobLine1 = Named(new ui::JobLine(menuBar), "JobLine1");
  f.EscapeJob1 = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  f.EscapeJob1->setObjectName(QStringLiteral("EscapeJob1"));
  // Escape starts disabled, so the key is free until a job can be cancelled.
  f.EscapeJob1->setEnabled(false);
}

void BuildStatusBar(FrameWidgets& f) {
  f.SCStatusBar1 = Named(new ui::StatusBar({85, 100}, f.Panel1), "SCStatusBar1");
  f.SCStatusBar1->setFont(StatusFont());
}

void LayOutClient(const FrameWidgets& f, const ClientPlaces& places) {
  const int w = f.clientArea->width(), h = f.clientArea->height();
  // The strip is 20 pixels tall across the bottom, and the list column is 201 pixels wide on the
  // right. For example, an 800x600 client area gives Panel2 at (0,580,800,20), Panel1 at
  // (599,0,201,580) and Panel3 at 599x580.
  const int stripHeight = 20, listWidth = 201;
  f.Panel2->setGeometry(0, h - stripHeight, w, stripHeight);
  f.Panel1->setGeometry(w - listWidth, 0, listWidth, h - stripHeight);
  // std::max keeps widths from going negative when the window is narrower than the list.
  f.Panel3->setGeometry(0, 0, std::max(0, w - listWidth), h - stripHeight);

  // Inside the bevels of Panel3: the view left of the vertical scrollbar.
  const int inner = 2, barWidth = 18;
  // Inside Panel3's 2-pixel bevel, a 599x580 panel gives a view 576 high. The vertical bar goes at
  // x 579, and the picture at (2,2) is 577 wide.
  const int viewHeight = std::max(0, f.Panel3->height() - 2 * inner);
  places.vertical->setGeometry(f.Panel3->width() - inner - barWidth, inner, barWidth, viewHeight);
  places.viewPicture->setGeometry(inner, inner, std::max(0, f.Panel3->width() - 2 * inner - barWidth),
                                  viewHeight);

  // Panel2, inside its 1-pixel bevel: scrollbar, spacer, then the status area at the right edge.
  const int stripInner = stripHeight - 2;
  // The status area is 200 wide, one pixel in from the right edge, with a 24-wide spacer to its
  // left. At a width of 800, Panel4's x is 599, Bevel3's x is 575 and the horizontal scrollbar is
  // 574 wide.
  f.Panel4->setGeometry(w - 1 - 200, 1, 200, stripInner);
  f.Bevel3->setGeometry(f.Panel4->x() - 24, 1, 24, stripInner);
  // The cancel button takes the spacer's exact place, so showing it moves nothing else.
  f.CancelJob1->setGeometry(f.Bevel3->geometry());
  places.horizontal->setGeometry(1, 1, std::max(0, f.Bevel3->x() - 1), stripInner);

  // Panel1 from the bottom: status bar, point panel.
  f.SCStatusBar1->setGeometry(0, f.Panel1->height() - 20, listWidth, 20);
  places.pointTabs->setGeometry(0, f.SCStatusBar1->y() - 287, listWidth, 287);
}

}  // namespace karovel::app
