/*
 * Tests the command-line helpers: ParseArgs against a small demo spec, the BandNumbers and
 * NonNegativeNumber parsers, the build-choice table, and StderrMessageSink. ParseArgs returns
 * nullopt to go on with the parsed operands and options, 0 after printing help and 2 for a usage
 * error. The choice table is checked against the defaults of rmp::BuildOptions and against its own
 * usage text.
 */
#include "tools/options.h"

#include <gtest/gtest.h>

#include "rmp/build_choices.h"
#include "rmp/build_rmp.h"
#include "tools/commands.h"

namespace karovel::tools {
namespace {

// -o and --depth take a value, and their second string names it in errors, as in "--depth needs a
// number"; --all is a flag.
const CommandSpec kDemo{"demo", "usage: demo\n", {{"-o", "a value"}, {"--depth", "a number"}, {"--all"}}};

struct Case {
  Args args;
  // nullopt when the command should go on, else the exit status ParseArgs returned.
  std::optional<int> status;
  std::string err;  // the first line on stderr
  std::vector<std::string> operands;
  std::string o, depth;
};

// Names the case by its arguments in test listings.
void PrintTo(const Case& c, std::ostream* os) {
  // Joins the arguments with single spaces; the address comparison finds the first one.
  for (const std::string& a : c.args) *os << (&a == &c.args.front() ? "" : " ") << a;
}

class ParseArgsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseArgsTest, Parses) {
  const Case& c = GetParam();
  ParsedArgs parsed;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const std::optional<int> status = ParseArgs(kDemo, c.args, parsed);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, c.status);
  // Only the first line of stderr is compared, so a case may print more.
  EXPECT_EQ(err.substr(0, err.find('\n')), c.err);
  if (status == 0) {
    EXPECT_EQ(out, "usage: demo\n");
  }
  // Any returned status ends the command, so the parsed fields are checked only when none came
  // back.
  if (status) return;
  EXPECT_EQ(parsed.operands, c.operands);
  EXPECT_EQ(parsed.Last("-o"), c.o);
  EXPECT_EQ(parsed.Last("--depth"), c.depth);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArgsTest,
    ::testing::Values(Case{{"a", "-o", "x", "b", "--depth=3"}, std::nullopt, "", {"a", "b"}, "x", "3"},
                      Case{{"-o", "x", "-o", "y"}, std::nullopt, "", {}, "y", ""},
                      Case{{"-", "--", "-o", "--help"}, std::nullopt, "", {"-", "-o", "--help"}, "", ""},
                      Case{{"--all", "-o", "--help"}, std::nullopt, "", {}, "--help", ""},
                      Case{{"a", "-h", "--bad"}, 0, "", {}, "", ""},
                      Case{{"--bad", "--help"}, 2, "karovel-rmp demo: unknown option '--bad'", {}, "", ""},
                      Case{{"--all=1"}, 2, "karovel-rmp demo: unknown option '--all=1'", {}, "", ""},
                      Case{{"-o=x"}, 2, "karovel-rmp demo: unknown option '-o=x'", {}, "", ""},
                      Case{{"a", "--depth"}, 2, "karovel-rmp demo: --depth needs a number", {}, "", ""}));

TEST(BandNumbersTest, ThreeBandsFromOne) {
  // Exactly three comma-separated whole numbers from 1 up, with no spaces, signs, empty fields or
  // zero.
  EXPECT_EQ(BandNumbers("4,3,2"), (std::array{4, 3, 2}));
  EXPECT_EQ(BandNumbers("1,1,1"), (std::array{1, 1, 1}));
  for (const char* bad : {"", "4,3", "4,3,2,1", "0,1,2", "4,,2", "4, 3,2", "+4,3,2", "-1,2,3", "a,b,c"})
    EXPECT_EQ(BandNumbers(bad), std::nullopt) << bad;
}

TEST(NonNegativeNumberTest, WholeNumbersOnly) {
  EXPECT_EQ(NonNegativeNumber("0"), 0);
  EXPECT_EQ(NonNegativeNumber("12"), 12);
  // "99999999999" is too large for an int and is refused along with signs and trailing text.
  for (const char* bad : {"", "-1", "3x", "many", "99999999999"})
    EXPECT_EQ(NonNegativeNumber(bad), std::nullopt) << bad;
}

// Only an error makes a command fail: a warning reports work that was done.
// The build choices' table: a number's range and default are the build's own and what its usage lines
// say, and every choice has usage lines that name its option.
TEST(BuildChoicesTest, AgreeWithTheBuildAndTheUsage) {
  const rmp::BuildOptions build;
  const struct {
    const rmp::BuildChoice& choice;
    int buildDefault;
  } numbers[] = {{rmp::OverviewsChoice, build.overviews}, {rmp::QualityChoice, build.quality}};
  // For each numeric choice the default must equal BuildOptions', first and last must parse while
  // one step outside must not, and the help must say "first to last" and "default N".
  for (const auto& [choice, buildDefault] : numbers) {
    SCOPED_TRACE(choice.name);
    EXPECT_EQ(choice.byDefault, buildDefault);
    EXPECT_EQ(rmp::ChoiceNumber(choice, std::to_string(choice.first)), choice.first);
    EXPECT_EQ(rmp::ChoiceNumber(choice, std::to_string(choice.last)), choice.last);
    EXPECT_FALSE(rmp::ChoiceNumber(choice, std::to_string(choice.first - 1)));
    EXPECT_FALSE(rmp::ChoiceNumber(choice, std::to_string(choice.last + 1)));
    const std::string help = choice.help;
    EXPECT_NE(help.find(std::to_string(choice.first) + " to " + std::to_string(choice.last)),
              std::string::npos);
    EXPECT_NE(help.find("default " + std::to_string(choice.byDefault)), std::string::npos);
  }
  std::string usage;
  for (const rmp::BuildChoice& choice : rmp::BuildChoices) usage += choice.help;
  // Every choice's option, followed by a space, must appear somewhere in the joined usage lines.
  for (const rmp::BuildChoice& choice : rmp::BuildChoices)
    EXPECT_NE(usage.find(rmp::OptionOf(choice) + " "), std::string::npos) << choice.name;
}

TEST(StderrMessageSinkTest, AWarningIsPrintedButDoesNotFailTheCommand) {
  // A Warning is printed but leaves shown false, while an Error sets it.
  for (const auto& [caption, fails] : {std::pair{"Warning", false}, {"Error", true}}) {
    StderrMessageSink sink;
    ::testing::internal::CaptureStderr();
    sink.Show("text", caption);
    // Messages are printed as "Caption: text" followed by a newline.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(caption) + ": text\n");
    EXPECT_EQ(sink.shown, fails) << caption;
  }
}

}  // namespace
}  // namespace karovel::tools
