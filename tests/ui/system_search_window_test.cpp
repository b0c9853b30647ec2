// Warp Selected Map North-Up's question with its real box: the search list of PROJ's names, and a
// system that cannot be read keeping the question open with what was typed.
#include "tests/ui/window_fixture.h"
#ifdef KAROVEL_HAS_GDAL
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"

namespace karovel::testing {
namespace {

using SystemSearchWindowTest = ActiveWindowTest;

// The box that is modal at this moment, or null when there is none or it is no QDialog.
QDialog* Question() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

void ClickOk(QDialog* dialog) {
  QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Imports one 200 by 160 picture and gives it three active points. The question is then answered
// from a timer that runs inside the warp's modal box.
TEST_F(SystemSearchWindowTest, AFoundNameIsTakenAndAnUnreadableOneKeepsTheQuestionOpen) {
  TempDir dir;
  const std::string picture = dir.File("sheet.png");
  WriteFile(picture, EncodePng(PatternImage(200, 160)));
  openDialog.answers.push_back({picture});
  form->menu.ImportImages1->trigger();
  FinishJob();
  ASSERT_EQ(form->document.catalogue.mapCount, 1);
  // Latitude falls 4e-5 degrees per pixel downward and longitude rises 6e-5 per pixel to the
  // right, so pixel (190, 20) gets 48.4992, 11.5114.
  const int pixels[3][2] = {{10, 10}, {190, 20}, {30, 150}};
  for (int k = 0; k < 3; ++k)
    form->document.catalogue.points[0][size_t(k)] = {pixels[k][0], pixels[k][1], 48.5 - 4e-5 * pixels[k][1],
                                                     11.5 + 6e-5 * pixels[k][0], true};

  const std::string unreadable = "EPSG:0", typed = "wgs 84 / utm zone 32n";
  std::string taken;
  int step = 0;
  // The step counter lets only the first call act.
  std::function<void()> answer = [&] {
    QDialog* dialog = Question();
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QComboBox*>(QStringLiteral("SystemChoice"));
    auto* found = dialog->findChild<QListWidget*>(QStringLiteral("SystemMatches"));
    if (step++ == 0) {
      // Ctrl+A selects the field's text so that the typed code replaces it.
      QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field->lineEdit(), QString::fromStdString(unreadable));
      ClickOk(dialog);
      // OK with a system that cannot be read must not close the box.
      ASSERT_EQ(Question(), dialog);  // still open, with what was typed
      EXPECT_EQ(field->currentText().toStdString(), unreadable);
      QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field->lineEdit(), QString::fromStdString(typed));
      // Typing words fills the search list with matching names.
      ASSERT_GT(found->count(), 0);
      // The system the words name exactly comes first.
      QListWidgetItem* first = found->item(0);
      // A click on the first match puts its choice into the field.
      QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, found->visualItemRect(first).center());
      taken = field->currentText().toStdString();
      ClickOk(dialog);
    }
  };
  // The zero-delay timer fires only once the warp's modal loop processes events, so the box exists
  // by then.
  QTimer::singleShot(0, answer);
  form->menu.WarpNorthUp1->trigger();
  FinishJob();
  // The single message is the refusal of the unreadable code, which quotes it.
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].text.find(unreadable), std::string::npos);
  EXPECT_EQ(taken, ui::FoundChoice("WGS 84 / UTM zone 32N", "EPSG:32632"));
  EXPECT_EQ(form->state.lastSystemChoice, taken);
  // The warped picture becomes the map's image, saved beside the original as a TIFF with a
  // -north-up suffix.
  EXPECT_EQ(form->document.catalogue.ImagePath(0), dir.File("sheet-north-up.tif"));
}

}  // namespace
}  // namespace karovel::testing
#endif
