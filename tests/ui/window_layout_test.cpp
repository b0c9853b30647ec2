/*
 * Checks the window's fixed design before any user action: the menu's items and their order, the
 * object names widgets are looked up by, each widget's geometry once shown, and the captions,
 * column widths, tab sizes, status panel colours and scroll minima that construction sets. Each
 * test gets a new window from WindowTest, with cleared settings. Tests that depend on laid-out
 * sizes call Show first, so that the offscreen platform delivers the first resize. Menus are
 * compared through Items, which reduces each action to the caption a user reads.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>

#include "tests/ui/window_fixture.h"

namespace karovel::testing {
namespace {

using LayoutTest = WindowTest;

// Captions of a menu's actions in order, separators as "-", submenus as "caption>".
std::vector<std::string> Items(const QList<QAction*>& actions) {
  // ShownCaption drops the mnemonic ampersands, so "&File" with a submenu becomes "File>". One
  // vector comparison then pins the order, the separators and which items open submenus.
  std::vector<std::string> out;
  for (QAction* a : actions) {
    if (a->isSeparator())
      out.push_back("-");
    else
      out.push_back(ShownCaption(a->text()) + (a->menu() ? ">" : ""));
  }
  return out;
}

// Of the menu bar's items only File opens a submenu, so only "File>" carries the marker here; in
// File1 only "Map>" does.
TEST_F(LayoutTest, MenuHasEveryItemInOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Items(form->menu.MainMenu1->actions()),
            (V{"File>", "Overview Maps", "Create RMP", "Help", "About"}));
  EXPECT_EQ(Items(form->menu.File1->actions()), (V{"Import Image(s)", "Map>", "-", "Remove Selected Row",
                                                   "Remove All", "-", "RMP Options...", "-", "Exit"}));
  // The list expected for I1 is built in pieces so that the GDAL-only commands fall between the
  // save commands and the point and border commands, and the test fits either build.
  V map{"Import Map(s)", "Save Selected Map", "Save All Maps"};
#ifdef KAROVEL_HAS_GDAL
  // GDAL builds add the four georeferencing commands at the end.
  map.insert(map.end(), {"Warp Selected Map North-Up", "Import Georeferenced Image(s)", "Grid Coordinates...",
                         "Find Grid Crossings..."});
#endif
  // These three come last in both builds, after any GDAL commands.
  map.insert(map.end(), {"Reference Points...", "Draw Map Border", "Clear Map Border"});
  EXPECT_EQ(Items(form->menu.I1->actions()), map);
  // The menu bar's own items act when clicked: they are actions, not submenus.
  for (QAction* a : {form->menu.Overview1, form->menu.Action1, form->menu.Help1, form->menu.About1})
    EXPECT_EQ(a->menu(), nullptr);
}

TEST_F(LayoutTest, MenuItemsAndWidgetsCarryTheirNames) {
  const char* actions[] = {
      "ImportImages1", "ImportMaps1", "RemoveSelected3", "SaveAllMaps1", "N1",    "RemoveSelected1",
      "RemoveAll1",    "N3",          "RmpOptions1",     "N2",           "Exit1", "Overview1",
      "Action1",       "Help1",       "About1",          "File1",        "I1"};
  // findChild searches all of the form's descendants by objectName, so each name must be set on
  // some child. The streamed name says which lookup failed.
  for (const char* name : actions)
    EXPECT_NE(form->findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
  const char* widgets[] = {"Panel1",       "Panel2",       "Panel3",        "Panel4",        "Image1",
                           "Image2",       "SCScrollbar1", "SCScrollbar2",  "Bevel3",        "SCStatusBar1",
                           "SCStatusBar2", "SCProgress1",  "StringGrid1",   "StringGrid2",   "Label1",
                           "Label2",       "Label3",       "Label4",        "Label5",        "Label6",
                           "SCEdit1",      "SCEdit2",      "SCTabControl1", "SCMaskEdit1",   "SCMaskEdit2",
                           "SCMaskEdit3",  "SCMaskEdit4",  "SCCheckbox1",   "SCRadioGroup1", "SCCombobox1",
                           "SCCombobox2",  "SCButton1",    "SCButton2"};
  for (const char* name : widgets)
    EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

// One widget's expected place. The name is matched against objectName, and the rectangle is in the
// widget's parent's coordinates, as QWidget::geometry reports it.
struct Placement {
  const char* name;
  QRect geometry;
};

// Each Placement runs as its own test, named after its widget by the generator given to
// INSTANTIATE_TEST_SUITE_P, so a failure names the misplaced widget.
class PlacementTest : public WindowTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlacementTest, WidgetSitsWhereTheLayoutPutsIt) {
  // Geometry only settles after the window is shown and its first resize has been processed.
  Show();
  const QWidget* widget = form->findChild<QWidget*>(QString::fromLatin1(GetParam().name));
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->geometry(), GetParam().geometry);
}

// Rectangles for the window at its design client size. For example, Panel3 (x 0, width 687) and
// Panel1 (x 687, width 201) are both 562 high, so Panel2 starts at y 562 and spans 687 + 201 =
// 888.
INSTANTIATE_TEST_SUITE_P(
    DesignSize, PlacementTest,
    ::testing::Values(
        Placement{"Panel1", {687, 0, 201, 562}}, Placement{"Panel2", {0, 562, 888, 20}},
        Placement{"Panel3", {0, 0, 687, 562}}, Placement{"Image1", {2, 2, 665, 558}},
        Placement{"Image2", {69, 80, 75, 75}}, Placement{"SCScrollbar1", {667, 2, 18, 558}},
        Placement{"SCScrollbar2", {1, 1, 662, 18}}, Placement{"Bevel3", {663, 1, 24, 18}},
        Placement{"Panel4", {687, 1, 200, 18}}, Placement{"SCStatusBar2", {0, 0, 200, 19}},
        Placement{"SCProgress1", {0, 0, 200, 18}}, Placement{"StringGrid1", {2, 2, 196, 135}},
        Placement{"SCEdit1", {8, 168, 185, 20}}, Placement{"SCEdit2", {9, 208, 184, 20}},
        Placement{"SCTabControl1", {0, 255, 201, 287}}, Placement{"SCStatusBar1", {0, 542, 201, 20}},
        Placement{"SCMaskEdit3", {24, 32, 56, 19}}, Placement{"SCMaskEdit4", {104, 32, 56, 19}},
        Placement{"SCCheckbox1", {176, 32, 17, 17}}, Placement{"SCRadioGroup1", {8, 61, 185, 73}},
        Placement{"SCMaskEdit1", {8, 150, 124, 19}}, Placement{"SCCombobox1", {136, 150, 49, 19}},
        Placement{"SCMaskEdit2", {8, 182, 124, 19}}, Placement{"SCCombobox2", {136, 182, 49, 19}},
        Placement{"SCButton1", {8, 232, 72, 25}}, Placement{"SCButton2", {104, 232, 72, 25}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutTest, GridHasItsColumnsRowsAndEditing) {
  // Widths are in pixels, for the columns in header order.
  const int widths[] = {62, 59, 39, 12};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(form->mapList->Widgets().StringGrid1->columnWidth(c), widths[c]);
  EXPECT_EQ(form->mapList->Widgets().StringGrid1->rowHeight(0), 16);
  EXPECT_EQ(form->mapList->Widgets().StringGrid1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(form->mapList->Widgets().StringGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
  // Row 0 of the model must carry Qt::ItemIsEditable, so cells can be edited in place without the
  // window being shown.
  EXPECT_TRUE(form->mapList->Widgets().StringGrid1->model()->flags(
                  form->mapList->Widgets().StringGrid1->model()->index(0, 0)) &
              Qt::ItemIsEditable);
}

TEST_F(LayoutTest, ItemsAndCaptionsOfThePointPanel) {
  EXPECT_EQ(form->points->Widgets().SCRadioGroup1->title(), "Reference Format");
  ASSERT_EQ(form->points->Widgets().SCRadioGroup1->ItemCount(), 3);
  EXPECT_EQ(form->points->Widgets().SCRadioGroup1->Item(0)->text(), "0.00 Deg");
  EXPECT_EQ(form->points->Widgets().SCRadioGroup1->Item(1)->text(), "00 Deg, 00.0000 Min");
  EXPECT_EQ(form->points->Widgets().SCRadioGroup1->Item(2)->text(), "00 Deg 00 Min 00.00 Sec");
  EXPECT_EQ(form->points->Widgets().SCButton1->text(), "Calibrate");
  EXPECT_EQ(form->points->Widgets().SCButton2->text(), "Remove");
  EXPECT_EQ(form->points->Widgets().Label3->text(), "Latitude");
  EXPECT_EQ(form->points->Widgets().Label4->text(), "Longitude");
  EXPECT_EQ(form->mapList->Widgets().Label5->text(), "Image File");
  EXPECT_EQ(form->mapList->Widgets().Label6->text(), "Map File");
  // Only the count and the second hemisphere item are pinned here; the first item's text is left
  // to the startup test.
  EXPECT_EQ(form->points->Widgets().SCCombobox2->count(), 2);
  EXPECT_EQ(form->points->Widgets().SCCombobox2->itemText(1), "W");
  EXPECT_TRUE(form->mapList->Widgets().SCEdit1->isReadOnly());
  EXPECT_EQ(form->frame.SCStatusBar1->PanelCount(), 2);
  EXPECT_EQ(form->frame.SCStatusBar2->font().family(), "Tahoma");
  EXPECT_EQ(form->frame.SCProgress1->minimum(), 0);
  EXPECT_EQ(form->frame.SCProgress1->maximum(), 100);
}

TEST_F(LayoutTest, TabsEndAboveTheXYRow) {
  Show();
  // Five tabs of 30 pixels each make a strip 150 wide.
  ui::ClickTabBar* tabs = form->points->Widgets().SCTabControl1->Tabs();
  ASSERT_EQ(tabs->count(), 5);
  for (int i = 0; i < tabs->count(); ++i) EXPECT_EQ(tabs->tabRect(i).width(), 30) << i;
  // strip is the tab bar's bottom edge mapped into SCTabControl1. Each row widget's y is in its
  // own parent's coordinates and must lie below that edge.
  const int strip = tabs->mapTo(form->points->Widgets().SCTabControl1, tabs->rect().bottomLeft()).y();
  for (QWidget* row : {static_cast<QWidget*>(form->points->Widgets().SCMaskEdit3),
                       static_cast<QWidget*>(form->points->Widgets().SCMaskEdit4),
                       static_cast<QWidget*>(form->points->Widgets().SCCheckbox1),
                       static_cast<QWidget*>(form->points->Widgets().Label1)})
    EXPECT_LT(strip, row->y()) << row->objectName().toStdString();
}

// Both status bars: panels of 85 and 100 pixels whose text takes the system's tooltip text colour.
TEST_F(LayoutTest, StatusPanelsHaveTheirWidthsAndTheTooltipTextColour) {
  // Tooltip text is set to red and window text to black, so the grabbed pixels show which colour
  // role the panel text was drawn in. Red must appear, and no near-black pixel may.
  QPalette palette = form->palette();
  palette.setColor(QPalette::ToolTipText, QColor(255, 0, 0));
  palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
  form->setPalette(palette);
  Show();
  for (ui::StatusBar* bar : {form->frame.SCStatusBar1, form->frame.SCStatusBar2}) {
    SCOPED_TRACE(bar->objectName().toStdString());
    EXPECT_EQ(bar->Panel(0)->width(), 85);
    EXPECT_EQ(bar->Panel(1)->width(), 100);
    // Six wide letters give enough text pixels for the colour test to find.
    bar->SetPanelText(0, QStringLiteral("XXXXXX"));
    // grab renders the panel after the text change. Red is taken as R above 150 with G and B below
    // 80, and black as all three channels below 60.
    const QImage shown = bar->Panel(0)->grab().toImage();
    bool red = false, black = false;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        red |= c.red() > 150 && c.green() < 80 && c.blue() < 80;
        black |= c.red() < 60 && c.green() < 60 && c.blue() < 60;
      }
    EXPECT_TRUE(red);
    EXPECT_FALSE(black);
  }
}

// The scroll ranges reach 100 below zero from construction on, without Show, while the image's
// scroll positions start at 0.
TEST_F(LayoutTest, BothScrollMinimaAreMinus100FromStartUp) {
  EXPECT_EQ(form->View().SCScrollbar1->minimum(), -100);
  EXPECT_EQ(form->View().SCScrollbar2->minimum(), -100);
  EXPECT_EQ(form->View().Image1->HPos(), 0);
  EXPECT_EQ(form->View().Image1->VPos(), 0);
}

}  // namespace
}  // namespace karovel::testing
