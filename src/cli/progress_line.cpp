#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace pictorix {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Columns a UTF-8 text takes, one per character.
size_t Columns(std::string_view text) {
  size_t columns = 0;
  for (const char c : text) columns += IsContinuation(c) ? 0 : 1;
  return columns;
}

// The last `columns` characters of `text`, led by "…" when something was cut.
std::string Tail(std::string_view text, size_t columns) {
  if (Columns(text) <= columns) return std::string(text);
  if (columns == 0) return {};
  size_t at = text.size();
  for (size_t kept = 0; kept + 1 < columns && at > 0;) {
    --at;
    if (!IsContinuation(text[at])) ++kept;
  }
  return "\xE2\x80\xA6" + std::string(text.substr(at));
}

std::string Clock(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

// Writes all of `text`, retrying after a signal; a terminal that is gone is not waited for.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string ProgressLineText(const ProgressSnapshot& now, int total, int64_t elapsedMs,
                             size_t width) {
  const int done = now.finished;
  std::string text = std::to_string(done) + "/" + std::to_string(total) + " " +
                     std::to_string(total > 0 ? done * 100 / total : 100) + "%";
  // Skipped files take no time: the pace is that of the files really converted.
  const int worked = done - now.skipped;
  if (worked > 0 && elapsedMs > 0) {
    const double perSecond = worked * 1000.0 / static_cast<double>(elapsedMs);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", perSecond);
    text += std::string("  ") + rate + " files/s  " +
            Clock(static_cast<int64_t>((total - done) / perSecond + 0.5)) + " left";
  } else {
    text += "  -- files/s  -:--:-- left";
  }
  if (now.failed > 0) text += "  " + std::to_string(now.failed) + " failed";
  // The cursor must not reach the last column, or the terminal would wrap the line.
  const size_t room = width > 1 ? width - 1 : 0;
  if (Columns(text) + 2 < room && !now.currentFile.empty()) {
    text += "  " + Tail(now.currentFile, room - Columns(text) - 2);
  }
  return Columns(text) > room ? Tail(text, room) : text;
}

size_t ProgressLine::Width() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void ProgressLine::Show(const ProgressSnapshot& now, int total, int64_t elapsedMs) {
  std::lock_guard guard(lock_);
  // Carriage return, the text, then clear what a longer line before left on the right.
  WriteAll(fd_, "\r" + ProgressLineText(now, total, elapsedMs, Width()) + "\x1b[K");
  shown_ = true;
}

void ProgressLine::Clear() {
  std::lock_guard guard(lock_);
  ClearLocked();
}

void ProgressLine::ClearLocked() {
  if (!shown_) return;
  WriteAll(fd_, "\r\x1b[K");
  shown_ = false;
}

}  // namespace pictorix
