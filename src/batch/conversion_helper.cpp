#include "batch/conversion_helper.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "batch/helper_protocol.h"
#include "engine/convert_file.h"
#include "engine/encode/output_file.h"
#include "settings/path_text.h"

namespace pictorix {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// An address-space limit keeps a file whose decoder asks for absurd amounts of memory from
// taking the machine down: the allocation fails and, at worst, this helper with it. The limit
// counts what the helper may take for converting, on top of what the program already occupies
// (its libraries alone reserve a good deal of address space). The AddressSanitizer reserves
// terabytes up front, so its builds go without.
void LimitMemory(int64_t bytes) {
  if (bytes <= 0 || kAddressSanitizer) return;
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t occupied = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlim_t total = occupied + static_cast<rlim_t>(bytes);
  const rlimit limit{total, total};
  setrlimit(RLIMIT_AS, &limit);
}

// Faults on demand for the tests of a run's recovery. Unset in normal use, and then nothing
// happens. Each names an input file (without its folder); the fault strikes once the file's
// first page has been written to its temporary file, so that the run also has to clear up what
// the helper left behind.
//   PICTORIX_TEST_HELPER_ABORT  the helper aborts, as on a crash in a decoder
//   PICTORIX_TEST_HELPER_SLEEP  the helper stops answering, as in an endless decoder loop
//   PICTORIX_TEST_HELPER_PAUSE  the helper takes half a second more, as on a large page
class TestFaults {
 public:
  TestFaults()
      : abortOn_(Read("PICTORIX_TEST_HELPER_ABORT")),
        sleepOn_(Read("PICTORIX_TEST_HELPER_SLEEP")),
        pauseOn_(Read("PICTORIX_TEST_HELPER_PAUSE")) {}

  void AfterFirstPage(const std::string& inputPath) const {
    if (abortOn_.empty() && sleepOn_.empty() && pauseOn_.empty()) return;
    const std::string name = FileNamePart(inputPath);
    if (name == abortOn_) std::abort();
    if (name == sleepOn_) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (name == pauseOn_) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }

 private:
  static std::string Read(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
  }
  std::string abortOn_;
  std::string sleepOn_;
  std::string pauseOn_;
};

}  // namespace

HelperResult ConvertJob(const HelperJob& job, const Settings& settings, RunState& state,
                        const ConversionContext& context,
                        const std::function<void(const std::string&)>& afterFirstPage) {
  state.inputPath = job.inputPath;
  state.relativeSubfolder = job.relativeSubfolder;
  RestoreCarriedState(job.carried, state);

  HelperResult result;
  result.id = job.id;
  result.converted = ConvertPages(
      settings, state, context, [&](FinishedPage& finished, const PageFacts& page, RunState& s) {
        // Pages wait in the output folder itself until the run names them; from
        // there a rename puts them in any subfolder below it.
        std::string error;
        std::string temporary = finished.Ready() ? TemporaryFor(finished, s.formatId, s.saveFlags,
                                                                s.outputFolder, &error)
                                                 : "";
        const bool saved = !temporary.empty();
        if (!saved && s.failureReason.empty() && !error.empty()) s.failureReason = error;
        result.pages.push_back({page, std::move(temporary)});
        if (result.pages.size() == 1 && afterFirstPage) afterFirstPage(job.inputPath);
        return saved;
      });
  result.carried = CaptureCarriedState(state, !job.carried.random.empty());
  result.reason = state.failureReason;
  return result;
}

bool IsHelperInvocation(int argc, char** argv) {
  return argc == 4 && std::strcmp(argv[1], kHelperArgument) == 0;
}

int RunConversionHelper(int argc, char** argv, const HelperContextBuilder& buildContext) {
  if (!IsHelperInvocation(argc, argv)) return 1;
  const int channel = std::atoi(argv[2]);
  const pid_t parent = static_cast<pid_t>(std::atol(argv[3]));
  // Die with the run even when it is killed without a chance to end its helpers; if it is
  // already gone, there is nobody to work for.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  prctl(PR_SET_NAME, kHelperProcessName);
  // Ctrl+C, Ctrl+\ and a closed terminal reach every process of the terminal's job; the run
  // stops its helpers itself and removes what they wrote, so a helper does not die of them first
  // (nor leave a core file for Ctrl+\).
  for (const int stop : {SIGINT, SIGQUIT, SIGHUP}) signal(stop, SIG_IGN);
  if (getppid() != parent) return 1;
  struct stat info {};
  if (fstat(channel, &info) != 0 || !S_ISSOCK(info.st_mode)) return 1;

  const std::optional<std::string> run = ReceiveMessage(channel);
  Settings settings;
  RunState state;
  int64_t memoryLimit = 0;
  if (!run || !DecodeRun(*run, settings, state, memoryLimit)) return 1;
  // Built before the memory limit, which then counts only what converting takes.
  const std::optional<HelperContext> context = buildContext(settings);
  if (!context) return 1;
  LimitMemory(memoryLimit);
  // Pages that declare more than this are refused before decoding, with that reason.
  state.memoryLimitBytes = memoryLimit;
  const TestFaults faults;
  if (!SendMessage(channel, kReadyMessage)) return 1;

  while (const std::optional<std::string> message = ReceiveMessage(channel)) {
    if (IsPreviewJob(*message)) {
      PreviewJob preview;
      if (!DecodePreviewJob(*message, preview)) return 1;
      state.inputPath = preview.inputPath;
      state.relativeSubfolder = preview.relativeSubfolder;
      const PagePreview made =
          PreviewPage(settings, state, context->context, preview.page,
                      std::clamp(preview.pictureLimit, 1, kLargestPreviewPicture),
                      preview.workFolder, [&] { faults.AfterFirstPage(preview.inputPath); });
      if (!SendMessage(channel, EncodePreviewResult(made))) return 1;
      continue;
    }
    HelperJob job;
    if (!DecodeJob(*message, job)) return 1;
    const HelperResult result =
        ConvertJob(job, settings, state, context->context,
                   [&faults](const std::string& input) { faults.AfterFirstPage(input); });
    if (!SendMessage(channel, EncodeResult(result))) return 1;
  }
  return 0;
}

}  // namespace pictorix
