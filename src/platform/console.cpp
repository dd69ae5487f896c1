#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace pictorix {

void StdConsole::PrintLine(std::string_view line) {
  if (outputLost_) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) outputLost_ = true;
}

void StdConsole::PrintErrorLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void StdConsole::SetTitle(std::string_view title) {
  // An escape sequence would only litter a file or pipe.
  if (outputLost_ || !isatty(STDOUT_FILENO)) return;
  std::fprintf(stdout, "\033]0;%.*s\007", static_cast<int>(title.size()), title.data());
  std::fflush(stdout);
}

bool StdConsole::CanWaitForKey() { return isatty(STDIN_FILENO) != 0; }

void StdConsole::WaitForKey() {
  if (!CanWaitForKey()) return;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  tcflush(STDIN_FILENO, TCIFLUSH);
  // Keys that produce no character (cursor keys arrive as escape sequences) do not end the
  // wait; printable characters, Enter, Tab, Backspace and Esc on its own do.
  for (;;) {
    unsigned char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n <= 0) break;
    if (c == 0x1B) {
      unsigned char rest[8];
      termios quick = raw;
      quick.c_cc[VMIN] = 0;
      quick.c_cc[VTIME] = 1;
      tcsetattr(STDIN_FILENO, TCSANOW, &quick);
      const ssize_t more = read(STDIN_FILENO, rest, sizeof rest);
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      if (more <= 0) break;  // nothing followed within a tenth of a second: Esc itself
      continue;
    }
    break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace pictorix
