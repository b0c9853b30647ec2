#pragma once
// The window's side of a picture placed by ground control points: which transform warps it (asked per
// picture, the last answer kept between runs), and the fits said when the import ends.
#include <optional>
#include <string>
#include <vector>

#include "base/message_sink.h"
#include "georef/gcp_fit.h"
#include "ui/choice_question.h"

namespace karovel::app {

// Asks how the picture fileName, placed by gcpCount GCPs, is warped, offering the last answer first; the
// answer is kept between runs. Nothing when the user cancelled.
std::optional<georef::GcpTransform> AskGcpTransform(ui::ChoiceQuestion& question, const std::string& fileName,
                                                    int gcpCount);

// The line said of a map placed by fit, as karovel-rmp georef prints it; "" when the import's own
// warning says it already (its RMS is over GcpFitRmsPixels).
std::string GcpFitLine(const std::string& mapName, const georef::GcpFit& fit);

// The box that says the fits of an import's GCP pictures, one line each; nothing shown without any.
void ShowGcpFits(const std::vector<std::string>& lines, MessageSink& messages);

}  // namespace karovel::app
