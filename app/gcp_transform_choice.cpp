/*
 * Asks which transform warps a picture placed by GCPs, offering the one kept in the user's
 * settings first, and words the fits shown after an import. The choices follow GcpTransform's
 * order, so the chosen index is both the transform and the index into TransformNames. That name is
 * written back as the next run's default.
 */
#include "app/gcp_transform_choice.h"

#include <cctype>
#include <iterator>

#include "app/user_settings.h"

namespace karovel::app {

namespace {

constexpr const char* TransformKey = "import/transform";
constexpr const char* ImportCaption = "Import Georeferenced Image(s)";
// karovel-rmp georef's --transform names, in GcpTransform's order.
constexpr const char* TransformNames[] = {"auto", "poly1", "poly2", "poly3", "tps"};
// Adding a transform after Tps without giving it a name here fails to compile.
static_assert(std::size(TransformNames) == size_t(georef::GcpTransform::Tps) + 1);

// The choices in GcpTransform's order, as the question lists them.
std::vector<std::string> GcpTransformChoices() {
  std::vector<std::string> choices;
  for (size_t k = 0; k < std::size(TransformNames); ++k) {
    const auto t = georef::GcpTransform(k);
    // Auto gets its own sentence, built from the fit threshold and the spline's minimum GCP count.
    if (t == georef::GcpTransform::Auto) {
      choices.push_back("Automatic: the lowest polynomial order that fits within " +
                        std::to_string(int(georef::GcpFitRmsPixels)) + " px, else a thin-plate spline (" +
                        std::to_string(georef::MinSplineGcps) + " or more GCPs)");
      continue;
    }
    std::string text = georef::GcpTransformText(t);
    // Only the first character is raised to a capital; the unsigned char cast keeps toupper's
    // argument in range.
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    choices.push_back(text);
  }
  return choices;
}

// The transform kept in the user's settings; Auto when none is, or what is kept cannot be read.
georef::GcpTransform ReadUserGcpTransform() {
  return georef::GcpTransformNamed(ReadUserSetting(TransformKey)).value_or(georef::GcpTransform::Auto);
}

}  // namespace

std::optional<georef::GcpTransform> AskGcpTransform(ui::ChoiceQuestion& question, const std::string& fileName,
                                                    int gcpCount) {
  const std::string text = fileName + " is placed by " + std::to_string(gcpCount) +
                           " ground control points (GCPs). Warp it north-up by:";
  const std::optional<size_t> answer =
      question.Ask(ImportCaption, text, GcpTransformChoices(), size_t(ReadUserGcpTransform()));
  // An index past the names counts as a cancel: nothing is kept in the settings and nothing is
  // cast to a transform.
  if (!answer || *answer >= std::size(TransformNames)) return std::nullopt;
  WriteUserSetting(TransformKey, TransformNames[*answer]);
  return georef::GcpTransform(*answer);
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
