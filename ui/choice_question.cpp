/*
 * Asks a fixed-choice question with Qt's item input box, or answers it from a script that records
 * each question asked.
 */
#include "ui/choice_question.h"

#include <QInputDialog>
#include <QStringList>

namespace karovel::ui {

std::optional<size_t> QtChoiceQuestion::Ask(const std::string& caption, const std::string& text,
                                            const std::vector<std::string>& choices, size_t offered) {
  QStringList items;
  for (const std::string& choice : choices) items << QString::fromStdString(choice);
  bool ok = false;
  const QString answer =
      QInputDialog::getItem(parent_, QString::fromStdString(caption), QString::fromStdString(text), items,
                            int(offered < choices.size() ? offered : 0), false, &ok);
  if (!ok) return std::nullopt;
  // The box returns text, so its index is looked up; with duplicate choice texts the first match
  // is returned.
  const int index = items.indexOf(answer);
  return index < 0 ? std::nullopt : std::optional<size_t>(size_t(index));
}

std::optional<size_t> ScriptedChoiceQuestion::Ask(const std::string&, const std::string& text,
                                                  const std::vector<std::string>& choices, size_t offered) {
  asked.push_back({text, choices, offered});
  if (answers.empty()) return offered;
  const std::optional<size_t> answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace karovel::ui
