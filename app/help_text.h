#pragma once
// The Help box's text, whose first line names the user guide, and the About box's, whose credit line
// names it.
#include <string>

namespace karovel::app {

std::string HelpText(const std::string& userGuide);
std::string AboutText(const std::string& userGuide);

}  // namespace karovel::app
