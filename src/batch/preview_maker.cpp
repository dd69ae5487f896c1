#include "batch/preview_maker.h"

#include <signal.h>

#include <chrono>
#include <optional>
#include <system_error>

#include "batch/helper_process.h"

namespace pictorix {
namespace {

// A helper that went away without answering is reaped within this, so that the reason can
// say how it ended.
constexpr std::chrono::milliseconds kEndGrace{500};

}  // namespace

PreviewMaker::PreviewMaker(std::string program) : program_(std::move(program)) {}

PreviewMaker::~PreviewMaker() { Cancel(); }

void PreviewMaker::Cancel() {
  if (attempt_) {
    const std::lock_guard<std::mutex> hold(attempt_->lock);
    attempt_->cancelled = true;
    // Its socket closes with it, so the thread stops waiting for the answer at once.
    if (attempt_->helper > 0) kill(attempt_->helper, SIGKILL);
  }
  if (thread_.joinable()) thread_.join();
  attempt_.reset();
}

void PreviewMaker::Request(const Settings& settings, const RunState& state, const PreviewJob& job,
                           Done done) {
  Cancel();
  attempt_ = std::make_shared<Attempt>();
  try {
    // The helper dies with the thread that starts it, so the thread lives until the answer.
    thread_ = std::thread(
        [program = program_, settings, state, job, attempt = attempt_, done = std::move(done)] {
          Make(program, settings, state, job, *attempt, done);
        });
  } catch (const std::system_error& error) {
    PagePreview failed;
    failed.failure = std::string("cannot start a thread: ") + error.what();
    done(std::move(failed));
  }
}

void PreviewMaker::Make(const std::string& program, const Settings& settings, const RunState& state,
                        const PreviewJob& job, Attempt& attempt, const Done& done) {
  PagePreview preview;
  const auto finish = [&](std::string failure) {
    {
      const std::lock_guard<std::mutex> hold(attempt.lock);
      attempt.helper = 0;  // killed, if at all, only from here on by its owner
      if (attempt.cancelled) return;
    }
    if (!failure.empty()) {
      preview = PagePreview();
      preview.failure = std::move(failure);
    }
    done(std::move(preview));
  };

  // A preview may take what each helper of a run on this machine may: a page refused there is
  // refused here, with the same reason.
  static const int64_t kMemoryLimit = DefaultMemoryLimitBytes(DefaultHelperCount());
  std::string why;
  const std::unique_ptr<HelperProcess> helper = HelperProcess::Start(program, &why);
  if (!helper) return finish("cannot start a helper process: " + why);
  {
    const std::lock_guard<std::mutex> hold(attempt.lock);
    if (attempt.cancelled) return;
    attempt.helper = helper->Id();
  }
  const auto gone = [&]() -> std::string {
    helper->WaitForEnd(kEndGrace);
    const std::string ended = helper->HowItEnded();
    return ended.empty() ? "the helper stopped answering" : "helper " + ended;
  };
  if (!helper->Send(EncodeRun(settings, state, kMemoryLimit))) return finish(gone());
  const std::optional<std::string> ready = helper->Receive();
  if (!ready || *ready != kReadyMessage) return finish(gone());
  if (!helper->Send(EncodePreviewJob(job))) return finish(gone());
  const std::optional<std::string> answer = helper->Receive();
  if (!answer) return finish(gone());
  if (!DecodePreviewResult(*answer, preview)) return finish("the helper's answer was garbled");
  finish({});
}

}  // namespace pictorix
