#pragma once
// The question asked before maps with unsaved changes are closed or removed, behind an interface so that
// tests can script the answer.
#include <deque>
#include <string>
#include <vector>

class QWidget;

namespace karovel::ui {

enum class UnsavedAnswer { SaveAllMaps, Discard, Cancel };

inline constexpr const char* UnsavedCaption = "Unsaved Maps";
inline constexpr const char* UnsavedText =
    "The maps have changed since they were last saved or loaded. Save them first?";
inline constexpr const char* SaveAllMapsButton = "&Save All Maps...";
inline constexpr const char* DiscardButton = "&Discard";
inline constexpr const char* CancelButton = "&Cancel";

class UnsavedQuestion {
 public:
  virtual ~UnsavedQuestion() = default;
  virtual UnsavedAnswer Ask() = 0;
};

// A modal box with the three buttons; Escape and closing the box answer Cancel.
class QtUnsavedQuestion : public UnsavedQuestion {
 public:
  explicit QtUnsavedQuestion(QWidget* parent) : parent_(parent) {}
  UnsavedAnswer Ask() override;

 private:
  QWidget* parent_;
};

// Each Ask takes the next answer; an exhausted script answers Cancel, which loses nothing.
class ScriptedUnsavedQuestion : public UnsavedQuestion {
 public:
  std::deque<UnsavedAnswer> answers;
  int asked = 0;
  UnsavedAnswer Ask() override;
};

}  // namespace karovel::ui
