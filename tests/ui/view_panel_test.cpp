// The view panel on a document, without a window: a map shown ends the overview, and the read-out then
// reads the map's own pixels.
#include "app/view_panel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstring>

#include "base/message_sink.h"

namespace karovel::testing {
namespace {

// Sends a move with no button held straight to the widget, at a position in the widget's own
// coordinates.
void MoveTo(QWidget* view, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
}

// A 64 by 48 map of mid-grey pixels is shown after an overview with a horizontal offset of 25.
// Once the map is shown, the read-out gives the cursor's own x of 30 rather than an overview
// pixel, and no message is raised.
TEST(ViewPanel, AMapShownEndsTheOverview) {
  RecordingMessageSink messages;
  app::MapDocument document(messages, {});
  ASSERT_TRUE(catalogue::AddMapOfSize(document.catalogue, messages, "/nowhere/a.png", "a", "", {}, 64, 48));
  document.catalogue.selectedMap = 0;
  document.imageHost.workingBitmap = std::make_unique<image::WorkingBitmap>();
  ASSERT_TRUE(image::AllocateBitmap(*document.imageHost.workingBitmap, 64, 48));
  std::memset(document.imageHost.workingBitmap->pixels.get(), 0x80, 64 * 48 * 3);
  QWidget frame, strip;
  app::ViewPanel view(document, messages, &frame, &strip);
  view.Widgets().Image1->resize(40, 30);
  QString readX;
  // Records the X text of each read-out and ignores the other texts.
  QObject::connect(&view, &app::ViewPanel::CursorRead, [&](const QString& x, auto&&...) { readX = x; });
  ui::OverviewGeometry overview;
  overview.offsetX = 25;
  const QPoint at(30, 10);

  // The overview comes first and the map second, so ShowMap must be what leaves overview mode.
  view.ShowOverview(overview, QImage(40, 30, QImage::Format_RGB32));
  view.ShowMap(0);
  EXPECT_FALSE(view.InOverview());
  EXPECT_TRUE(view.ShowsMap());
  MoveTo(view.Widgets().Image1, at);
  EXPECT_EQ(readX, QStringLiteral("X:%1").arg(at.x()));
  EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace karovel::testing
