#include "app/gcp_transform_choice.h"

#include <iterator>

#include "app/user_settings.h"

namespace karovel::app {

namespace {

constexpr const char* TransformKey = "import/transform";
constexpr const char* ImportCaption = "Import Georeferenced Image(s)";
// karovel-rmp georef's --transform names, in GcpTransform's order.
constexpr const char* TransformNames[] = {"auto", "poly1", "poly2", "poly3", "tps"};

}  // namespace

std::vector<std::string> GcpTransformChoices() {
  std::vector<std::string> choices;
  for (const char* name : TransformNames) {
    const georef::GcpTransform t = *georef::GcpTransformNamed(name);
    if (t == georef::GcpTransform::Auto) {
      choices.push_back("Automatic: the lowest polynomial order that fits within " +
                        std::to_string(int(georef::GcpFitRmsPixels)) + " px, else a thin-plate spline (" +
                        std::to_string(georef::MinSplineGcps) + " or more GCPs)");
      continue;
    }
    std::string text = georef::GcpTransformText(t);
    text[0] = char(text[0] - 'a' + 'A');
    choices.push_back(text);
  }
  return choices;
}

georef::GcpTransform ReadUserGcpTransform() {
  return georef::GcpTransformNamed(ReadUserSetting(TransformKey)).value_or(georef::GcpTransform::Auto);
}

std::optional<georef::GcpTransform> AskGcpTransform(ui::ChoiceQuestion& question, const std::string& fileName,
                                                    int gcpCount) {
  const georef::GcpTransform last = ReadUserGcpTransform();
  const std::string text = fileName + " is placed by " + std::to_string(gcpCount) +
                           " ground control points (GCPs). Warp it north-up by:";
  size_t offered = 0;
  while (offered + 1 < std::size(TransformNames) &&
         georef::GcpTransformNamed(TransformNames[offered]) != last)
    ++offered;
  const std::optional<size_t> answer = question.Ask(ImportCaption, text, GcpTransformChoices(), offered);
  if (!answer || *answer >= std::size(TransformNames)) return std::nullopt;
  WriteUserSetting(TransformKey, TransformNames[*answer]);
  return georef::GcpTransformNamed(TransformNames[*answer]);
}

std::string GcpFitLine(const std::string& mapName, const georef::GcpFit& fit) {
  if (fit.residuals.rmsPixels > georef::GcpFitRmsPixels) return std::string();
  return mapName + ": " + georef::GcpFitSummary(fit);
}

void ShowGcpFits(const std::vector<std::string>& lines, MessageSink& messages) {
  if (lines.empty()) return;
  std::string text = "The GCPs place the maps by:";
  for (const std::string& line : lines) text += "\n" + line;
  messages.Show(text, ImportCaption);
}

}  // namespace karovel::app
