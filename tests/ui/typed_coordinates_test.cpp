// Coordinates typed into the point panel with real key and mouse events, and the panel without a map.
#include <QLocale>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>

#include "catalogue/calibration.h"
#include "tests/support/family_writers.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"

namespace karovel::testing {
namespace {

class TypedCoordinatesTest : public ActiveWindowTest, public ::testing::WithParamInterface<char> {
 protected:
  void SetUp() override {
    savedLocale_ = QLocale();
    QLocale::setDefault(GetParam() == ',' ? QLocale(QLocale::German, QLocale::Germany)
                                          : QLocale(QLocale::English, QLocale::UnitedStates));
    ActiveWindowTest::SetUp();
    ASSERT_EQ(form->catalogue.decimalSeparator, GetParam());
    const std::string path = dir_.File("map.ppm");
    WriteFile(path, EncodePnm(PatternImage(1200, 800, 3), 6, 255));
    ASSERT_TRUE(catalogue::AddMap(form->catalogue, form->imageHost, messages, path, "typed", ""));
    form->StringGrid1->SetRow(1);
    form->SelectMap(1);
  }
  void TearDown() override {
    ActiveWindowTest::TearDown();
    QLocale::setDefault(savedLocale_);
  }

  // Typed as the user types it: '.' is the user's decimal separator.
  void Type(const std::string& text) { ActiveWindowTest::Type(Sep(text)); }
  // Clicks into the field and selects all of it, so the keys typed next replace every position.
  void ReplaceIn(QLineEdit* field, const std::string& text) {
    Click(field);
    ASSERT_EQ(QApplication::focusWidget(), field);
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(text);
  }
  std::string Sep(std::string text) const {
    for (char& c : text)
      if (c == '.') c = GetParam();
    return text;
  }
  std::string Shown(const QLineEdit* field) const { return field->displayText().toStdString(); }
  const std::string& R() const { return form->catalogue.grid1.Cell(1, catalogue::ColR); }

  TempDir dir_;
  QLocale savedLocale_;
};

INSTANTIATE_TEST_SUITE_P(Separators, TypedCoordinatesTest, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return std::string(info.param == ',' ? "Comma" : "Point");
                         });

TEST_P(TypedCoordinatesTest, TheDigitsTypedAreTheNumberAndLeavingShowsWhatIsStored) {
  ReplaceIn(form->SCMaskEdit2, "8.4");
  EXPECT_EQ(Shown(form->SCMaskEdit2), Sep("8  .4        G"));
  EXPECT_EQ(Point(0).longitude, 8.4);
  Key(Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), form->SCMaskEdit2);
  EXPECT_EQ(Shown(form->SCMaskEdit2), catalogue::FormatLongitude(8.4, 0, GetParam()).text);
  EXPECT_EQ(Point(0).longitude, 8.4);

  // Minutes: the degrees "5 " and the minutes "7 " as typed; Enter shows them formatted.
  form->SCRadioGroup1->SetItemIndex(catalogue::MinutesFormat);
  ReplaceIn(form->SCMaskEdit1, "5");
  Key(Qt::Key_Right);
  Type("7");
  EXPECT_EQ(Shown(form->SCMaskEdit1), Sep("5  G 7 .       M"));
  EXPECT_EQ(Point(0).latitude, 5 + 7 / 60.0);
  Key(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form->SCMaskEdit1);
  EXPECT_EQ(Shown(form->SCMaskEdit1),
            catalogue::FormatLatitude(5 + 7 / 60.0, catalogue::MinutesFormat, GetParam()).text);
  EXPECT_EQ(Point(0).latitude, 5 + 7 / 60.0);
}

TEST_P(TypedCoordinatesTest, MinutesTypedAsSixtyOrMoreAreRefusedUntilTypedAgain) {
  Point(0) = {0, 0, 50.0, 30.0, true};
  Point(1) = {1000, 500, 49.5, 31.0, true};
  form->SCRadioGroup1->SetItemIndex(catalogue::MinutesFormat);
  ReplaceIn(form->SCMaskEdit1, "5075");
  EXPECT_EQ(Point(0).latitude, 50 + 75 / 60.0);
  Click(form->SCButton1);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(
      messages.messages[0].text,
      catalogue::PointProblemMessage(form->catalogue.Name(0), 0, catalogue::PointProblem::LatitudeSixty));
  EXPECT_EQ(messages.messages[0].caption, "Error");
  EXPECT_EQ(R(), "N");

  ReplaceIn(form->SCMaskEdit1, "5015");
  Click(form->SCButton1);
  EXPECT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(R(), "Y");
}

TEST_P(TypedCoordinatesTest, SixtyMinutesShownByTheProgramAreNotTyped) {
  Point(0) = {0, 0, 50.9999999999, 30.0, true};
  Point(1) = {1000, 500, 49.5, 31.0, true};
  form->SCRadioGroup1->SetItemIndex(catalogue::MinutesFormat);
  form->ShowReferencePoint(0, 0);
  Click(form->SCMaskEdit1);  // entered: from now on what the program shows is read back
  form->SCTabControl1->SetTabIndex(1);
  form->SCTabControl1Change();
  form->SCTabControl1->SetTabIndex(0);
  form->SCTabControl1Change();
  EXPECT_EQ(Shown(form->SCMaskEdit1), Sep("51 G 00.000000 M"));
  EXPECT_FALSE(Point(0).latitudeSixtyTyped);
  form->SCButton1Click();
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(R(), "Y");
}

// With no map selected the panel and the view write nowhere, and the next map starts clean.
TEST_P(TypedCoordinatesTest, WithoutAMapThePanelAndTheViewChangeNoPoint) {
  const std::function<void()> noMap[] = {
      [this] {
        unsavedQuestion.answers.push_back(ui::UnsavedAnswer::Discard);
        form->RemoveAll1Click();
      },                                         // as at start
      [this] { form->RemoveSelected1Click(); },  // the last row: the picture stays decoded
  };
  for (const auto& removeMaps : noMap) {
    removeMaps();
    ASSERT_EQ(form->catalogue.mapCount, 0);
    form->SCCheckbox1->setChecked(true);
    form->SCMaskEdit3->setText("12");
    form->SCMaskEdit1Enter();
    form->SCMaskEdit1->setText(QString::fromStdString(Sep("45.00000000 G")));
    form->SCCombobox2->setCurrentIndex(1);
    form->Image1MouseDown(Qt::LeftButton, 30, 40);
    form->Image1DblClick();
    for (int k = 0; k < catalogue::MaxReferencePoints; ++k) {
      EXPECT_FALSE(Point(k).active) << k;
      EXPECT_EQ(Point(k).pixelX, 0) << k;
      EXPECT_EQ(Point(k).latitude, 0) << k;
    }
    for (const ui::ImageWidget* marker : form->markers) EXPECT_FALSE(marker->isVisible());

    ASSERT_TRUE(
        catalogue::AddMap(form->catalogue, form->imageHost, messages, dir_.File("map.ppm"), "next", ""));
    form->StringGrid1->SetRow(1);
    form->SelectMap(1);
    EXPECT_FALSE(Point(0).active);
  }
}

}  // namespace
}  // namespace karovel::testing
