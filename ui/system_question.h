#pragma once
// Warp Selected Map North-Up asks in which coordinate system the map is drawn (its points are fitted
// there), behind an interface so that tests can script the answer.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace karovel::ui {

inline constexpr const char* SystemQuestionCaption = "Warp Selected Map North-Up";
inline constexpr const char* SystemQuestionText =
    "The map is drawn in (a choice, or any EPSG code, PROJ string or WKT):";
inline constexpr const char* LatitudeLongitudeChoice = "Latitude/longitude";

// "UTM zone 32N (EPSG:32632)" for "EPSG:32632" (and 327ZZ for the south); "" for other codes.
std::string UtmChoice(const std::string& utmCode);

// The choices in their order: the last choice (when there is one), latitude/longitude, the UTM zone of
// the map's points (utmCode, may be ""), each once.
std::vector<std::string> SystemChoices(const std::string& lastChoice, const std::string& utmCode);

// A system found by its name, as the search list shows it: "WGS 84 / UTM zone 32N (EPSG:32632)".
std::string FoundChoice(const std::string& name, const std::string& code);

// The coordinate system a choice names, for GDAL: "" for latitude/longitude, the code of a UTM choice or
// of a found one, else the typed text without surrounding blanks.
std::string SystemOfChoice(const std::string& choice);

// Whether a choice can be used; when it cannot, the check has said why.
using SystemCheck = std::function<bool(const std::string& choice)>;
// The systems whose names hold the words typed, as FoundChoice writes them.
using SystemSearch = std::function<std::vector<std::string>(const std::string& typed)>;

class SystemQuestion {
 public:
  virtual ~SystemQuestion() = default;
  // The choice taken or typed, or nothing when the user cancelled. A choice check refuses stays in the
  // question, to be mended or cancelled.
  virtual std::optional<std::string> Ask(const std::vector<std::string>& choices,
                                         const SystemCheck& check) = 0;
};

// A modal box with an editable list, the first choice selected, and below it the systems search finds
// for what is typed (none without a search).
class QtSystemQuestion : public SystemQuestion {
 public:
  explicit QtSystemQuestion(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> Ask(const std::vector<std::string>& choices, const SystemCheck& check) override;
  SystemSearch search;

 private:
  QWidget* parent_;
};

// Each Ask takes the next answer, and the one after it while check refuses; an exhausted script takes
// the first choice, as Enter does, or cancels once check has refused an answer.
class ScriptedSystemQuestion : public SystemQuestion {
 public:
  std::deque<std::optional<std::string>> answers;
  std::vector<std::vector<std::string>> offered;
  std::optional<std::string> Ask(const std::vector<std::string>& choices, const SystemCheck& check) override;
};

}  // namespace karovel::ui
