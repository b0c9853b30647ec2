/*
 * Builds the coordinate-system question and reads its answer. SystemChoices puts together the
 * offered list, and UtmChoice and FoundChoice write the forms shown to the user. SystemOfChoice
 * turns a chosen or typed text back into what GDAL reads, using TrailingCode.
 * QtSystemQuestion::Ask runs SystemDialog modally; the dialog searches as the user types and stays
 * open while the check refuses. ScriptedSystemQuestion::Ask plays queued answers instead and
 * records each list it was offered.
 */
#include "ui/system_question.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

namespace karovel::ui {

namespace {

constexpr const char* EpsgPrefix = "EPSG:";

std::string Trimmed(const std::string& text) {
  // Blanks are space, tab, CR and LF; a text of blanks only gives an empty result.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// The code of "... (AUTH:CODE)" at the end of a choice; "" when it ends otherwise.
std::string TrailingCode(const std::string& text) {
  // The last " (" is used, so brackets earlier in a name do not count; rfind is tested first, so
  // an empty text never reaches back().
  const size_t open = text.rfind(" (");
  if (open == std::string::npos || text.back() != ')') return std::string();
  // The length size - open - 3 drops the " (" and the closing ")": "WGS 84 / UTM zone 32N
  // (EPSG:32632)" gives "EPSG:32632".
  const std::string code = text.substr(open + 2, text.size() - open - 3);
  const size_t colon = code.find(':');
  const auto plain = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  };
  // Both sides of the colon must be non-empty and hold only letters, digits, '_' or '.', so other
  // text that ends in ')' is not taken for a code.
  if (colon == std::string::npos || colon == 0 || colon + 1 == code.size() ||
      !std::all_of(code.begin(), code.begin() + long(colon), plain) ||
      !std::all_of(code.begin() + long(colon) + 1, code.end(), plain))
    return std::string();
  return code;
}

// The question's box: the choices, the systems found for what is typed, OK and Cancel. OK with a choice
// the check refuses leaves the box open with what was typed.
class SystemDialog : public QDialog {
 public:
  SystemDialog(QWidget* parent, const std::vector<std::string>& choices, SystemSearch search,
               SystemCheck check)
      : QDialog(parent), search_(std::move(search)), check_(std::move(check)) {
    setObjectName(QStringLiteral("SystemQuestion"));
    setWindowTitle(QString::fromLatin1(SystemQuestionCaption));
    choice = new QComboBox(this);
    choice->setObjectName(QStringLiteral("SystemChoice"));
    // The box is editable so that any code, PROJ string or WKT can be typed; NoInsert keeps typed
    // text out of the list.
    choice->setEditable(true);
    choice->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& c : choices) choice->addItem(QString::fromStdString(c));
    choice->setMinimumContentsLength(36);
    found = new QListWidget(this);
    found->setObjectName(QStringLiteral("SystemMatches"));
    // Without a search function the match list is hidden, and Search returns at once.
    found->setVisible(bool(search_));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromLatin1(SystemQuestionText), this));
    layout->addWidget(choice);
    layout->addWidget(found);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only what the user types is searched, not a found name taken into the field.
    connect(choice->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& typed) { Search(typed); });
    // A click copies the match into the field; activating a match also accepts, through the
    // checked accept below.
    connect(found, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choice->setEditText(item->text()); });
    connect(found, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
      choice->setEditText(item->text());
      accept();
    });
  }

  // OK, Enter and an activated match all pass through the check here; on a refusal the dialog
  // stays open and the focus returns to the text.
  void accept() override {
    if (!check_ || check_(choice->currentText().toStdString())) return QDialog::accept();
    choice->lineEdit()->setFocus();
  }

  QComboBox* choice = nullptr;
  QListWidget* found = nullptr;

 private:
  void Search(const QString& typed) {
    if (!search_) return;
    // Each edit replaces the match list with the results for the whole text typed so far.
    found->clear();
    for (const std::string& name : search_(typed.toStdString())) found->addItem(QString::fromStdString(name));
  }

  SystemSearch search_;
  SystemCheck check_;
};

}  // namespace

std::string UtmChoice(const std::string& utmCode) {
  const std::string prefix = EpsgPrefix;
  // Only "EPSG:" followed by exactly five digits qualifies: "EPSG:32733" gives code 32733, zone
  // 33, and 327 means south, so the result is "UTM zone 33S (EPSG:32733)".
  if (utmCode.size() != prefix.size() + 5 || utmCode.compare(0, prefix.size(), prefix) != 0) return "";
  const std::string digits = utmCode.substr(prefix.size());
  // Checking the digits first keeps std::stoi from throwing.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return "";
  const int code = std::stoi(digits), zone = code % 100;
  if ((code / 100 != 326 && code / 100 != 327) || zone < 1 || zone > 60) return "";
  return "UTM zone " + std::to_string(zone) + (code / 100 == 326 ? "N" : "S") + " (" + utmCode + ")";
}

std::vector<std::string> SystemChoices(const std::string& lastChoice, const std::string& utmCode) {
  std::vector<std::string> choices;
  // The order decides the first choice, which the dialog shows selected. Empty entries are
  // dropped, and duplicates appear once, such as a last choice equal to the UTM choice.
  for (const std::string& choice :
       {Trimmed(lastChoice), std::string(LatitudeLongitudeChoice), UtmChoice(utmCode)})
    if (!choice.empty() && std::find(choices.begin(), choices.end(), choice) == choices.end())
      choices.push_back(choice);
  return choices;
}

std::string FoundChoice(const std::string& name, const std::string& code) { return name + " (" + code + ")"; }

std::string SystemOfChoice(const std::string& choice) {
  const std::string text = Trimmed(choice);
  // The comparison comes after trimming, so surrounding blanks still mean latitude/longitude.
  if (text == LatitudeLongitudeChoice) return std::string();
  const std::string code = TrailingCode(text);
  // A choice with a valid trailing code gives only that code; any other text is passed on as
  // typed, trimmed.
  return code.empty() ? text : code;
}

std::optional<std::string> QtSystemQuestion::Ask(const std::vector<std::string>& choices,
                                                 const SystemCheck& check) {
  SystemDialog dialog(parent_, choices, search, check);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // In an editable combo box, currentText is the field's text, so a typed answer comes back as it
  // was typed.
  return dialog.choice->currentText().toStdString();
}

std::optional<std::string> ScriptedSystemQuestion::Ask(const std::vector<std::string>& choices,
                                                       const SystemCheck& check) {
  // Every call records the list it was offered before any answer is taken.
  offered.push_back(choices);
  // refused is false on the first pass and true on every later one, and a later pass comes only
  // after check has rejected an answer.
  for (bool refused = false;; refused = true) {
    if (answers.empty()) {
      if (refused || choices.empty()) return std::nullopt;
      // An exhausted script stands for pressing Enter on the first choice, and that choice is
      // checked like any other answer.
      answers.push_back(choices.front());
    }
    const std::optional<std::string> answer = answers.front();
    answers.pop_front();
    // A queued nullopt is a cancel and is returned without a check.
    if (!answer || !check || check(*answer)) return answer;
  }
}

}  // namespace karovel::ui
