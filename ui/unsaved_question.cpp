/*
 * Asks the unsaved-maps question, either in a three-button message box or from a queue of scripted
 * answers that also counts each call.
 */
#include "ui/unsaved_question.h"

#include <QMessageBox>
#include <QPushButton>

namespace karovel::ui {

UnsavedAnswer QtUnsavedQuestion::Ask() {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(UnsavedCaption), QString::fromLatin1(UnsavedText),
                  QMessageBox::NoButton, parent_);
  QPushButton* save = box.addButton(QString::fromLatin1(SaveAllMapsButton), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QString::fromLatin1(DiscardButton), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QString::fromLatin1(CancelButton), QMessageBox::RejectRole);
  // Enter presses Save All Maps and Escape presses Cancel.
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == save) return UnsavedAnswer::SaveAllMaps;
  if (box.clickedButton() == discard) return UnsavedAnswer::Discard;
  // Any other outcome, such as closing the box, falls through to Cancel.
  return UnsavedAnswer::Cancel;
}

UnsavedAnswer ScriptedUnsavedQuestion::Ask() {
  // Calls are counted even when the script is exhausted, so tests can check how often the question
  // was asked.
  ++asked;
  if (answers.empty()) return UnsavedAnswer::Cancel;
  const UnsavedAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace karovel::ui
