// The console as the command-line front end sees it: lines on standard output, a title when
// standard output is a terminal, and a key press that is only waited for on a terminal.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pictorix {

class Console {
 public:
  virtual ~Console() = default;
  virtual void PrintLine(std::string_view line) = 0;
  // One line on standard error: what a script's user needs beside the fixed output lines.
  virtual void PrintErrorLine(std::string_view line) = 0;
  virtual void SetTitle(std::string_view title) = 0;
  // Whether WaitForKey would wait: only a terminal gives keys, so scripts never hang.
  virtual bool CanWaitForKey() = 0;
  // Waits for one key that produces a character, or Esc; returns at once when CanWaitForKey
  // is false.
  virtual void WaitForKey() = 0;
};

// The process's real console (stdout, stdin). When standard output goes away (a pipe whose
// reader has ended, as in "pictorix ... | head -1"), printing stops and the run goes on; the
// process must ignore SIGPIPE for that, or the first lost line would end it.
class StdConsole : public Console {
 public:
  void PrintLine(std::string_view line) override;
  void PrintErrorLine(std::string_view line) override;
  void SetTitle(std::string_view title) override;
  bool CanWaitForKey() override;
  void WaitForKey() override;

 private:
  bool outputLost_ = false;
};

// Every line on standard error, for when standard output carries something else (a report
// written there); no title, which would land amid it.
class ErrorLinesConsole : public Console {
 public:
  explicit ErrorLinesConsole(Console& console) : console_(console) {}
  void PrintLine(std::string_view line) override { console_.PrintErrorLine(line); }
  void PrintErrorLine(std::string_view line) override { console_.PrintErrorLine(line); }
  void SetTitle(std::string_view) override {}
  bool CanWaitForKey() override { return console_.CanWaitForKey(); }
  void WaitForKey() override { console_.WaitForKey(); }

 private:
  Console& console_;
};

}  // namespace pictorix
