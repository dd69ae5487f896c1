#include "batch/helper_pool.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string_view>
#include <thread>

#include "engine/convert_file.h"
#include "engine/encode/output_file.h"
#include "settings/text_case.h"

namespace pictorix {
namespace {

// A helper loads the program's libraries before it answers; sanitizer builds take their time.
constexpr std::chrono::seconds kStartTimeout{30};
// How long an idle helper may take to leave once its socket is closed.
constexpr std::chrono::milliseconds kLeaveGrace{2000};
// How long a helper whose socket closed may take to end, before it is killed.
constexpr std::chrono::milliseconds kDeathGrace{500};
constexpr int64_t kMiB = int64_t{1} << 20;
// Less than this per helper and ordinary scans would be refused.
constexpr int64_t kMinHelperMemory = 512 * kMiB;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool NeedsOneFileAtATime(const Settings& settings) {
  if (settings.tiffFrameLoading == 4) return true;
  if (settings.doWatermark != 1) return false;
  const std::string text = ToLowerAscii(settings.text);
  constexpr std::array<std::string_view, 5> kCarried = {"%n%", "%rnd%", "%width%", "%height%",
                                                        "%bpp%"};
  return std::any_of(kCarried.begin(), kCarried.end(),
                     [&](std::string_view token) { return text.find(token) != std::string::npos; });
}

int DefaultHelperCount() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return CPU_COUNT(&cores);
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// A number of bytes from a control file ("max" and anything unreadable: none).
std::optional<int64_t> ReadLimitFile(const std::string& path) {
  std::ifstream in(path);
  int64_t value = 0;
  if (!(in >> value) || value <= 0) return std::nullopt;
  return value;
}

// The tightest memory limit of this process's control groups (version 2, and version 1's
// memory controller), each group's parents included; nothing when none is set.
std::optional<int64_t> ControlGroupLimit() {
  std::optional<int64_t> tightest;
  const auto consider = [&](const std::string& root, std::string group, const char* file) {
    for (;;) {
      if (const auto limit = ReadLimitFile(root + group + "/" + file)) {
        tightest = tightest ? std::min(*tightest, *limit) : *limit;
      }
      if (group.empty() || group == "/") break;
      group.erase(group.rfind('/'));
    }
  };
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    if (line.starts_with("0::")) consider("/sys/fs/cgroup", line.substr(3), "memory.max");
    const size_t controller = line.find(":memory:");
    if (controller != std::string::npos) {
      consider("/sys/fs/cgroup/memory", line.substr(controller + 8), "memory.limit_in_bytes");
    }
  }
  return tightest;
}

}  // namespace

int64_t MemoryBudgetBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  int64_t total = pages > 0 && pageSize > 0 ? int64_t{pages} * pageSize : 4096 * kMiB;
  if (const auto limit = ControlGroupLimit()) total = std::min(total, *limit);
  // Half: the rest stays for the run itself, the desktop and whatever else the user runs.
  return total / 2;
}

int HelpersWithinBudget(int wanted, int64_t perHelperBytes, int64_t budgetBytes) {
  if (perHelperBytes <= 0) return std::max(wanted, 1);
  const int64_t fitting = std::max<int64_t>(budgetBytes / perHelperBytes, 1);
  return static_cast<int>(std::clamp<int64_t>(fitting, 1, std::max(wanted, 1)));
}

int64_t DefaultMemoryLimitBytes(int helpers) { return MemoryBudgetBytes() / std::max(helpers, 1); }

int64_t DefaultFileTimeoutMs(int64_t fileBytes) {
  return (300 + 2 * (std::max<int64_t>(fileBytes, 0) / kMiB)) * 1000;
}

HelperPool::HelperPool(const Settings& settings, const HelperOptions& options, std::string program)
    : settings_(settings), options_(options), program_(std::move(program)) {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

HelperPool::~HelperPool() {
  End();
  for (const int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void HelperPool::Interrupt() {
  interrupted_ = true;
  // Only async-signal-safe calls here: a front end may call this from a signal handler.
  if (wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_[1], &byte, 1);
  }
}

size_t HelperPool::RunningHelpers() const {
  return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(),
                                           [](const Slot& s) { return s.process != nullptr; }));
}

bool HelperPool::AnyHelper() const { return RunningHelpers() > 0; }

std::string HelperPool::StartProblem() const {
  std::lock_guard guard(startProblemLock_);
  return startProblem_;
}

void HelperPool::Begin(const std::vector<InputSet::Item>& walk, const RunState& state) {
  End();
  interrupted_ = false;
  if (wake_[0] >= 0) {
    char drain[64];
    while (read(wake_[0], drain, sizeof drain) > 0) {
    }
  }
  walk_ = walk;
  run_ = state;
  {
    std::lock_guard guard(startProblemLock_);
    startProblem_.clear();
  }
  oneAtATime_ = NeedsOneFileAtATime(settings_);
  carryRandom_ = settings_.tiffFrameLoading == 4;
  size_t helpers = oneAtATime_         ? 1
                   : options_.jobs > 0 ? static_cast<size_t>(options_.jobs)
                                       : static_cast<size_t>(DefaultHelperCount());
  helpers = std::min(helpers, walk_.size());
  // The helpers' limits together stay within the budget: more helpers than fit with their
  // limit are not started; by default the budget is shared, each with at least kMinHelperMemory.
  const int64_t budget = MemoryBudgetBytes();
  const int64_t perHelper =
      options_.memoryLimitMb > 0 ? options_.memoryLimitMb * kMiB : kMinHelperMemory;
  helpers = static_cast<size_t>(
      HelpersWithinBudget(static_cast<int>(std::max<size_t>(helpers, 1)), perHelper, budget));
  memoryLimitBytes_ = options_.memoryLimitMb > 0
                          ? options_.memoryLimitMb * kMiB
                          : DefaultMemoryLimitBytes(static_cast<int>(helpers));
  if (walk_.empty()) helpers = 0;
  // The cores the helpers leave over go to encoding a large page on several threads: one file
  // alone gets every core, a batch that keeps every helper busy one thread per page.
  run_.encodeThreads =
      std::max(1, DefaultHelperCount() / static_cast<int>(std::max<size_t>(helpers, 1)));
  files_.assign(walk_.size(), FileState::Waiting);
  nextToStart_ = 0;
  StartHelpers(helpers);
}

std::unique_ptr<HelperProcess> HelperPool::StartHelper() {
  std::string why;
  std::unique_ptr<HelperProcess> helper = HelperProcess::Start(program_, &why);
  if (helper) {
    helperIds_.insert(helper->Id());
    if (helper->Send(EncodeRun(settings_, run_, memoryLimitBytes_))) return helper;
    why = "it did not answer";
  }
  std::lock_guard guard(startProblemLock_);
  if (startProblem_.empty()) startProblem_ = "cannot start a helper process: " + why;
  return nullptr;
}

void HelperPool::StartHelpers(size_t count) {
  // Started together, they load the program side by side; then each must say it is ready.
  std::vector<std::unique_ptr<HelperProcess>> starting;
  for (size_t i = 0; i < count; ++i) {
    if (auto helper = StartHelper()) starting.push_back(std::move(helper));
  }
  const int64_t deadline = NowMs() + std::chrono::milliseconds(kStartTimeout).count();
  for (auto& helper : starting) {
    const auto left = std::chrono::milliseconds(std::max<int64_t>(deadline - NowMs(), 0));
    const std::optional<std::string> answer = helper->Receive(left);
    if (answer && *answer == kReadyMessage) {
      slots_.push_back({std::move(helper), {}, 0});
    } else {
      NoteUnreadyHelper();
    }
  }
}

bool HelperPool::StartFile(Slot& slot, size_t file, const RunState& state) {
  const InputSet::Item& item = walk_[file];
  const HelperJob job{static_cast<int64_t>(file), item.path, item.entry.subfolder,
                      CaptureCarriedState(state, carryRandom_)};
  const std::string message = EncodeJob(job);
  // A helper may have died while idle; its replacement gets the file instead.
  if (!slot.process->Send(message)) {
    ReplaceHelper(slot, "the helper stopped answering");
    if (!slot.process || !slot.process->Send(message)) return false;
  }
  slot.file = file;
  const int64_t limitMs = options_.fileTimeoutSeconds > 0
                              ? int64_t{options_.fileTimeoutSeconds} * 1000
                              : DefaultFileTimeoutMs(FileSize(item.path));
  slot.limitMs = limitMs;
  slot.startedMs = NowMs();
  slot.deadlineMs = slot.startedMs + limitMs;
  files_[file] = FileState::Running;
  return true;
}

void HelperPool::StartFilesAhead(size_t index, const RunState& state) {
  // Files start in walking order. How far ahead of the worker they may run is bounded, so that
  // one slow file does not let thousands of finished ones pile up in temporary files.
  nextToStart_ = std::max(nextToStart_, index);
  const size_t limit = std::min(walk_.size(), index + 2 * slots_.size());
  for (Slot& slot : slots_) {
    if (nextToStart_ >= limit) break;
    if (!slot.process || slot.file) continue;
    if (StartFile(slot, nextToStart_, state)) ++nextToStart_;
  }
}

bool HelperPool::Convert(size_t index, RunState& state) {
  if (index >= files_.size()) return false;
  while (files_[index] != FileState::Done) {
    if (interrupted_) {
      state.failureReason = "interrupted";
      return false;
    }
    if (!oneAtATime_) {
      StartFilesAhead(index, state);
    } else if (files_[index] == FileState::Waiting) {
      // The file starts only now, from the state the files before it left.
      for (Slot& slot : slots_) {
        if (slot.process && !slot.file && StartFile(slot, index, state)) break;
      }
    }
    if (files_[index] == FileState::Waiting && !AnyHelper()) {
      // A last try, for a helper limit that has eased since; else the file fails, untouched.
      if (std::unique_ptr<HelperProcess> fresh = StartHelper()) {
        const std::optional<std::string> answer = fresh->Receive(kStartTimeout);
        if (answer && *answer == kReadyMessage) {
          slots_.push_back({std::move(fresh), {}, 0});
          continue;
        }
        NoteUnreadyHelper();
      }
      files_[index] = FileState::Done;
      nextToStart_ = std::max(nextToStart_, index + 1);
      state.failureReason = StartProblem();
      return false;
    }
    WaitForHelpers();
  }
  const auto found = results_.find(index);
  if (found == results_.end()) return false;
  const std::optional<HelperResult> result = std::move(found->second);
  results_.erase(found);
  if (const auto took = durations_.find(index); took != durations_.end()) {
    state.fileMilliseconds = took->second;
    durations_.erase(took);
  }
  if (const auto failure = failures_.find(index); failure != failures_.end()) {
    state.failureReason = failure->second;
    failures_.erase(failure);
  }
  // The helper that just finished gets its next file before this one is put in place.
  if (!oneAtATime_) StartFilesAhead(index + 1, state);
  // A helper that failed took what it changed with it: the state stays as the files before left it.
  if (!result) return false;
  if (oneAtATime_) RestoreCarriedState(result->carried, state);
  return Commit(*result, state);
}

void HelperPool::WaitForHelpers() {
  std::vector<pollfd> channels;
  std::vector<Slot*> owners;
  int64_t nearest = -1;
  const int64_t now = NowMs();
  for (Slot& slot : slots_) {
    if (!slot.process) continue;
    // Idle helpers are watched too: one that dies while waiting is replaced right away.
    channels.push_back({slot.process->Channel(), POLLIN, 0});
    owners.push_back(&slot);
    if (slot.file) {
      const int64_t left = std::max<int64_t>(slot.deadlineMs - now, 0);
      nearest = nearest < 0 ? left : std::min(nearest, left);
    }
  }
  if (channels.empty()) return;
  if (wake_[0] >= 0) channels.push_back({wake_[0], POLLIN, 0});
  const int timeout = nearest < 0 ? -1 : static_cast<int>(std::min<int64_t>(nearest, 1 << 30));
  if (poll(channels.data(), channels.size(), timeout) < 0 && errno != EINTR) return;

  for (size_t i = 0; i < owners.size(); ++i) {
    if (channels[i].revents == 0) continue;
    Slot& slot = *owners[i];
    const std::optional<std::string> message = slot.process->Receive();
    HelperResult result;
    if (message && slot.file && DecodeResult(*message, result) &&
        result.id == static_cast<int64_t>(*slot.file)) {
      files_[*slot.file] = FileState::Done;
      results_[*slot.file] = std::move(result);
      durations_[*slot.file] = NowMs() - slot.startedMs;
      slot.file.reset();
    } else {
      // Gone or garbled: a helper that died is given a moment to be reaped, so that the
      // reason can say how it ended.
      slot.process->CloseChannel();
      slot.process->WaitForEnd(kDeathGrace);
      const std::string ended = slot.process->HowItEnded();
      ReplaceHelper(slot, ended.empty() ? "the helper stopped answering" : "helper " + ended);
    }
  }
  const int64_t later = NowMs();
  for (Slot& slot : slots_) {
    if (slot.process && slot.file && later >= slot.deadlineMs) {
      ReplaceHelper(slot, "timed out after " + std::to_string(slot.limitMs / 1000) + " s");
    }
  }
}

void HelperPool::NoteUnreadyHelper() {
  std::lock_guard guard(startProblemLock_);
  if (startProblem_.empty()) startProblem_ = "cannot start a helper process: it did not answer";
}

void HelperPool::ReplaceHelper(Slot& slot, const std::string& reason) {
  const pid_t failed = slot.process->Id();
  slot.process->Kill();
  if (slot.file) {
    files_[*slot.file] = FileState::Done;
    results_[*slot.file] = std::nullopt;  // the file is not converted
    failures_[*slot.file] = reason;
    slot.file.reset();
  }
  RemoveTemporaryFiles({failed});
  slot.process.reset();
  if (std::unique_ptr<HelperProcess> fresh = StartHelper()) {
    const std::optional<std::string> answer = fresh->Receive(kStartTimeout);
    if (answer && *answer == kReadyMessage) {
      slot.process = std::move(fresh);
    } else {
      NoteUnreadyHelper();
    }
  }
}

bool HelperPool::Commit(const HelperResult& result, RunState& state) {
  // As ConvertFile does it: every page is named in turn, and the file counts only when every
  // selected page was written.
  state.failureReason = result.reason;
  bool saved = result.converted;
  for (const HelperPage& page : result.pages) {
    const std::string target = NameOutputPage(settings_, state, page.facts);
    if (page.temporaryPath.empty()) {
      saved = false;
      continue;
    }
    if (!OutputNameAllowed(settings_, state, target)) {
      DiscardTemporary(page.temporaryPath);
      saved = false;
    } else if (!PlaceOutputPage(settings_, state, page.temporaryPath, target)) {
      saved = false;
    }
  }
  return saved;
}

void HelperPool::RemoveTemporaryFiles(const std::set<pid_t>& owners) {
  if (owners.empty() || run_.outputFolder.empty()) return;
  std::set<std::string> pending;
  for (const auto& [file, result] : results_) {
    if (!result) continue;
    for (const HelperPage& page : result->pages) pending.insert(page.temporaryPath);
  }
  DIR* folder = opendir(run_.outputFolder.c_str());
  if (folder == nullptr) return;
  std::vector<std::string> doomed;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    const std::string path = run_.outputFolder + name;
    for (const pid_t owner : owners) {
      if (IsTemporaryOutputNameOf(name, owner) && !pending.contains(path)) {
        doomed.push_back(path);
        break;
      }
    }
  }
  closedir(folder);
  for (const std::string& path : doomed) DiscardTemporary(path);
}

void HelperPool::End() {
  // Helpers still busy work on files the run will not take any more: they are killed. Idle
  // ones are asked to leave and all of them leave together.
  for (Slot& slot : slots_) {
    if (slot.process && slot.file) slot.process->Kill();
  }
  for (Slot& slot : slots_) {
    if (slot.process) slot.process->CloseChannel();
  }
  for (Slot& slot : slots_) {
    if (slot.process) slot.process->Stop(kLeaveGrace);
  }
  slots_.clear();
  for (const auto& [file, result] : results_) {
    if (!result) continue;
    for (const HelperPage& page : result->pages) {
      if (!page.temporaryPath.empty()) DiscardTemporary(page.temporaryPath);
    }
  }
  results_.clear();
  failures_.clear();
  durations_.clear();
  RemoveTemporaryFiles(helperIds_);
  helperIds_.clear();
  files_.clear();
  walk_.clear();
}

}  // namespace pictorix
