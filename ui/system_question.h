#pragma once
// Warp Selected Map North-Up asks in which coordinate system the map is drawn (its points are fitted
// there), behind an interface so that tests can script the answer.
#include <deque>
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

// The coordinate system a choice names, for GDAL: "" for latitude/longitude, the code of a UTM choice,
// else the typed text without surrounding blanks.
std::string SystemOfChoice(const std::string& choice);

class SystemQuestion {
 public:
  virtual ~SystemQuestion() = default;
  // The choice taken or typed, or nothing when the user cancelled.
  virtual std::optional<std::string> Ask(const std::vector<std::string>& choices) = 0;
};

// A modal box with an editable list, the first choice selected.
class QtSystemQuestion : public SystemQuestion {
 public:
  explicit QtSystemQuestion(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> Ask(const std::vector<std::string>& choices) override;

 private:
  QWidget* parent_;
};

// Each Ask takes the next answer; an exhausted script takes the first choice, as Enter does.
class ScriptedSystemQuestion : public SystemQuestion {
 public:
  std::deque<std::optional<std::string>> answers;
  std::vector<std::vector<std::string>> offered;
  std::optional<std::string> Ask(const std::vector<std::string>& choices) override;
};

}  // namespace karovel::ui
