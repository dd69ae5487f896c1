// The live progress of a console run on a terminal: one line on standard error, rewritten in
// place, that goes before anything else is printed. Logs and pipes never see it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "batch/progress_share.h"

namespace pictorix {

// The line's text for `now`, out of `total` files, `elapsedMs` into the conversion, fitted into
// `width` columns: files done of total, percent, files per second, time left, failures so far,
// and the file in hand, shortened from the front.
std::string ProgressLineText(const ProgressSnapshot& now, int total, int64_t elapsedMs,
                             size_t width);

class ProgressLine {
 public:
  // Draws on `fd`, which must be a terminal.
  explicit ProgressLine(int fd) : fd_(fd) {}

  // Rewrites the line in place.
  void Show(const ProgressSnapshot& now, int total, int64_t elapsedMs);
  // Removes the line, if shown, leaving the cursor at the start of the empty line.
  void Clear();
  // Prints through `print` with the line out of the way; the next Show puts it back.
  template <typename Print>
  void Aside(Print print) {
    std::lock_guard guard(lock_);
    ClearLocked();
    print();
  }

 private:
  void ClearLocked();
  size_t Width() const;

  const int fd_;
  std::mutex lock_;
  bool shown_ = false;
};

}  // namespace pictorix
