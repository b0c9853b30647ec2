// The question before unsaved maps go (closing the window, Exit, Remove All), and the saves that are
// refused for want of a map.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <tuple>

#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/map_list_rules.h"

namespace karovel::testing {
namespace {

namespace fs = std::filesystem;

class UnsavedMapsWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Show();
  }
  void ImportImage(const std::string& name) {
    WriteBmpFile(dir.File(name), 30, 20, 1);
    openDialog.answers.push_back({dir.File(name)});
    form->menu.ImportImages1->trigger();
    FinishJob();
    ASSERT_GE(form->document.catalogue.mapCount, 1);
  }
  TempDir dir;
};

struct Command {
  const char* name;
  std::function<void(WindowDriver&)> run;
  std::function<bool(WindowDriver&)> wentOn;
};

struct Outcome {
  const char* name;
  ui::UnsavedAnswer answer;
  std::optional<std::string> saveTo;  // the save dialog's answer; "" cancels it
  bool wentOn;
};

void PrintTo(const Command& command, std::ostream* os) { *os << command.name; }
void PrintTo(const Outcome& outcome, std::ostream* os) { *os << outcome.name; }

const Command commands[] = {
    {"Close", [](WindowDriver& f) { f.close(); }, [](WindowDriver& f) { return !f.isVisible(); }},
    {"Exit", [](WindowDriver& f) { f.menu.Exit1->trigger(); },
     [](WindowDriver& f) { return !f.isVisible(); }},
    {"RemoveAll", [](WindowDriver& f) { f.menu.RemoveAll1->trigger(); },
     [](WindowDriver& f) { return f.document.catalogue.mapCount == 0; }},
};

const Outcome outcomes[] = {
    {"SaveAllMaps", ui::UnsavedAnswer::SaveAllMaps, "all.gmap", true},
    {"SaveDialogCancelled", ui::UnsavedAnswer::SaveAllMaps, "", false},
    {"SaveFails", ui::UnsavedAnswer::SaveAllMaps, "no such folder/all.gmap", false},
    {"Discard", ui::UnsavedAnswer::Discard, std::nullopt, true},
    {"Cancel", ui::UnsavedAnswer::Cancel, std::nullopt, false},
};

class AskedBeforeMapsGo : public UnsavedMapsWindowTest,
                          public ::testing::WithParamInterface<std::tuple<Command, Outcome>> {};

TEST_P(AskedBeforeMapsGo, AnswerDecides) {
  const auto& [command, outcome] = GetParam();
  ImportImage("a.bmp");
  unsavedQuestion.answers.push_back(outcome.answer);
  if (outcome.saveTo)
    saveDialog.answers.push_back(outcome.saveTo->empty()
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{dir.File(*outcome.saveTo)});
  command.run(*form);
  EXPECT_EQ(unsavedQuestion.asked, 1);
  EXPECT_EQ(saveDialog.opened.size(), outcome.saveTo ? 1u : 0u);
  EXPECT_EQ(command.wentOn(*form), outcome.wentOn);
  const bool saved = outcome.saveTo && outcome.wentOn;
  EXPECT_EQ(fs::exists(dir.File("all.gmap")), saved);
  // Only the failed write has something to say; it says it rather than closing without the maps.
  EXPECT_EQ(messages.messages.size(), std::string(outcome.name) == "SaveFails" ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Commands, AskedBeforeMapsGo,
                         ::testing::Combine(::testing::ValuesIn(commands), ::testing::ValuesIn(outcomes)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// Saved or loaded maps go without a question until something a map file holds changes.
TEST_F(UnsavedMapsWindowTest, NoQuestionAfterSaveOrLoadUntilAPointMoves) {
  ImportImage("a.bmp");
  saveDialog.answers.push_back({dir.File("a.gmap")});
  form->menu.SaveAllMaps1->trigger();
  form->menu.RemoveAll1->trigger();
  EXPECT_EQ(unsavedQuestion.asked, 0);
  ASSERT_EQ(form->document.catalogue.mapCount, 0);

  openDialog.answers.push_back({dir.File("a.gmap")});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  ASSERT_EQ(form->document.catalogue.mapCount, 1);
  form->menu.RemoveAll1->trigger();  // nothing asked, so nothing refused
  EXPECT_EQ(unsavedQuestion.asked, 0);
  ASSERT_EQ(form->document.catalogue.mapCount, 0);

  openDialog.answers.push_back({dir.File("a.gmap")});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  form->mouse.Press(5, 6);  // a stray double click places point 1
  form->mouse.DoubleClick();
  form->close();  // the script's Cancel
  EXPECT_EQ(unsavedQuestion.asked, 1);
  EXPECT_TRUE(form->isVisible());
  // Saving before they go offers the file the maps came from.
  unsavedQuestion.answers.push_back(ui::UnsavedAnswer::SaveAllMaps);
  saveDialog.answers.push_back({});
  form->menu.RemoveAll1->trigger();
  ASSERT_FALSE(saveDialog.opened.empty());
  EXPECT_EQ(saveDialog.opened.back().fileName, dir.File("a.gmap"));
}

// Nothing is written for a row without a map or for no maps; the save dialog does not even open.
TEST_F(UnsavedMapsWindowTest, SavesWithoutAMapAreRefused) {
  form->menu.SaveAllMaps1->trigger();
  ImportImage("a.bmp");
  form->mapList->Widgets().StringGrid1->SetRow(3);
  FinishJob();
  form->menu.RemoveSelected3->trigger();
  EXPECT_TRUE(saveDialog.opened.empty());
  EXPECT_EQ(messages.messages, (std::vector<RecordingMessageSink::Message>{
                                   {ui::NoMapsToSaveMessage, "Error"}, {ui::NoMapInRowMessage(3), "Error"}}));
}

// The window's own box: Escape is Cancel, and each button gives its answer.
TEST(UnsavedQuestionBox, EscapeCancelsAndButtonsAnswer) {
  const auto answerWith = [](const char* button) {
    QTimer::singleShot(0, [button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      if (!button) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QString::fromLatin1(button)) b->click();
    });
    return ui::QtUnsavedQuestion(nullptr).Ask();
  };
  EXPECT_EQ(answerWith(nullptr), ui::UnsavedAnswer::Cancel);
  EXPECT_EQ(answerWith(ui::SaveAllMapsButton), ui::UnsavedAnswer::SaveAllMaps);
  EXPECT_EQ(answerWith(ui::DiscardButton), ui::UnsavedAnswer::Discard);
  EXPECT_EQ(answerWith(ui::CancelButton), ui::UnsavedAnswer::Cancel);
}

}  // namespace
}  // namespace karovel::testing
