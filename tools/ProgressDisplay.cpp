/*
 * Writes progress to standard error and flushes after each write so it shows at once. On a
 * terminal, Show returns to the start of the line, clears it, redraws it and marks it open;
 * EndLine clears an open line.
 */
#include "tools/ProgressDisplay.h"

#include <cstdio>
#include <unistd.h>

namespace vx::tools {
namespace {

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

} // namespace

TProgressDisplay::TProgressDisplay(bool linesWhenNotTerminal)
    : terminal_(isatty(STDERR_FILENO) != 0), lines_(linesWhenNotTerminal) {}

void TProgressDisplay::Show(const std::string& phase, int percent) {
  if (!terminal_) {
    if (lines_) Write(phase + ": " + std::to_string(percent) + "%\n");
    return;
  }
  constexpr int Width = 30;
  // Bar length: 45 percent fills 45 * 30 / 100 = 13 cells with '#' and the other 17 with '.'.
  const int filled = percent * Width / 100;
  Write("\r\033[K" + phase + " [" + std::string(static_cast<size_t>(filled), '#') +
        std::string(static_cast<size_t>(Width - filled), '.') + "] " + std::to_string(percent) +
        "%");
  open_ = true;
}

void TProgressDisplay::EndLine() {
  if (!open_) return;
  Write("\r\033[K");
  open_ = false;
}

} // namespace vx::tools
