// Work that runs beside the window on a thread of its own.
#pragma once

#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace pictorix {

// Starts `work` on `thread`. Empty when it runs; else why the system gave no thread (a process
// or thread limit), and `thread` stays unstarted, so that the window can say so instead of
// ending on an uncaught exception.
inline std::string StartWorker(std::thread& thread, std::function<void()> work) {
  try {
    thread = std::thread(std::move(work));
  } catch (const std::system_error& error) {
    return std::string("cannot start a thread: ") + error.what();
  }
  return {};
}

}  // namespace pictorix
