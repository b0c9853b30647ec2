// The point panel on a document, without a window: what the program shows in its edits stores nothing
// new, what the user types does.
#include "app/point_panel.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "base/message_sink.h"

namespace karovel::testing {
namespace {

TEST(PointPanel, AShownPixelKeepsItsMeaningAndATypedOneStandsForItsCentre) {
  RecordingMessageSink messages;
  app::MapDocument document(messages, {});
  ASSERT_TRUE(catalogue::AddMapOfSize(document.catalogue, messages, "/nowhere/a.png", "a", "", {}, 100, 80));
  document.catalogue.selectedMap = 0;
  catalogue::ReferencePoint& p = document.catalogue.points[0][0];
  p = {12, 34, 50.5, 8.25, true};
  p.atCorner = true;  // as read from an Ozi file
  QWidget parent;
  document.SetMapOnView(true);
  app::PointPanel panel(document, messages, &parent);
  int markerMoves = 0;
  QObject::connect(&panel, &app::PointPanel::MarkerMoved, [&](int map, int point) {
    EXPECT_EQ(map, 0);
    EXPECT_EQ(point, 0);
    ++markerMoves;
  });

  panel.ShowPoint(0, 0);
  EXPECT_TRUE(p.atCorner);
  EXPECT_EQ(p.pixelX, 12);
  EXPECT_DOUBLE_EQ(p.latitude, 50.5);

  panel.Widgets().SCMaskEdit3->setText("13");
  EXPECT_EQ(p.pixelX, 13);
  EXPECT_FALSE(p.atCorner);
  EXPECT_GT(markerMoves, 0);
  EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace karovel::testing
