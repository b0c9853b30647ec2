#pragma once
// The one option parser of the karovel-rmp subcommands: options and operands in any order, "--help" or
// "-h" for the usage, "--" ends the options, a value after its option or joined as "--name=value".
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace karovel::tools {

struct OptionSpec {
  std::string name;             // "-o", "--threads", "--split"
  const char* needs = nullptr;  // what its value is ("a value", "a folder"); nullptr: takes no value
};

struct CommandSpec {
  std::string name;   // "build"
  const char* usage;  // the text --help prints
  std::vector<OptionSpec> options;
};

struct ParsedArgs {
  // Every occurrence of each option given, in order; options without a value get "".
  std::map<std::string, std::vector<std::string>> values;
  std::vector<std::string> operands;

  bool Has(const std::string& option) const { return values.count(option) != 0; }
  size_t Count(const std::string& option) const;
  // The last value given, or fallback.
  std::string Last(const std::string& option, const std::string& fallback = "") const;
};

// Parses args into parsed. Returns the exit status when the command ends here: 0 after printing the
// usage for --help, 2 after a usage error on stderr; nullopt when the command goes on. A lone "-" is an
// operand.
std::optional<int> ParseArgs(const CommandSpec& command, const Args& args, ParsedArgs& parsed);

// "karovel-rmp NAME: complaint" and the usage on stderr; returns 2.
int UsageError(const CommandSpec& command, const std::string& complaint);
// The usage alone on stderr; returns 2.
int UsageOnly(const CommandSpec& command);
// A command of a build without GDAL says it is not built: exit status 1.
int NotBuilt(const CommandSpec& command);

// A whole decimal number of at least 0, or nullopt.
std::optional<int> NonNegativeNumber(const std::string& text);

// Three band numbers of at least 1 as "R,G,B" (for example "4,3,2"), or nullopt.
std::optional<std::array<int, 3>> BandNumbers(const std::string& text);

}  // namespace karovel::tools
