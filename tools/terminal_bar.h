#pragma once
// The progress bar karovel-rmp draws on stderr when it is a terminal.
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "base/progress.h"

namespace karovel::tools {

// A one-line bar redrawn in place; cleared when the progress is hidden.
class TerminalBar {
 public:
  void Show(int32_t percent, bool visible) {
    if (!visible) {
      if (drawn_) std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
      drawn_ = false;
      last_ = -1;
      return;
    }
    if (percent == last_) return;
    last_ = percent;
    drawn_ = true;
    const int filled = percent * 40 / 100;
    std::cerr << "\r[" << std::string(size_t(filled), '#') << std::string(size_t(40 - filled), ' ') << "] "
              << percent << "%" << std::flush;
  }

  // Makes progress draw on this bar when stderr is a terminal.
  void Attach(Progress& progress) {
    if (::isatty(STDERR_FILENO)) progress.show = [this](int32_t p, bool v) { Show(p, v); };
  }

 private:
  bool drawn_ = false;
  int32_t last_ = -1;
};

}  // namespace karovel::tools
