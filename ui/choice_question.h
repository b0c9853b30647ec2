#pragma once
// A question answered by one of a few fixed choices (how a picture placed by ground control points is
// warped, say), behind an interface so that tests can script the answer.
#include <deque>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace karovel::ui {

class ChoiceQuestion {
 public:
  virtual ~ChoiceQuestion() = default;
  // The index of the choice taken, or nothing when the user cancelled; offered is selected first.
  virtual std::optional<size_t> Ask(const std::string& caption, const std::string& text,
                                    const std::vector<std::string>& choices, size_t offered) = 0;
};

// A modal box with a list that cannot be typed into.
class QtChoiceQuestion : public ChoiceQuestion {
 public:
  explicit QtChoiceQuestion(QWidget* parent) : parent_(parent) {}
  std::optional<size_t> Ask(const std::string& caption, const std::string& text,
                            const std::vector<std::string>& choices, size_t offered) override;

 private:
  QWidget* parent_;
};

// Each Ask takes the next answer; an exhausted script takes the offered choice, as Enter does.
class ScriptedChoiceQuestion : public ChoiceQuestion {
 public:
  struct Asked {
    std::string text;
    std::vector<std::string> choices;
    size_t offered;
  };
  std::deque<std::optional<size_t>> answers;
  std::vector<Asked> asked;
  std::optional<size_t> Ask(const std::string& caption, const std::string& text,
                            const std::vector<std::string>& choices, size_t offered) override;
};

}  // namespace karovel::ui
