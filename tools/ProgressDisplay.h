// The progress of a long command on standard error: a bar with the phase's name on a
// terminal, plain "phase: N%" lines otherwise (for logs), or nothing at all for commands that
// show progress only to people.
#pragma once

#include <string>

namespace vx::tools {

class TProgressDisplay {
public:
  // `linesWhenNotTerminal`: without a terminal, whether Show writes percent lines.
  explicit TProgressDisplay(bool linesWhenNotTerminal = true);
  ~TProgressDisplay() { EndLine(); }
  TProgressDisplay(const TProgressDisplay&) = delete;
  TProgressDisplay& operator=(const TProgressDisplay&) = delete;

  void Show(const std::string& phase, int percent);
  // Before a line on standard output, on a terminal that may show both: the bar goes.
  void EndLine();

private:
  bool terminal_;
  bool lines_;
  bool open_ = false;
};

} // namespace vx::tools
