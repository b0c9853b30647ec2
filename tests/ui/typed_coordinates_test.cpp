// Coordinates typed into the point panel with real key and mouse events, and the panel without a map.
#include <QLocale>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>

#include "catalogue/calibration.h"
#include "catalogue/coordinate_format.h"
#include "catalogue/typed_coordinate.h"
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
    ASSERT_EQ(form->document.catalogue.decimalSeparator, GetParam());
    const std::string path = dir_.File("map.ppm");
    WriteFile(path, EncodePnm(PatternImage(1200, 800, 3), 6, 255));
    ASSERT_TRUE(
        catalogue::AddMap(form->document.catalogue, form->document.imageHost, messages, path, "typed", ""));
    form->mapList->Widgets().StringGrid1->SetRow(1);
    FinishJob();
    form->document.Select(1);
    FinishJob();
  }
  void TearDown() override {
    ActiveWindowTest::TearDown();
    QLocale::setDefault(savedLocale_);
  }

  // Clicks into the field, types and leaves it with Tab, as the user does.
  void TypeInto(QLineEdit* field, const std::string& text) {
    Click(field);
    ASSERT_EQ(QApplication::focusWidget(), field);
    Type(text);
    Key(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), field);
  }
  std::string Sep(std::string text) const {
    for (char& c : text)
      if (c == '.') c = GetParam();
    return text;
  }
  std::string Shown(const QLineEdit* field) const { return field->displayText().toStdString(); }
  const std::string& R() const { return form->document.catalogue.grid1.Cell(1, catalogue::ColR); }

  TempDir dir_;
  QLocale savedLocale_;
};

INSTANTIATE_TEST_SUITE_P(Separators, TypedCoordinatesTest, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return std::string(info.param == ',' ? "Comma" : "Point");
                         });

// The click selects the shown text, so typing replaces it; leaving reads it and shows what is stored.
TEST_P(TypedCoordinatesTest, WhatIsTypedIsStoredWhenTheFieldIsLeft) {
  struct Typing {
    int format;
    bool longitude;
    std::string typed;  // '.' stands for the user's separator
    double stored;
  };
  const Typing typings[] = {
      {catalogue::DegreesFormat, true, "8,4", 8.4},           // a comma in either locale
      {catalogue::DegreesFormat, false, "47.5", 47.5},        // the user's separator
      {catalogue::DegreesFormat, false, "S 33.25", -33.25},   // a hemisphere letter before
      {catalogue::MinutesFormat, true, "-8 30", -8.5},        // a sign, minutes without marks
      {catalogue::SecondsFormat, false, "47 30 36N", 47.51},  // a letter after, over the box's S
  };
  for (const Typing& t : typings) {
    form->points->Widgets().SCRadioGroup1->SetItemIndex(t.format);
    QLineEdit* field =
        t.longitude ? form->points->Widgets().SCMaskEdit2 : form->points->Widgets().SCMaskEdit1;
    TypeInto(field, Sep(t.typed));
    const double stored = t.longitude ? Point(0).longitude : Point(0).latitude;
    EXPECT_NEAR(stored, t.stored, 1e-9) << t.typed;
    const auto shown = t.longitude ? catalogue::FormatLongitude(stored, t.format, GetParam())
                                   : catalogue::FormatLatitude(stored, t.format, GetParam());
    EXPECT_EQ(field->text().toStdString(), shown.text) << t.typed;
  }
  EXPECT_TRUE(messages.messages.empty());
}

// Minutes of 60 cannot be read: the message quotes the text and names the field, the value stays.
TEST_P(TypedCoordinatesTest, TextThatCannotBeReadIsRefusedAndTheValueStays) {
  Point(0).latitude = 50.5;
  form->points->Widgets().SCRadioGroup1->SetItemIndex(catalogue::MinutesFormat);
  const std::string typed = Sep("50 75");
  TypeInto(form->points->Widgets().SCMaskEdit1, typed);
  ASSERT_EQ(messages.messages.size(), 1u);
  const std::string refusal = catalogue::ReadLatitude(typed, 0).refusal;
  EXPECT_EQ(messages.messages[0].text, catalogue::TypedCoordinateMessage(false, typed, refusal));
  EXPECT_EQ(messages.messages[0].caption, "Error");
  EXPECT_EQ(Point(0).latitude, 50.5);
  EXPECT_EQ(Shown(form->points->Widgets().SCMaskEdit1),
            catalogue::FormatLatitude(50.5, catalogue::MinutesFormat, GetParam()).text);
}

// The widest text of each format fits its field.
TEST_P(TypedCoordinatesTest, TheFieldsAreWideEnoughForTheirText) {
  for (int format : {catalogue::DegreesFormat, catalogue::MinutesFormat, catalogue::SecondsFormat}) {
    for (QLineEdit* field : {form->points->Widgets().SCMaskEdit1, form->points->Widgets().SCMaskEdit2}) {
      const bool longitude = field == form->points->Widgets().SCMaskEdit2;
      const std::string text = longitude ? catalogue::FormatLongitude(-178.8888888, format, GetParam()).text
                                         : catalogue::FormatLatitude(-88.8888888, format, GetParam()).text;
      const int room =
          field->contentsRect().width() - field->textMargins().left() - field->textMargins().right();
      EXPECT_LE(field->fontMetrics().horizontalAdvance(QString::fromStdString(text)) + 4, room) << text;
    }
  }
}

TEST_P(TypedCoordinatesTest, SixtyMinutesShownByTheProgramAreNotTyped) {
  Point(0) = {0, 0, 50.9999999999, 30.0, true};
  Point(1) = {1000, 500, 49.5, 31.0, true};
  form->points->Widgets().SCRadioGroup1->SetItemIndex(catalogue::MinutesFormat);
  form->points->ShowPoint(0, 0);
  Click(form->points->Widgets().SCMaskEdit1);  // entered: from now on what the program shows is read back
  form->points->Widgets().SCTabControl1->SetTabIndex(1);
  emit form->points->Widgets().SCTabControl1->Change();
  form->points->Widgets().SCTabControl1->SetTabIndex(0);
  emit form->points->Widgets().SCTabControl1->Change();
  EXPECT_EQ(Shown(form->points->Widgets().SCMaskEdit1), Sep("51 G 00.000000 M"));
  EXPECT_FALSE(Point(0).latitudeSixtyTyped);
  form->points->Widgets().SCButton1->click();
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(R(), "Y");
}

// With no map selected the panel and the view write nowhere, and the next map starts clean.
TEST_P(TypedCoordinatesTest, WithoutAMapThePanelAndTheViewChangeNoPoint) {
  const std::function<void()> noMap[] = {
      [this] {
        unsavedQuestion.answers.push_back(ui::UnsavedAnswer::Discard);
        form->menu.RemoveAll1->trigger();
      },                                                  // as at start
      [this] { form->menu.RemoveSelected1->trigger(); },  // the last row: the picture stays decoded
  };
  for (const auto& removeMaps : noMap) {
    removeMaps();
    ASSERT_EQ(form->document.catalogue.mapCount, 0);
    form->points->Widgets().SCCheckbox1->setChecked(true);
    form->points->Widgets().SCMaskEdit3->setText("12");
    FocusInto(form->points->Widgets().SCMaskEdit1);
    form->points->Widgets().SCMaskEdit1->setText(QString::fromStdString(Sep("45.00000000 G")));
    form->points->Widgets().SCCombobox2->setCurrentIndex(1);
    form->mouse.Press(30, 40);
    FinishJob();
    form->mouse.DoubleClick();
    for (int k = 0; k < catalogue::MaxReferencePoints; ++k) {
      EXPECT_FALSE(Point(k).active) << k;
      EXPECT_EQ(Point(k).pixelX, 0) << k;
      EXPECT_EQ(Point(k).latitude, 0) << k;
    }
    for (const ui::ImageWidget* marker : form->View().markers) EXPECT_FALSE(marker->isVisible());

    ASSERT_TRUE(catalogue::AddMap(form->document.catalogue, form->document.imageHost, messages,
                                  dir_.File("map.ppm"), "next", ""));
    form->mapList->Widgets().StringGrid1->SetRow(1);
    FinishJob();
    form->document.Select(1);
    FinishJob();
    EXPECT_FALSE(Point(0).active);
  }
}

}  // namespace
}  // namespace karovel::testing
