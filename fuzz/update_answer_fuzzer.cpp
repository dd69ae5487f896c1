// The update check's reading of what the maker's server sends: the raw HTTP answer, the version
// it names and the verdict on it; and the address of the update file, which the environment may
// replace.
//
// Input: the answer's bytes, also read as an address.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "net/update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictorix;
  const std::string_view bytes = fuzz::AsText(data, size);

  const std::string version = VersionFromResponse(bytes);
  if (version.size() > 3) fuzz::Fail("a version text longer than three characters", version);
  JudgeVersionText(version, 310);

  UnsupportedUrlReason(bytes);
  const UrlParts parts = SplitUrl(bytes);
  if (!parts.path.starts_with('/')) fuzz::Fail("a request path without its leading slash");
  if (parts.port <= 0 || parts.port > 65535) fuzz::Fail("a port out of range");
  UpdateRequestText(parts, {});
  return 0;
}
