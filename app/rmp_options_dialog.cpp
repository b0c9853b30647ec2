/*
 * Keeps the RMP build choices in the user's QSettings, converts them to and from
 * rmp::BuildOptions, and offers them in a modal dialog. ReadUserRmpChoices checks each stored
 * value (number range, colour text, information text) and falls back to the defaults of a
 * default-constructed BuildOptions, while WriteUserRmpChoices stores every field and reports a
 * failed save. AskRmpChoices builds a form whose layer plan PlanText redraws whenever the join box
 * or the overview count changes. The edited choices are returned only after OK.
 */
#include "app/rmp_options_dialog.h"

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QSpinBox>

#include "app/user_settings.h"
#include "rmp/build_choices.h"
#include "rmp/fill_colour.h"
#include "rmp/overview.h"

namespace karovel::app {

namespace {

using rmp::BuildChoice;

QString Text(const std::string& text) { return QString::fromStdString(text); }
// Reading and writing both go through rmp::SettingOf, so a choice is always read back under the
// key it was stored with.
QString Key(const BuildChoice& choice) { return Text(rmp::SettingOf(choice)); }

// The whole number kept for choice when it lies in its range, else fallback.
int NumberIn(const QSettings& settings, const BuildChoice& choice, int fallback) {
  bool ok = false;
  // toInt leaves ok false for a missing or non-numeric value; with a range of 1 to 100, a stored
  // 0, 101 or "abc" all return fallback.
  const int value = settings.value(Key(choice)).toInt(&ok);
  return ok && value >= choice.first && value <= choice.last ? value : fallback;
}

QSpinBox* NumberBox(QDialog& dialog, const char* name, const BuildChoice& choice, int value) {
  auto* box = new QSpinBox(&dialog);
  box->setObjectName(QString::fromLatin1(name));
  // The range is set before the value because setValue clamps to the current range: against
  // QSpinBox's initial 0 to 99, a quality of 100 would become 99.
  box->setRange(choice.first, choice.last);
  box->setValue(value);
  return box;
}

// An editable choice of "black", "white" or a typed "#rrggbb", and a button that picks the colour.
QComboBox* FillBox(QDialog& dialog, QFormLayout& form, const rmp::Rgb& fill) {
  auto* box = new QComboBox(&dialog);
  box->setObjectName(QStringLiteral("FillColour"));
  box->setEditable(true);
  // NoInsert keeps the list to black and white: pressing Enter on a typed colour does not add it
  // as an item.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItems({QStringLiteral("black"), QStringLiteral("white")});
  // A partly typed "#1a2" is an intermediate state, which the validator lets stay in the edit;
  // this is why AskRmpChoices disables OK until FillColour accepts the text.
  box->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("black|white|#[0-9A-Fa-f]{6}")), box));
  box->setEditText(QString::fromStdString(rmp::FillText(fill)));
  auto* pick = new QPushButton(QStringLiteral("C&hoose..."), &dialog);
  QObject::connect(pick, &QPushButton::clicked, box, [box, &dialog] {
    const std::optional<rmp::Rgb> now = rmp::FillColour(box->currentText().toStdString());
    // Text that is not yet a whole colour starts the picker at black.
    const QColor start = now ? QColor((*now)[0], (*now)[1], (*now)[2]) : QColor(Qt::black);
    const QColor picked = QColorDialog::getColor(start, &dialog);
    // QColorDialog returns an invalid colour on Cancel, so the typed text is kept.
    if (picked.isValid())
      box->setEditText(QString::fromStdString(
          rmp::FillText({uint8_t(picked.red()), uint8_t(picked.green()), uint8_t(picked.blue())})));
  });
  auto* row = new QHBoxLayout;
  row->addWidget(box, 1);
  row->addWidget(pick);
  // The label of a row that is a layout gets no buddy of its own: without one it would show the "&".
  auto* label = new QLabel(QString::fromLatin1(rmp::FillChoice.label), &dialog);
  // The buddy makes the label's & shortcut move the focus to the combo box.
  label->setBuddy(box);
  form.addRow(label, row);
  return box;
}

// A line of printable ASCII (a line break would cut the information member's lines).
QLineEdit* InfoBox(QDialog& dialog, const char* name, const std::string& value) {
  auto* box = new QLineEdit(Text(value), &dialog);
  box->setObjectName(QString::fromLatin1(name));
  // The pattern accepts only characters from space through tilde, so a typed tab, line break or
  // non-ASCII letter is refused.
  box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[ -~]*")), box));
  return box;
}

std::string SettingText(const QSettings& settings, const BuildChoice& choice) {
  const std::string text = settings.value(Key(choice)).toString().toStdString();
  // Each stored text is checked alone, in the provider slot with the other two empty; text
  // InfoProblem objects to reads as empty, which writes none.
  return rmp::InfoProblem({text, "", ""}).empty() ? text : std::string();
}

}  // namespace

// Only these five fields are copied; ChoicesOf({}) yields the build's defaults, and ApplyChoices
// leaves splitMap, openRows and plan as they were.
RmpChoices ChoicesOf(const rmp::BuildOptions& options) {
  return {options.join, options.overviews, options.fill, options.quality, options.info};
}

void ApplyChoices(const RmpChoices& choices, rmp::BuildOptions& options) {
  options.join = choices.join;
  options.overviews = choices.overviews;
  options.fill = choices.fill;
  options.quality = choices.quality;
  options.info = choices.info;
}

RmpChoices ReadUserRmpChoices() {
  const QSettings settings(QString::fromLatin1(SettingsOwner), QString::fromLatin1(SettingsName));
  const RmpChoices defaults = ChoicesOf({});
  RmpChoices choices;
  // A missing join value reads as the default through value's second argument; a stored value is
  // converted with toBool.
  choices.join = settings.value(Key(rmp::JoinChoice), defaults.join).toBool();
  choices.overviews = NumberIn(settings, rmp::OverviewsChoice, defaults.overviews);
  const QString fill = settings.value(Key(rmp::FillChoice)).toString();
  // A missing or malformed fill fails FillColour and reads as the default fill.
  choices.fill = rmp::FillColour(fill.toStdString()).value_or(defaults.fill);
  choices.quality = NumberIn(settings, rmp::QualityChoice, defaults.quality);
  choices.info = {SettingText(settings, rmp::ProviderChoice), SettingText(settings, rmp::ProductChoice),
                  SettingText(settings, rmp::CopyrightChoice)};
  return choices;
}

std::string WriteUserRmpChoices(const RmpChoices& choices) {
  QSettings settings(QString::fromLatin1(SettingsOwner), QString::fromLatin1(SettingsName));
  settings.setValue(Key(rmp::JoinChoice), choices.join);
  settings.setValue(Key(rmp::OverviewsChoice), choices.overviews);
  // The fill is stored as FillText, the same text FillColour parses when it is read back.
  settings.setValue(Key(rmp::FillChoice), Text(rmp::FillText(choices.fill)));
  settings.setValue(Key(rmp::QualityChoice), choices.quality);
  settings.setValue(Key(rmp::ProviderChoice), Text(choices.info.provider));
  settings.setValue(Key(rmp::ProductChoice), Text(choices.info.product));
  settings.setValue(Key(rmp::CopyrightChoice), Text(choices.info.copyright));
  // sync writes the values out now so that status reports whether the save worked; on failure the
  // choices still stand in memory.
  settings.sync();
  if (settings.status() == QSettings::NoError) return {};
  return "The RMP options could not be saved in " + settings.fileName().toStdString() +
         "; they apply until the program ends.";
}

std::string PlanText(const catalogue::MapCatalogue& maps, const RmpChoices& choices) {
  // The cases are tried in order: no maps, then any uncalibrated row (FirstUncalibratedRow returns
  // 0 when there is none), then the plan itself.
  if (maps.mapCount == 0) return "No maps yet: the RMP file's layers are shown here once maps are added.";
  if (catalogue::FirstUncalibratedRow(maps) != 0) return catalogue::AllMapsCalibratedMessage;
  rmp::BuildOptions options;
  ApplyChoices(choices, options);
  // Every map that needs splitting is planned as split, as if the user had agreed to each
  // question.
  options.splitMap = [](const std::string&) { return true; };  // Create RMP asks; shown as split here
  // Refusals are recorded rather than shown in a box, so each appears in the text as "caption:
  // text".
  RecordingMessageSink refusals;
  rmp::LayerPlan plan;
  const bool planned = rmp::PlanBuild(maps, options, refusals, plan);
  std::string text;
  for (const rmp::PlannedLayer& layer : plan.layers) text += rmp::LayerLine(layer) + "\n";
  for (const RecordingMessageSink::Message& m : refusals.messages) text += m.caption + ": " + m.text + "\n";
  if (planned)
    for (const std::string& warning : rmp::PlanWarnings(plan)) text += "Warning: " + warning + "\n";
  return text;
}

std::optional<RmpChoices> AskRmpChoices(QWidget* parent, const RmpChoices& current,
                                        const catalogue::MapCatalogue& maps) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("RmpOptions"));
  dialog.setWindowTitle(QStringLiteral("RMP Options"));
  auto* form = new QFormLayout(&dialog);
  auto* join = new QCheckBox(QString::fromLatin1(rmp::JoinChoice.label), &dialog);
  join->setObjectName(QStringLiteral("JoinMaps"));
  join->setChecked(current.join);
  form->addRow(join);
  QSpinBox* overviews = NumberBox(dialog, "Overviews", rmp::OverviewsChoice, current.overviews);
  form->addRow(QString::fromLatin1(rmp::OverviewsChoice.label), overviews);
  QComboBox* fill = FillBox(dialog, *form, current.fill);
  QSpinBox* quality = NumberBox(dialog, "Quality", rmp::QualityChoice, current.quality);
  form->addRow(QString::fromLatin1(rmp::QualityChoice.label), quality);
  // The lambda captures by reference, so form must already exist; each row's label comes from its
  // choice.
  const auto infoRow = [&](const char* name, const BuildChoice& choice, const std::string& value) {
    QLineEdit* box = InfoBox(dialog, name, value);
    form->addRow(QString::fromLatin1(choice.label), box);
    return box;
  };
  QLineEdit* provider = infoRow("Provider", rmp::ProviderChoice, current.info.provider);
  QLineEdit* product = infoRow("Product", rmp::ProductChoice, current.info.product);
  QLineEdit* copyright = infoRow("Copyright", rmp::CopyrightChoice, current.info.copyright);
  auto* plan = new QPlainTextEdit(&dialog);
  plan->setObjectName(QStringLiteral("LayerPlan"));
  plan->setReadOnly(true);
  plan->setLineWrapMode(QPlainTextEdit::NoWrap);
  form->addRow(QStringLiteral("Layers the RMP file will hold:"), plan);
  // Only join and the overview count come from the widgets; fill, quality and information keep
  // current's values, so editing them does not redraw the plan.
  const auto replan = [&] {
    RmpChoices shown = current;
    shown.join = join->isChecked();
    shown.overviews = overviews->value();
    plan->setPlainText(Text(PlanText(maps, shown)));
  };
  // Called once so the plan is shown before anything changes.
  replan();
  // The lambdas hold references to this function's locals; their connections end when the dialog's
  // children are destroyed at return.
  QObject::connect(join, &QCheckBox::toggled, plan, replan);
  // qOverload picks the int overload of valueChanged.
  QObject::connect(overviews, qOverload<int>(&QSpinBox::valueChanged), plan, replan);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // OK only while the fill is a whole colour.
  QObject::connect(fill, &QComboBox::editTextChanged, buttons, [buttons](const QString& text) {
    buttons->button(QDialogButtonBox::Ok)->setEnabled(rmp::FillColour(text.toStdString()).has_value());
  });
  form->addRow(buttons);
  // Cancel and closing the window both return nothing, leaving the caller's choices unchanged.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const std::optional<rmp::Rgb> colour = rmp::FillColour(fill->currentText().toStdString());
  const rmp::ProductInfo info{provider->text().toStdString(), product->text().toStdString(),
                              copyright->text().toStdString()};
  // If the fill text cannot be parsed after all, current.fill is kept.
  return RmpChoices{join->isChecked(), overviews->value(), colour.value_or(current.fill), quality->value(),
                    info};
}

}  // namespace karovel::app
