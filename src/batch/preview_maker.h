// Previews made beside the window, one at a time, each in a helper process of its own: a page
// that crashes or exhausts its decoder takes only that helper down, and a new request cancels
// the one in progress by ending its helper at once.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "batch/helper_pool.h"
#include "batch/helper_protocol.h"

namespace pictorix {

class PreviewMaker {
 public:
  using Done = std::function<void(PagePreview)>;

  // `program` is the program started as the helper: this one, unless a test runs elsewhere.
  explicit PreviewMaker(std::string program = kOwnProgram);
  ~PreviewMaker();
  PreviewMaker(const PreviewMaker&) = delete;
  PreviewMaker& operator=(const PreviewMaker&) = delete;

  // Cancels the preview in progress and starts this one with copies of `settings` and
  // `state` (the run's output folder, extension, format and save flags as PrepareOutputFormat
  // left them). `done` is called on the maker's own thread with the preview, or with its
  // failure's reason; never for a request that was cancelled.
  void Request(const Settings& settings, const RunState& state, const PreviewJob& job, Done done);

  // Ends the preview in progress, if any, and waits for its thread.
  void Cancel();

 private:
  // What the thread of one request and a cancel share.
  struct Attempt {
    std::mutex lock;
    pid_t helper = 0;  // while its answer is awaited
    bool cancelled = false;
  };
  static void Make(const std::string& program, const Settings& settings, const RunState& state,
                   const PreviewJob& job, Attempt& attempt, const Done& done);

  const std::string program_;
  std::thread thread_;
  std::shared_ptr<Attempt> attempt_;
};

}  // namespace pictorix
