// A share of a sharded batch learns from the whole list which names inputs of other shares
// write before its own, as one run over the list would have written them first.
#include "engine/foreseen_names.h"

#include <gtest/gtest.h>

#include "engine/convert_file.h"
#include "engine/output_naming.h"

namespace pictorix {
namespace {

// Tests for how a share of a sharded batch foresees names written by inputs of other shares, built
// from the whole input list. ClaimCase drives one ForeseenNames per case and asks EarlierClaim
// whether a target name is already claimed by an earlier input of another share. The other tests
// check that InsertPageSuffix and RemovePageSuffix undo each other, and that NamesFollowFromList
// accepts only masks whose names can be worked out from the list alone. Each case builds its own
// Settings and RunState, so the cases share no state.
struct ClaimCase {
  const char* what;
  const char* mask;
  bool keepSubfolders;
  int32_t tiffFrameLoading;
  std::vector<ListedInput> inputs;  // the whole list in walking order
  std::vector<int> pages;           // of each input; 0: unreadable
  // The share of each input, parallel to `inputs`; inputs with the same share as `myShare` are
  // left to the run itself.
  std::vector<int> shareOf;
  int myShare;
  const char* target;  // a name the share's input at `place` is about to write
  // Index into `inputs` of the asking input; only inputs before it can claim a name.
  size_t place;
  const char* claimedBy;  // the earlier input of another share, or null
};

TEST(ForeseenNames, ClaimsOfEarlierInputsOfOtherShares) {
  // Two inputs with the same file name in different subfolders; the second member is the subfolder
  // kept when keepSubfolders is on.
  const std::vector<ListedInput> sameName = {{"/in/x/a.tif", "x/"}, {"/in/y/a.tif", "y/"}};
  // The second input's own name looks like the first input's second page name, so page names and
  // file names can meet.
  const std::vector<ListedInput> paged = {{"/in/a.tif", ""}, {"/in/a[2].tif", ""}};
  // The same two names in the reverse order, so the page-numbered name comes first and the
  // multi-page input second.
  const std::vector<ListedInput> pagedLater = {{"/in/a[2].tif", ""}, {"/in/a.tif", ""}};
  const ClaimCase cases[] = {
      {"same name, earlier in another share",
       "",
       false,
       0,
       sameName,
       {1, 1},
       {0, 1},
       1,
       "/out/a.jpg",
       1,
       "/in/x/a.tif"},
      {"the earlier one itself writes first",
       "",
       false,
       0,
       sameName,
       {1, 1},
       {0, 1},
       0,
       "/out/a.jpg",
       0,
       nullptr},
      {"both in this share: the run itself remembers",
       "",
       false,
       0,
       sameName,
       {1, 1},
       {1, 1},
       1,
       "/out/a.jpg",
       1,
       nullptr},
      {"an unreadable earlier input writes nothing",
       "",
       false,
       0,
       sameName,
       {0, 1},
       {0, 1},
       1,
       "/out/a.jpg",
       1,
       nullptr},
      {"kept subfolders part them",
       "",
       true,
       0,
       sameName,
       {1, 1},
       {0, 1},
       1,
       "/out/y/a.jpg",
       1,
       nullptr},
      {"%n% counts the whole list",
       "%filename%_%n%.%ext%",
       false,
       0,
       sameName,
       {1, 1},
       {0, 1},
       1,
       "/out/a_00002.jpg",
       1,
       nullptr},
      {"numbered pages of both",
       "",
       false,
       0,
       sameName,
       {2, 3},
       {0, 1},
       1,
       "/out/a[2].jpg",
       1,
       "/in/x/a.tif"},
      {"pages beyond the earlier input's",
       "",
       false,
       0,
       sameName,
       {2, 3},
       {0, 1},
       1,
       "/out/a[3].jpg",
       1,
       nullptr},
      {"one page and several do not meet",
       "",
       false,
       0,
       sameName,
       {1, 2},
       {0, 1},
       1,
       "/out/a[1].jpg",
       1,
       nullptr},
      {"a page name of an earlier input",
       "",
       false,
       0,
       paged,
       {3, 1},
       {0, 1},
       1,
       "/out/a[2].jpg",
       1,
       "/in/a.tif"},
      {"an earlier input of one page has no page names",
       "",
       false,
       0,
       paged,
       {1, 1},
       {0, 1},
       1,
       "/out/a[2].jpg",
       1,
       nullptr},
      {"a page of the later input meets an earlier name",
       "",
       false,
       0,
       pagedLater,
       {1, 3},
       {0, 1},
       1,
       "/out/a[2].jpg",
       1,
       "/in/a[2].tif"},
      {"one page chosen: no page names",
       "",
       false,
       1,
       paged,
       {3, 1},
       {0, 1},
       1,
       "/out/a[2].jpg",
       1,
       nullptr},
      {"names that need the page cannot be foreseen",
       "%width%.%ext%",
       false,
       0,
       sameName,
       {1, 1},
       {0, 1},
       1,
       "/out/0.jpg",
       1,
       nullptr},
  };
  for (const ClaimCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings;
    SetDefaults(settings, true);
    settings.filenameMask = c.mask;
    settings.keepSubfolders = c.keepSubfolders ? 1 : 0;
    settings.tiffFrameLoading = c.tiffFrameLoading;
    RunState state;
    state.outputFolder = "/out/";
    state.outputExtension = "jpg";
    // Gives the page count for a path by finding it in the case's list; a path not in the list
    // counts as 0, the same as an unreadable input.
    const auto pagesOf = [&](const std::string& path) {
      for (size_t i = 0; i < c.inputs.size(); ++i) {
        if (c.inputs[i].path == path) return c.pages[i];
      }
      return 0;
    };
    const ForeseenNames names(settings, state, c.inputs, c.shareOf, c.myShare, pagesOf);
    const std::string* claim = names.EarlierClaim(c.target, c.place);
    if (c.claimedBy == nullptr) {
      // The streamed message is only evaluated when the expectation fails, and it fails only when
      // `claim` is not null, so the dereference never sees null.
      EXPECT_EQ(claim, nullptr) << *claim;
    } else {
      ASSERT_NE(claim, nullptr);
      EXPECT_EQ(*claim, c.claimedBy);
    }
  }
}

// Round trips over a plain name, a non-ASCII name, a name already holding brackets and a
// four-letter extension, for pages 1, 2 and 117.
TEST(ForeseenNames, PageSuffixesComeOffAsTheyWentOn) {
  for (const char* name : {"/out/scan.jpg", "/out/ü.jpg", "/out/x[3]y.jpg", "/out/a.jpeg"}) {
    for (const int page : {1, 2, 117}) {
      // The extension argument is the length of the extension without its dot: 4 for "jpeg" and 3
      // for "jpg".
      const size_t extension = std::string_view(name).ends_with(".jpeg") ? 4 : 3;
      EXPECT_EQ(RemovePageSuffix(InsertPageSuffix(name, extension, page), extension), name);
    }
  }
  // RemovePageSuffix fails on a name with no suffix, empty brackets, a non-digit page, or a name
  // that is only the extension.
  EXPECT_FALSE(RemovePageSuffix("/out/scan.jpg", 3));
  EXPECT_FALSE(RemovePageSuffix("/out/scan[].jpg", 3));
  EXPECT_FALSE(RemovePageSuffix("/out/scan[x].jpg", 3));
  EXPECT_FALSE(RemovePageSuffix("jpg", 3));
}

// Masks that use only file name, extension and counter tokens (with bracketed modifiers) or plain
// text are foreseeable; width, height, random, date and depth tokens need the page or the moment
// and are not. An empty mask counts as foreseeable.
TEST(NamesFollowFromList, OnlyNameExtensionAndCounterTokens) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"%filename[T]%_%n%.%EXT[u]%", true},
      {"scan.%ext%", true},
      {"%filename%_%width%x%height%.%ext%", false},
      {"%rnd%.%ext%", false},
      {"%yyyy%-%filename%.%ext%", false},
      {"%bpp%.%ext%", false},
      {"%filename%mm%.%ext%", true},  // "mm%" follows a token: plain text
  };
  for (const auto& [mask, fromList] : cases) {
    Settings settings;
    SetDefaults(settings, true);
    settings.filenameMask = mask;
    EXPECT_EQ(NamesFollowFromList(settings), fromList) << mask;
  }
}

}  // namespace
}  // namespace pictorix
