#pragma once
// RMP Options: how Create RMP builds (joined maps, overview layers, fill colour, JPEG quality, the map's
// information for the receiver), chosen in a dialog that shows the layers the build will write, and kept
// in the user's settings between runs.
#include <optional>
#include <string>

#include "rmp/build_rmp.h"

class QWidget;

namespace karovel::app {

struct RmpChoices {
  bool join = false;
  int overviews = 0;  // 0 to rmp::MaxOverviews
  rmp::Rgb fill{};
  int quality = rmp::DefaultJpegQuality;  // 1 to 100
  rmp::ProductInfo info;                  // provider, product, copyright; empty: none written
};

// The choices a build with these options makes, and the other way round.
RmpChoices ChoicesOf(const rmp::BuildOptions& options);
void ApplyChoices(const RmpChoices& choices, rmp::BuildOptions& options);

// The choices kept in the user's settings; a value missing or out of its range reads as the build's
// default.
RmpChoices ReadUserRmpChoices();
// Empty when kept, else the "Warning" that names the settings file.
std::string WriteUserRmpChoices(const RmpChoices& choices);

// The layers Create RMP would write of maps with these choices, one line each, then the warnings they are
// worth; or why there is nothing to plan yet.
std::string PlanText(const catalogue::MapCatalogue& maps, const RmpChoices& choices);

// The modal dialog, offering current and showing the plan of maps as the choices change; the choices
// taken with OK, nothing after Cancel.
std::optional<RmpChoices> AskRmpChoices(QWidget* parent, const RmpChoices& current,
                                        const catalogue::MapCatalogue& maps);

}  // namespace karovel::app
