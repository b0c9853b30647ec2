// The band question of Import Georeferenced Image(s): what it offers, and its box taking typed bands.
#include "ui/band_question.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace karovel::ui {
namespace {

TEST(BandQuestion, OffersTheLastChoiceWhenThePictureHasItsBands) {
  const struct {
    Bands last;
    int count;
    Bands offered;
  } cases[] = {
      {FirstBands, 4, FirstBands},
      {{4, 5, 6}, 6, {4, 5, 6}},
      {{4, 5, 6}, 5, FirstBands},
      {{0, 2, 3}, 6, FirstBands},
  };
  for (const auto& c : cases) EXPECT_EQ(OfferedBands(c.last, c.count), c.offered) << c.count;
}

// Typed band numbers become the answer; a number beyond the picture's bands is not taken.
TEST(BandQuestion, TheBoxTakesOnlyTheBandsThePictureHas) {
  constexpr int Count = 6;
  bool typed = false;
  QTimer::singleShot(0, [&typed] {
    QWidget* dialog = QApplication::activeModalWidget();
    const QList<QSpinBox*> boxes = dialog ? dialog->findChildren<QSpinBox*>() : QList<QSpinBox*>();
    if (boxes.size() == 3) {
      for (const auto& [box, number] : {std::pair{boxes[0], Count + 1}, std::pair{boxes[1], 4}}) {
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QString::number(number));
      }
      QTest::keyClick(boxes[1], Qt::Key_Return);
      typed = true;
    }
    if (dialog && dialog->isVisible()) dialog->close();  // never left waiting
  });
  const std::optional<Bands> answer = QtBandQuestion(nullptr).Ask("scan.tif", Count, {3, 2, 1});
  ASSERT_TRUE(typed);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (Bands{3, 4, 1}));
}

}  // namespace
}  // namespace karovel::ui
