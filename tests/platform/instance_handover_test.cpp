#include "platform/instance_handover.h"

#include <gtest/gtest.h>

namespace pictorix {
namespace {

using Paths = std::vector<std::string>;

TEST(HandoverMessage, CarriesAbsolutePathsWithAnyCharacters) {
  const Paths paths = {"/scans/page 1.tif", "/scans/ünï\ncode/", "/"};
  EXPECT_EQ(ParseHandoverMessage(HandoverMessage(paths)), paths);
  EXPECT_EQ(ParseHandoverMessage(HandoverMessage({})), Paths{});  // just "to the front"
}

TEST(HandoverMessage, AnythingElseIsNotOne) {
  const std::string whole = HandoverMessage({"/a.tif", "/b.tif"});
  const std::string cases[] = {
      "",
      "GET / HTTP/1.0\r\n\r\n",
      std::string("pictorix-open") + "/a.tif",  // the opening without its end
      whole.substr(0, whole.size() - 1),        // the last path cut short
      HandoverMessage({"relative/a.tif"}),      // paths are made absolute by the start
      HandoverMessage({"/a.tif", ""}),          // an empty path
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(ParseHandoverMessage(bytes), std::nullopt) << bytes;
  }
}

TEST(HandoverMessage, NobodyListeningIsNoHandover) {
  EXPECT_FALSE(HandOverToRunningWindow("/nonexistent/folder/window.socket", {"/a.tif"}));
  EXPECT_FALSE(HandOverToRunningWindow(std::string(200, 'x'), {}));  // too long for a socket
}

}  // namespace
}  // namespace pictorix
