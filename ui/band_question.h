#pragma once
// Import Georeferenced Image(s) asks which bands of a picture with more bands than its colour needs
// become red, green and blue, behind an interface so that tests can script the answer.
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace karovel::ui {

using Bands = std::array<int, 3>;

inline constexpr const char* BandQuestionCaption = "Import Georeferenced Image(s)";
inline constexpr Bands FirstBands = {1, 2, 3};

// "scan.tif has 6 bands: which become red, green and blue?"
std::string BandQuestionText(const std::string& fileName, int bandCount);

// The bands offered first: the last choice when the picture has each of them, else bands 1, 2, 3.
Bands OfferedBands(const Bands& last, int bandCount);

class BandQuestion {
 public:
  virtual ~BandQuestion() = default;
  // Bands (1..bandCount) for red, green and blue, or nothing when the user cancelled.
  virtual std::optional<Bands> Ask(const std::string& fileName, int bandCount, const Bands& offered) = 0;
};

// A modal box with a band number box per colour, each taking only 1..bandCount.
class QtBandQuestion : public BandQuestion {
 public:
  explicit QtBandQuestion(QWidget* parent) : parent_(parent) {}
  std::optional<Bands> Ask(const std::string& fileName, int bandCount, const Bands& offered) override;

 private:
  QWidget* parent_;
};

// Each Ask takes the next answer; an exhausted script takes the offered bands, as Enter does.
class ScriptedBandQuestion : public BandQuestion {
 public:
  struct Asked {
    std::string fileName;
    int bandCount;
    Bands offered;
  };
  std::deque<std::optional<Bands>> answers;
  std::vector<Asked> asked;
  std::optional<Bands> Ask(const std::string& fileName, int bandCount, const Bands& offered) override;
};

}  // namespace karovel::ui
