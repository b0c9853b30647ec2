/*
 * Turns exceptions into message text and runs command handlers so that anything they throw is
 * caught and shown through a MessageSink.
 */
#include "ui/error_display.h"

#include <new>

namespace karovel::ui {

namespace {
constexpr const char* UnexpectedError = "An unexpected error occurred";
}

std::string ErrorDisplayText(const std::exception& error) {
  // bad_alloc gets a fixed text instead of its what(); an empty what() falls back to the general
  // text.
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "Out of memory";
  const std::string text = error.what();
  return text.empty() ? std::string(UnexpectedError) : text;
}

std::string ErrorDisplayText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ErrorDisplayText(e);
  } catch (...) {
    // An exception not derived from std::exception carries no text, so the general one is shown.
    return UnexpectedError;
  }
}

void ShowError(MessageSink& errors, const std::exception_ptr& error) {
  if (error) errors.Show(ErrorDisplayText(error), ErrorCaption);
}

bool RunCommand(MessageSink& errors, const std::function<void()>& handler) {
  std::exception_ptr error;
  try {
    handler();
    return true;
  } catch (...) {
    error = std::current_exception();
  }
  // Shown outside the handler, so that a box's own event loop never runs inside the unwinding.
  ShowError(errors, error);
  return false;
}

}  // namespace karovel::ui
