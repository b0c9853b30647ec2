/*
 * Builds the band question's text and its first offer, and answers it either with a modal Qt box
 * or from a script. OfferedBands keeps the previous choice only while every band in it lies in
 * 1..bandCount, and Ask starts from that offer. The scripted variant records each question and
 * replays queued answers, where a queued nothing stands for a cancel.
 */
#include "ui/band_question.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>

namespace karovel::ui {

std::string BandQuestionText(const std::string& fileName, int bandCount) {
  return fileName + " has " + std::to_string(bandCount) + " bands: which become red, green and blue?";
}

Bands OfferedBands(const Bands& last, int bandCount) {
  // Example: last {2, 5, 6} with bandCount 4 has bands 5 and 6 above 4, so the offer falls back to
  // 1, 2, 3; with bandCount 6 it stays {2, 5, 6}.
  const bool fits =
      std::all_of(last.begin(), last.end(), [bandCount](int b) { return b >= 1 && b <= bandCount; });
  return fits ? last : FirstBands;
}

std::optional<Bands> QtBandQuestion::Ask(const std::string& fileName, int bandCount, const Bands& offered) {
  QDialog dialog(parent_);
  dialog.setObjectName(QStringLiteral("BandQuestion"));
  dialog.setWindowTitle(QString::fromLatin1(BandQuestionCaption));
  auto* form = new QFormLayout(&dialog);
  form->addRow(new QLabel(QString::fromStdString(BandQuestionText(fileName, bandCount)), &dialog));
  const char* colours[3] = {"Red:", "Green:", "Blue:"};
  std::array<QSpinBox*, 3> boxes{};
  for (size_t c = 0; c < 3; ++c) {
    boxes[c] = new QSpinBox(&dialog);
    // The range keeps each answer within 1..bandCount, and QSpinBox clamps an offered value that
    // lies outside it.
    boxes[c]->setRange(1, bandCount);
    boxes[c]->setValue(offered[c]);
    form->addRow(QString::fromLatin1(colours[c]), boxes[c]);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  // Focus and selection on the red box let typing replace its number at once, while Enter accepts
  // the offer as it stands.
  boxes[0]->setFocus();
  boxes[0]->selectAll();
  // Cancel, Escape or closing the box all give nothing.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return Bands{boxes[0]->value(), boxes[1]->value(), boxes[2]->value()};
}

std::optional<Bands> ScriptedBandQuestion::Ask(const std::string& fileName, int bandCount,
                                               const Bands& offered) {
  asked.push_back({fileName, bandCount, offered});
  if (answers.empty()) return offered;
  std::optional<Bands> answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace karovel::ui
