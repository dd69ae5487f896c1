// What travels between a run and its helpers must arrive unchanged: a setting off by one bit, or
// a random source one draw apart, gives a different output file.
#include "batch/helper_protocol.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <thread>

#include "settings/settings_table.h"

namespace pictorix {
namespace {

// The run is encoded and decoded once, with every setting row given its own non-default value, so
// a row that is dropped, swapped with another or rounded shows up as a mismatch named by its key.
TEST(HelperProtocol, TheRunArrivesWithEverySettingExact) {
  Settings settings;
  // Starting from the defaults gives the Float rows, which the loop below skips, a defined value
  // that still has to survive the round trip.
  SetDefaults(settings, true);
  // A value for every row that differs from its default and from every other row's.
  int n = 0;
  // The counter n starts at 1 for the first row, so no two rows get the same number and a value
  // carried into the wrong row cannot compare equal by chance.
  for (const SettingDef& def : SettingsTable()) {
    ++n;
    if (def.type == SettingType::Text) {
      // Text rows get a non-ASCII UTF-8 sequence, a line break, percent signs and double quotes,
      // all of which a text encoding would have to escape to pass them through.
      SetSettingFromText(settings, def, "r\xC3\xA9glage " + std::to_string(n) + "\n%n% \"x\"");
    } else if (def.type != SettingType::Float) {
      // Byte rows get -n and the other non-float rows get n * 7, so the third row becomes -3 if it
      // is a Byte and 21 otherwise.
      SetSettingFromText(settings, def, std::to_string(def.type == SettingType::Byte ? -n : n * 7));
    }
  }
  settings.imageGamma = 1.23456789f;  // more digits than the configuration file keeps
  RunState state;
  state.outputFolder = "/out/ü/";
  state.outputExtension = "jpg";
  state.formatId = 2;
  state.outputDepth = 8;
  state.automaticDepth = false;
  // The value holds low bits and bit 16 together (65631), so the check on saveFlags fails if
  // either part is lost in transit.
  state.saveFlags = 95 | 0x10000;
  state.encodeThreads = 3;

  Settings received;
  RunState receivedState;
  int64_t memoryLimit = 0;
  // 3 << 30 is 3221225472, which is more than a 32-bit signed int holds, so the memory limit has
  // to travel in 64 bits to arrive equal.
  ASSERT_TRUE(DecodeRun(EncodeRun(settings, state, int64_t{3} << 30), received, receivedState,
                        memoryLimit));
  for (const SettingDef& def : SettingsTable()) {
    // Going through SettingToText checks every row type the same way, and the streamed key names
    // the row that differs.
    EXPECT_EQ(SettingToText(received, def), SettingToText(settings, def)) << def.key;
  }
  // The float's raw bits are compared, so a change in the last bit is caught even where equality
  // on text with fewer digits would round it away.
  EXPECT_EQ(std::bit_cast<uint32_t>(received.imageGamma),
            std::bit_cast<uint32_t>(settings.imageGamma));
  EXPECT_EQ(receivedState.outputFolder, state.outputFolder);
  EXPECT_EQ(receivedState.outputExtension, "jpg");
  EXPECT_EQ(receivedState.formatId, 2);
  EXPECT_EQ(receivedState.outputDepth, 8);
  EXPECT_FALSE(receivedState.automaticDepth);
  EXPECT_EQ(receivedState.saveFlags, state.saveFlags);
  EXPECT_EQ(receivedState.encodeThreads, 3);
  EXPECT_EQ(memoryLimit, int64_t{3} << 30);
}

TEST(HelperProtocol, JobsAndResultsCarryTheStateTheFilesBeforeLeft) {
  RunState before;
  before.random.seed(99);
  // Seventeen draws move the source past its seeded start, so only a carried position, not just a
  // re-seed with 99, keeps the receiver's draws in step.
  for (int i = 0; i < 17; ++i) before.Draw(1, 99999);
  before.counter = 41;
  before.randomNumber = 12345;
  before.outputWidth = 640;
  before.outputHeight = 480;
  before.outputDepth = 24;
  before.outputBpp = 24;
  before.sourceDepth = 16;

  // The second argument asks for the random source to be carried along; the case below passes
  // false and expects it to be left out.
  HelperJob job{7, "/in/a b.tif", "x/y/", CaptureCarriedState(before, true)};
  HelperJob receivedJob;
  ASSERT_TRUE(DecodeJob(EncodeJob(job), receivedJob));
  RunState after;
  RestoreCarriedState(receivedJob.carried, after);
  EXPECT_EQ(receivedJob.id, 7);
  EXPECT_EQ(receivedJob.inputPath, "/in/a b.tif");
  EXPECT_EQ(receivedJob.relativeSubfolder, "x/y/");
  EXPECT_EQ(after.counter, 41);
  EXPECT_EQ(after.randomNumber, 12345);
  EXPECT_EQ(after.outputWidth, 640);
  EXPECT_EQ(after.outputHeight, 480);
  EXPECT_EQ(after.outputBpp, 24);
  EXPECT_EQ(after.sourceDepth, 16);
  // Five matching draws in a row show that the restored source continues from the sender's exact
  // position.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(after.Draw(1, 99999), before.Draw(1, 99999));

  // Without the random source, the receiver's own one is left alone.
  RunState own;
  own.random.seed(5);
  // The copy is taken before the restore, so matching draws prove the receiver's own source was
  // left untouched.
  RunState ownCopy = own;
  RestoreCarriedState(CaptureCarriedState(before, false), own);
  EXPECT_EQ(own.Draw(1, 99999), ownCopy.Draw(1, 99999));

  // The second page has an empty temporary path and the result is marked not converted with a
  // reason, so empty strings and the failure path are carried as well.
  HelperResult result{7,
                      {{{1, true, 30, 20, 24}, "/out/.t1"}, {{2, true, 40, 20, 8}, ""}},
                      {},
                      false,
                      "cannot write: No space left on device"};
  HelperResult receivedResult;
  const std::string bytes = EncodeResult(result);
  ASSERT_TRUE(DecodeResult(bytes, receivedResult));
  ASSERT_EQ(receivedResult.pages.size(), 2u);
  EXPECT_EQ(receivedResult.pages[1].facts.pageNumber, 2);
  EXPECT_TRUE(receivedResult.pages[1].facts.numbered);
  EXPECT_EQ(receivedResult.pages[1].facts.width, 40);
  EXPECT_EQ(receivedResult.pages[1].facts.outputDepth, 8);
  EXPECT_EQ(receivedResult.pages[0].temporaryPath, "/out/.t1");
  EXPECT_EQ(receivedResult.pages[1].temporaryPath, "");
  EXPECT_FALSE(receivedResult.converted);
  EXPECT_EQ(receivedResult.reason, result.reason);

  // A message cut short or of another kind is refused, not half read.
  EXPECT_FALSE(DecodeResult(bytes.substr(0, bytes.size() - 1), receivedResult));
  // Job bytes handed to DecodeResult are refused, which shows that each message carries its kind
  // and that the decoder checks it.
  EXPECT_FALSE(DecodeResult(EncodeJob(job), receivedResult));
  Settings settings;
  int64_t limit = 0;
  EXPECT_FALSE(DecodeRun(EncodeJob(job), settings, after, limit));
}

TEST(HelperProtocol, PreviewsAreToldFromFileJobsAndArriveWithPicturesThatHoldTheirPixels) {
  const PreviewJob job{"/in/a b.tif", "x/", "/tmp/work/", 2, 640};
  const std::string jobBytes = EncodePreviewJob(job);
  // The kind can be read from the bytes alone, before anything is decoded, so a receiver can tell
  // which decoder to use.
  EXPECT_TRUE(IsPreviewJob(jobBytes));
  EXPECT_FALSE(IsPreviewJob(EncodeJob(HelperJob{0, "/in/a b.tif", "", {}})));
  HelperJob fileJob;
  // DecodeJob refuses preview bytes, so a preview can never be mistaken for a file job.
  EXPECT_FALSE(DecodeJob(jobBytes, fileJob));
  PreviewJob received;
  ASSERT_TRUE(DecodePreviewJob(jobBytes, received));
  EXPECT_EQ(received.inputPath, job.inputPath);
  EXPECT_EQ(received.relativeSubfolder, "x/");
  EXPECT_EQ(received.workFolder, "/tmp/work/");
  EXPECT_EQ(received.page, 2);
  EXPECT_EQ(received.pictureLimit, 640);

  PagePreview preview;
  preview.pageCount = 3;
  preview.page = 2;
  preview.pageWidth = 40;
  preview.pageHeight = 20;
  // A 2 x 1 picture takes six bytes, three per pixel; the converted one is 1 x 1 with three bytes.
  preview.original = {2, 1, "abcdef"};
  preview.converted = {1, 1, "xyz"};
  preview.outputWidth = 30;
  preview.outputBytes = 1234;
  preview.outputPath = "/out/a b[3].jpg";
  PagePreview back;
  ASSERT_TRUE(DecodePreviewResult(EncodePreviewResult(preview), back));
  EXPECT_EQ(back.original.rgb, "abcdef");
  EXPECT_EQ(back.converted.width, 1);
  EXPECT_EQ(back.pageWidth, 40);
  EXPECT_EQ(back.outputBytes, 1234);
  EXPECT_EQ(back.outputPath, preview.outputPath);
  // A picture whose bytes do not match its size would be read past its end when shown.
  for (const PreviewPicture& wrong :
       {PreviewPicture{2, 2, "abcdef"}, PreviewPicture{-2, -1, "abcdef"}}) {
    // The first picture needs 12 bytes but has 6. The second multiplies out to 2 pixels and 6
    // bytes, so its negative sides must be refused on their own and not only through the product.
    preview.converted = wrong;
    EXPECT_FALSE(DecodePreviewResult(EncodePreviewResult(preview), back)) << wrong.width;
  }
}

TEST(HelperProtocol, MessagesLargerThanTheSocketBufferArriveWhole) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  // Three mebibytes is far more than the socket buffer, so SendMessage has to keep writing after
  // partial writes and ReceiveMessage has to gather every piece.
  std::string large(3 << 20, '\0');
  // The byte values change with each index and also shift with each 4096-byte block, so a chunk
  // that is lost, repeated or out of order changes the received string.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + i / 4096);
  // The send runs on its own thread because it blocks until the reader drains the socket; doing
  // both on one thread would hang.
  std::thread sender([&] {
    EXPECT_TRUE(SendMessage(ends[0], large));
    // An empty message must arrive as "" and stay distinct from the end of the stream, which the
    // third receive checks.
    EXPECT_TRUE(SendMessage(ends[0], ""));
    // Closing the sending end is what makes the third ReceiveMessage return nullopt.
    close(ends[0]);
  });
  EXPECT_EQ(ReceiveMessage(ends[1]), large);
  EXPECT_EQ(ReceiveMessage(ends[1]), "");
  EXPECT_EQ(ReceiveMessage(ends[1]), std::nullopt);  // the other side has gone
  sender.join();
  close(ends[1]);
  // Sending to a closed socket fails instead of raising SIGPIPE.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  // The peer end is closed first, so the send below writes to a socket with no reader.
  close(ends[1]);
  EXPECT_FALSE(SendMessage(ends[0], "anybody?"));
  close(ends[0]);
}

}  // namespace
}  // namespace pictorix
