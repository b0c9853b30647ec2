#pragma once
// The program's general error display. A platform failure (PlatformError, std::bad_alloc, any
// std::exception) ends the command it happened in and is shown there, at the command's boundary: the
// slot a widget's signal calls, or the end of a job on the window's thread. Nothing is thrown on into
// Qt's signal and event delivery, which does not support exceptions.
#include <exception>
#include <functional>
#include <string>

#include "base/message_sink.h"

namespace karovel::ui {

// Caption of the box.
inline constexpr const char* ErrorCaption = "Error";

// The text shown for a failure.
std::string ErrorDisplayText(const std::exception& error);
// The same for an exception caught as std::exception_ptr (a job's error); empty ptr: "".
std::string ErrorDisplayText(const std::exception_ptr& error);

// Shows error through errors with ErrorCaption.
void ShowError(MessageSink& errors, const std::exception_ptr& error);

// Runs one command's handler; whatever it throws is shown through errors and the command ends there.
// Returns false when it threw.
bool RunCommand(MessageSink& errors, const std::function<void()>& handler);

}  // namespace karovel::ui
