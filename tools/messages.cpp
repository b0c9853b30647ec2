/*
 * Adapts the core's message reporting to a terminal: commands show their messages through
 * StderrMessageSink, call OutputAllowed before writing anything, and hand RefuseGeoreferencedOzi's
 * callback to map loading so that .map files needing the georeferenced import are reported as
 * errors rather than placed.
 */
#include <iostream>

#include "mapfiles/ozi_import.h"
#include "tools/commands.h"
#include "tools/options.h"

namespace karovel::tools {

void StderrMessageSink::Show(const std::string& text, const std::string& caption) {
  std::cerr << caption << ": " << text << "\n";
  // A warning reports work that was done all the same: it does not make the command fail.
  if (caption != "Warning") shown = true;
}

bool OutputAllowed(const RunFiles& files, MessageSink& messages) {
  const std::optional<std::string> problem = OutputProblem(files);
  if (problem) messages.Show(*problem, "Error");
  return !problem;
}

mapfiles::GeoreferencedOziFn RefuseGeoreferencedOzi(MessageSink& messages) {
  // The callback keeps a reference to messages, so the sink must outlive every call of it.
  return [&messages](const std::string& fileName, const std::string& cause) {
    messages.Show(
        mapfiles::NeedsGeoreferencedImportMessage(fileName, cause, "import it with karovel-rmp georef"),
        "Error");
  };
}

int NotBuilt(const CommandSpec& command) {
  std::cerr << "karovel-rmp: the " << command.name << " command is not built (this build has no GDAL)\n";
  return 1;
}

}  // namespace karovel::tools
