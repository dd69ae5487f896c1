// Texts of the conversion progress window.
#pragma once

#include <QString>
#include <cstdint>

namespace pictorix {

// "hh:mm:ss", preceded by "<days>d:" when there are whole days; under a second is all zeros.
QString FormatDuration(int64_t milliseconds);

// Longer than `count` characters: the first and last (count - 3) / 2 characters around "...".
QString ShortenMiddle(const QString& text, int count);

// The remaining time of a run from how fast it has gone so far: the wall time since the start
// divided by the files finished, times the files still to do (the one in hand included). With
// one file at a time this is the last file's time times the files left; with several helpers
// finishing files side by side it follows their combined pace instead of one file's duration.
int64_t RemainingMs(int64_t elapsedMs, int finished, int total);

// The time a run has worked: the wall time since it started without the time its worker was
// held while the stop question was open. Times are milliseconds on one clock.
class WorkingTime {
 public:
  void Start(int64_t nowMs);
  void Hold(int64_t nowMs);
  void Release(int64_t nowMs);
  int64_t WorkedMs(int64_t nowMs) const;

 private:
  int64_t start_ = 0;
  int64_t held_ = 0;        // finished holds
  int64_t holdStart_ = -1;  // the hold under way, if any
};

}  // namespace pictorix
