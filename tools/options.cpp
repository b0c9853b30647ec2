/*
 * Implements the parser shared by the subcommands and checks on option values: ParseArgs fills a
 * ParsedArgs from the CommandSpec's option table, after which a command reads options through Has,
 * Count and Last and checks numbers with NonNegativeNumber or BandNumbers; usage failures end with
 * exit status 2 through UsageError or UsageOnly.
 */
#include "tools/options.h"

#include <iostream>
#include <stdexcept>

namespace karovel::tools {

size_t ParsedArgs::Count(const std::string& option) const {
  const auto found = values.find(option);
  return found == values.end() ? 0 : found->second.size();
}

std::string ParsedArgs::Last(const std::string& option, const std::string& fallback) const {
  const auto found = values.find(option);
  // ParseArgs adds a value with every list it creates, so a list found here after parsing is not
  // empty.
  return found == values.end() ? fallback : found->second.back();
}

int UsageError(const CommandSpec& command, const std::string& complaint) {
  std::cerr << "karovel-rmp " << command.name << ": " << complaint << "\n" << command.usage;
  return 2;
}

int UsageOnly(const CommandSpec& command) {
  std::cerr << command.usage;
  return 2;
}

namespace {

const OptionSpec* FindOption(const CommandSpec& command, const std::string& name) {
  for (const OptionSpec& option : command.options)
    if (option.name == name) return &option;
  return nullptr;
}

}  // namespace

std::optional<int> ParseArgs(const CommandSpec& command, const Args& args, ParsedArgs& parsed) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Arguments shorter than two characters or not starting with '-' are operands, so "-" and ""
    // are; after "--" every argument is one, even "--help".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    // Help ends the parse at once with exit 0, whatever follows it, even unknown options.
    if (arg == "--help" || arg == "-h") {
      std::cout << command.usage;
      return 0;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Only a long option may join its value with '=': "--threads=4" gives name "--threads" and
    // value "4", while "-o=x" keeps the whole text as its name and so is unknown.
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const OptionSpec* option = FindOption(command, name);
    if (!option || (equals != std::string::npos && !option->needs))
      return UsageError(command, "unknown option '" + arg + "'");
    // Repeated options append to one list, which is what Count and Last read.
    std::vector<std::string>& values = parsed.values[name];
    if (!option->needs) {
      values.emplace_back();
    } else if (equals != std::string::npos) {
      values.push_back(arg.substr(equals + 1));
    } else {
      // The next argument is taken as the value as it is, even when it starts with '-': "-o
      // --help" gives "-o" the value "--help".
      if (i + 1 >= args.size()) return UsageError(command, name + " needs " + option->needs);
      values.push_back(args[++i]);
    }
  }
  return std::nullopt;
}

std::optional<int> NonNegativeNumber(const std::string& text) {
  try {
    size_t used = 0;
    // stoi skips leading whitespace and accepts a sign; the used check rejects trailing text
    // ("12x" uses 2 of 3), and out-of-range or non-numeric text throws and ends as nullopt.
    const int value = std::stoi(text, &used);
    if (used == text.size() && value >= 0) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<std::array<int, 3>> BandNumbers(const std::string& text) {
  std::array<int, 3> bands{};
  size_t start = 0;
  for (size_t k = 0; k < 3; ++k) {
    // The first two parts end at a comma, the third at the text's end, so "4,3,2,1" makes the
    // third part "2,1", which the digit test rejects.
    const size_t comma = k < 2 ? text.find(',', start) : text.size();
    if (comma == std::string::npos) return std::nullopt;
    const std::string part = text.substr(start, comma - start);
    const std::optional<int> band =
        part.find_first_not_of("0123456789") == std::string::npos ? NonNegativeNumber(part) : std::nullopt;
    // Band 0 is refused, as band numbers start at 1.
    if (!band || *band < 1) return std::nullopt;
    bands[k] = *band;
    start = comma + 1;
  }
  return bands;
}

}  // namespace karovel::tools
