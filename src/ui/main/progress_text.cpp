/*
 * Builds the texts and times of the progress window. FormatDuration and ShortenMiddle make display
 * strings. RemainingMs projects the rest of a run from its pace so far. WorkingTime records start,
 * finished holds and an open hold, so WorkedMs leaves out the time spent waiting on the stop
 * question.
 */
#include "ui/main/progress_text.h"

namespace pictorix {

// Example: 90061000 ms gives 90061 s, then 1501 min and 1 s, then 25 h and 1 min, then 1 day and 1
// h: "1d:01:01:01". Anything below 1000 ms, negatives included, gives "00:00:00".
QString FormatDuration(int64_t milliseconds) {
  int64_t days = 0, hours = 0, minutes = 0, seconds = 0;
  if (milliseconds >= 1000) {
    seconds = milliseconds / 1000;
    if (seconds >= 60) {
      minutes = seconds / 60;
      seconds %= 60;
    }
    if (minutes >= 60) {
      hours = minutes / 60;
      minutes %= 60;
    }
    if (hours > 23) {
      days = hours / 24;
      hours %= 24;
    }
  }
  auto two = [](int64_t value) { return QString::number(value).rightJustified(2, '0'); };
  QString text = two(hours) + ":" + two(minutes) + ":" + two(seconds);
  if (days > 0) text.prepend(QString::number(days) + "d:");
  return text;
}

QString ShortenMiddle(const QString& text, int count) {
  if (text.isEmpty() || text.size() <= count) return text;
  // Example: count 10 keeps 3 characters at each end, so 20 characters become 9. A count below 5
  // keeps none and leaves just "...".
  const int keep = std::max(0, (count - 3) / 2);
  return text.left(keep) + "..." + text.right(keep);
}

int64_t RemainingMs(int64_t elapsedMs, int finished, int total) {
  if (finished <= 0) return 0;
  // Divides before multiplying: 10000 ms over 3 files gives 3333 per file, times 7 left gives
  // 23331. No finished file means no estimate, 0.
  return elapsedMs / finished * (total - finished);
}

void WorkingTime::Start(int64_t nowMs) {
  start_ = nowMs;
  held_ = 0;
  holdStart_ = -1;
}

void WorkingTime::Hold(int64_t nowMs) {
  // A second Hold during an open hold keeps the first start.
  if (holdStart_ < 0) holdStart_ = nowMs;
}

void WorkingTime::Release(int64_t nowMs) {
  // A Release with no open hold changes nothing.
  if (holdStart_ < 0) return;
  held_ += nowMs - holdStart_;
  holdStart_ = -1;
}

int64_t WorkingTime::WorkedMs(int64_t nowMs) const {
  // An open hold counts up to now. Example: Start(0), Hold(1000), Release(3000) gives
  // WorkedMs(5000) = 3000.
  const int64_t holding = holdStart_ >= 0 ? nowMs - holdStart_ : 0;
  return nowMs - start_ - held_ - holding;
}

}  // namespace pictorix
