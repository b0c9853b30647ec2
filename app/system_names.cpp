/*
 * Supplies the warp question's two callbacks: a search turning typed words into list choices of
 * name and code, and a check that a chosen system can be read.
 */
#include "app/system_names.h"

#include "georef/coordinate_system.h"

namespace karovel::app {

ui::SystemSearch DatabaseSystemSearch() {
  return [](const std::string& typed) {
    std::vector<std::string> found;
    for (const georef::SystemName& s : georef::FindCoordinateSystems(typed))
      found.push_back(ui::FoundChoice(s.name, s.code));
    return found;
  };
}

ui::SystemCheck ReadableSystemCheck(const std::string& mapName, MessageSink& messages) {
  return [mapName, &messages](const std::string& choice) {
    const std::string system = ui::SystemOfChoice(choice);
    std::string error;
    // An empty system passes unread; otherwise an empty WKT means unreadable, and error carries
    // the reason shown.
    if (system.empty() || !georef::CoordinateSystemWkt(system, error).empty()) return true;
    messages.Show("Map \"" + mapName + "\" cannot be warped: " + error, "Error");
    return false;
  };
}

}  // namespace karovel::app
