// The program's helper mode: a process that converts the files a conversion run hands it, one
// at a time, so that a decoder that crashes, hangs or runs out of memory takes only that file
// down, and so that several files can be converted at once with nothing shared between them.
// It is started by the run itself (HelperProcess), never by a user, and is not in the help.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "batch/helper_protocol.h"
#include "engine/conversion_context.h"
#include "settings/settings.h"

namespace pictorix {

// The first program argument that selects the helper mode; the socket's descriptor and the
// starting process's id follow.
inline constexpr const char* kHelperArgument = "--internal-helper";
inline constexpr int kHelperChannelFd = 3;
// The name helpers show in process lists (at most 15 characters, the kernel's limit).
inline constexpr const char* kHelperProcessName = "pictorix-helper";

// True when the program was started as a helper.
bool IsHelperInvocation(int argc, char** argv);

// What a helper's frame and watermark stages draw with, and whatever that points into.
struct HelperContext {
  ConversionContext context;
  std::shared_ptr<const void> keep;
};
// Makes a helper's context from the run's settings, the same as the front end makes it for
// converting in its own process. Nothing when that fails: the helper then does not start, and
// the run converts in its own process instead.
using HelperContextBuilder = std::function<std::optional<HelperContext>(const Settings&)>;

// Converts one job's file as a helper does: every selected page into its own temporary file in
// the output folder, left there for the run to name and move into place (or remove).
// `afterFirstPage`, when given, is called with the input path once the first page has reached
// the save step.
HelperResult ConvertJob(const HelperJob& job, const Settings& settings, RunState& state,
                        const ConversionContext& context,
                        const std::function<void(const std::string&)>& afterFirstPage = {});

// The helper's whole life: receives the run, converts jobs until the run closes the socket.
// Returns the process exit status.
int RunConversionHelper(int argc, char** argv, const HelperContextBuilder& buildContext);

}  // namespace pictorix
