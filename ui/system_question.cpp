#include "ui/system_question.h"

#include <QInputDialog>
#include <QStringList>
#include <algorithm>

namespace karovel::ui {

namespace {

constexpr const char* EpsgPrefix = "EPSG:";

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

}  // namespace

std::string UtmChoice(const std::string& utmCode) {
  const std::string prefix = EpsgPrefix;
  if (utmCode.size() != prefix.size() + 5 || utmCode.compare(0, prefix.size(), prefix) != 0) return "";
  const std::string digits = utmCode.substr(prefix.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return "";
  const int code = std::stoi(digits), zone = code % 100;
  if ((code / 100 != 326 && code / 100 != 327) || zone < 1 || zone > 60) return "";
  return "UTM zone " + std::to_string(zone) + (code / 100 == 326 ? "N" : "S") + " (" + utmCode + ")";
}

std::vector<std::string> SystemChoices(const std::string& lastChoice, const std::string& utmCode) {
  std::vector<std::string> choices;
  for (const std::string& choice :
       {Trimmed(lastChoice), std::string(LatitudeLongitudeChoice), UtmChoice(utmCode)})
    if (!choice.empty() && std::find(choices.begin(), choices.end(), choice) == choices.end())
      choices.push_back(choice);
  return choices;
}

std::string SystemOfChoice(const std::string& choice) {
  const std::string text = Trimmed(choice);
  if (text == LatitudeLongitudeChoice) return std::string();
  const size_t open = text.rfind(" (");
  if (open != std::string::npos && text.back() == ')' &&
      UtmChoice(text.substr(open + 2, text.size() - open - 3)) == text)
    return text.substr(open + 2, text.size() - open - 3);
  return text;
}

std::optional<std::string> QtSystemQuestion::Ask(const std::vector<std::string>& choices) {
  QStringList items;
  for (const std::string& choice : choices) items << QString::fromStdString(choice);
  bool ok = false;
  const QString answer = QInputDialog::getItem(parent_, QString::fromLatin1(SystemQuestionCaption),
                                               QString::fromLatin1(SystemQuestionText), items, 0, true, &ok);
  if (!ok) return std::nullopt;
  return answer.toStdString();
}

std::optional<std::string> ScriptedSystemQuestion::Ask(const std::vector<std::string>& choices) {
  offered.push_back(choices);
  if (answers.empty()) return choices.empty() ? std::optional<std::string>() : choices.front();
  std::optional<std::string> answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace karovel::ui
