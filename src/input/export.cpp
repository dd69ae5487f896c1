/*
 * Writes the list rows to a file while sharing progress with a waiting front end: pause and stop
 * are checked before each row, and the count written joins the shared total at the end.
 */
#include "input/export.h"

#include <cstdio>
#include <memory>

namespace pictorix {

void ExportWorker(const std::vector<std::string>& rows, const std::string& path,
                  ProgressShare& progress) {
  int written = 0;
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (file && std::fputs("\xEF\xBB\xBF", file.get()) >= 0) {
    for (size_t i = 0; i < rows.size() && progress.running; ++i) {
      progress.pause.WaitWhileHeld();
      // Checked again because a stop can be requested while the worker is held in the pause.
      if (!progress.running) break;
      {
        std::lock_guard guard(progress.lock);
        progress.index = static_cast<int32_t>(i + 1);
      }
      const std::string line = rows[i] + "\r\n";
      if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size()) break;
      ++written;
    }
    // A row counts only once it reached the file.
    if (std::fflush(file.get()) != 0) written = 0;
  }
  std::lock_guard guard(progress.lock);
  progress.convertedTotal += written;
}

}  // namespace pictorix
