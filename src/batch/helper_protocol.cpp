/*
 * Frames messages on the socket between the run and its helpers and packs the values each side
 * sends. A frame is a 4-byte little-endian length followed by the payload, capped at 64 MiB in
 * both directions. Inside a payload, MessageWriter stores every integer as 8 little-endian bytes
 * and every text as an 8-byte length followed by its bytes, and MessageReader reads them back in
 * the same order. The Encode and Decode pairs cover the run's settings, one file's job and result,
 * and a preview's job and result. Each decoder must read fields in exactly the order its encoder
 * writes them, and it accepts a message only if every read succeeded and nothing is left over.
 */
#include "batch/helper_protocol.h"

#include <sys/socket.h>

#include <bit>
#include <cerrno>
#include <sstream>
#include <variant>

#include "settings/settings_table.h"

namespace pictorix {
namespace {

// Nothing the two sides say comes near this; a larger length means the stream is garbage.
constexpr uint32_t kLargestMessage = 64u << 20;

// Appends the low `bytes` bytes of value, least significant first: 0x0102 with 4 bytes appends 02
// 01 00 00. Any higher bytes are dropped, so the 4-byte frame header relies on the 64 MiB cap.
void PutLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The caller must supply at least `bytes` bytes. Each byte is made unsigned before shifting, so
// 0xFF does not sign-extend into the upper bits.
uint64_t GetLittleEndian(std::string_view in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  return value;
}

// recv on a stream socket may return fewer bytes than asked for, so the loop keeps reading. A zero
// return (peer closed) or any error other than EINTR fails, so a helper that dies mid-message
// yields false, never partial data.
bool ReceiveExactly(int fd, char* buffer, size_t size) {
  while (size > 0) {
    const ssize_t got = recv(fd, buffer, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// The field order here must match ReadCarried exactly. The random state goes last, as text.
void WriteCarried(MessageWriter& out, const CarriedState& c) {
  out.Int(c.counter).Int(c.randomNumber).Int(c.sourceDepth).Int(c.outputDepth).Int(c.outputBpp);
  out.Int(c.outputWidth).Int(c.outputHeight).Text(c.random);
}

void ReadCarried(MessageReader& in, CarriedState& c) {
  c.counter = static_cast<int32_t>(in.Int());
  c.randomNumber = static_cast<int32_t>(in.Int());
  c.sourceDepth = static_cast<int32_t>(in.Int());
  c.outputDepth = static_cast<int32_t>(in.Int());
  c.outputBpp = static_cast<int32_t>(in.Int());
  c.outputWidth = static_cast<int32_t>(in.Int());
  c.outputHeight = static_cast<int32_t>(in.Int());
  c.random = in.Text();
}

// The matching check for this layout is in ReadPicture.
void WritePicture(MessageWriter& out, const PreviewPicture& picture) {
  out.Int(picture.width).Int(picture.height).Text(picture.rgb);
}

// Takes three bytes per pixel, so a 2 by 3 picture must carry 18 bytes. The product is formed in
// 64 bits, so even the largest int sides cannot overflow it.
bool ReadPicture(MessageReader& in, PreviewPicture& picture) {
  picture.width = static_cast<int>(in.Int());
  picture.height = static_cast<int>(in.Int());
  picture.rgb = in.Text();
  // A picture that does not hold its pixels would be read past its end when shown.
  return picture.width >= 0 && picture.height >= 0 &&
         picture.rgb.size() == uint64_t{3} * static_cast<uint32_t>(picture.width) *
                                   static_cast<uint32_t>(picture.height);
}

}  // namespace

// Every integer takes 8 bytes whatever its declared type, so the reader never needs to know a
// field's width.
MessageWriter& MessageWriter::Int(int64_t value) {
  PutLittleEndian(bytes_, static_cast<uint64_t>(value), 8);
  return *this;
}

// The length prefix lets a text hold any bytes, including NUL.
MessageWriter& MessageWriter::Text(std::string_view text) {
  PutLittleEndian(bytes_, text.size(), 8);
  bytes_.append(text);
  return *this;
}

// A failure is sticky: once ok_ is false, every later read returns 0 or empty text. Decoders can
// therefore read all fields and check Ok once at the end.
int64_t MessageReader::Int() {
  if (!ok_ || bytes_.size() < 8) {
    ok_ = false;
    return 0;
  }
  const uint64_t value = GetLittleEndian(bytes_, 8);
  bytes_.remove_prefix(8);
  return static_cast<int64_t>(value);
}

// A length larger than what remains fails before any allocation, so a garbled length cannot
// request a huge string.
std::string MessageReader::Text() {
  const uint64_t size = static_cast<uint64_t>(Int());
  if (!ok_ || size > bytes_.size()) {
    ok_ = false;
    return {};
  }
  std::string text(bytes_.substr(0, size));
  bytes_.remove_prefix(size);
  return text;
}

// MSG_NOSIGNAL makes send to a helper that has gone fail with an error instead of raising SIGPIPE
// in the run. The loop finishes partial sends.
bool SendMessage(int fd, std::string_view payload) {
  if (payload.size() > kLargestMessage) return false;
  std::string frame;
  frame.reserve(4 + payload.size());
  PutLittleEndian(frame, payload.size(), 4);
  frame.append(payload);
  std::string_view rest = frame;
  while (!rest.empty()) {
    const ssize_t sent = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    rest.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// The size is checked before the payload buffer is allocated.
std::optional<std::string> ReceiveMessage(int fd) {
  char header[4];
  if (!ReceiveExactly(fd, header, sizeof header)) return std::nullopt;
  const uint64_t size = GetLittleEndian(std::string_view(header, sizeof header), 4);
  if (size > kLargestMessage) return std::nullopt;
  std::string payload(size, '\0');
  if (!ReceiveExactly(fd, payload.data(), payload.size())) return std::nullopt;
  return payload;
}

// Floats travel as their bits: the configuration file's six decimals could change the gamma a
// helper works with by the last bit, and with it the output.
void WriteSettings(MessageWriter& out, const Settings& settings) {
  // Both sides walk SettingsTable in the same order. The count sent first lets ReadSettings reject
  // a message built from a table of a different length.
  const auto table = SettingsTable();
  out.Int(static_cast<int64_t>(table.size()));
  for (const SettingDef& def : table) {
    if (const auto* member = std::get_if<float Settings::*>(&def.field)) {
      out.Int(std::bit_cast<uint32_t>(settings.**member));
    } else {
      out.Text(SettingToText(settings, def));
    }
  }
}

bool ReadSettings(MessageReader& in, Settings& settings) {
  const auto table = SettingsTable();
  if (in.Int() != static_cast<int64_t>(table.size())) return false;
  for (const SettingDef& def : table) {
    if (const auto* member = std::get_if<float Settings::*>(&def.field)) {
      // Rebuilds the exact float from the 32 bits WriteSettings sent.
      settings.** member = std::bit_cast<float>(static_cast<uint32_t>(in.Int()));
    } else {
      SetSettingFromText(settings, def, in.Text());
    }
  }
  return in.Ok();
}

// Holds the run-wide fields a helper needs for every file: output place, format, depth, save flags
// and its memory limit.
std::string EncodeRun(const Settings& settings, const RunState& state, int64_t memoryLimitBytes) {
  MessageWriter out;
  WriteSettings(out, settings);
  out.Text(state.outputFolder).Text(state.outputExtension).Int(state.formatId);
  out.Int(state.outputDepth).Int(state.automaticDepth ? 1 : 0).Int(state.saveFlags);
  out.Int(memoryLimitBytes).Int(state.encodeThreads);
  return out.Bytes();
}

bool DecodeRun(std::string_view message, Settings& settings, RunState& state,
               int64_t& memoryLimitBytes) {
  MessageReader in(message);
  if (!ReadSettings(in, settings)) return false;
  state.outputFolder = in.Text();
  state.outputExtension = in.Text();
  state.formatId = static_cast<int32_t>(in.Int());
  state.outputDepth = static_cast<int32_t>(in.Int());
  state.automaticDepth = in.Int() != 0;
  state.saveFlags = static_cast<int32_t>(in.Int());
  memoryLimitBytes = in.Int();
  state.encodeThreads = static_cast<int32_t>(in.Int());
  // AtEnd rejects a message with trailing bytes, which would mean the two sides disagree on the
  // layout.
  return in.Ok() && in.AtEnd();
}

// The random state is serialized through its stream operator only when withRandom is set.
// Otherwise the text stays empty, and RestoreCarriedState then leaves state.random as it was.
CarriedState CaptureCarriedState(const RunState& state, bool withRandom) {
  CarriedState c{state.counter,   state.randomNumber, state.sourceDepth,  state.outputDepth,
                 state.outputBpp, state.outputWidth,  state.outputHeight, {}};
  if (withRandom) {
    std::ostringstream text;
    text << state.random;
    c.random = text.str();
  }
  return c;
}

void RestoreCarriedState(const CarriedState& c, RunState& state) {
  state.counter = c.counter;
  state.randomNumber = c.randomNumber;
  state.sourceDepth = c.sourceDepth;
  state.outputDepth = c.outputDepth;
  state.outputBpp = c.outputBpp;
  state.outputWidth = c.outputWidth;
  state.outputHeight = c.outputHeight;
  // Empty text means the random state was not carried.
  if (!c.random.empty()) {
    std::istringstream text(c.random);
    text >> state.random;
  }
}

std::string EncodeJob(const HelperJob& job) {
  MessageWriter out;
  out.Int(job.id).Text(job.inputPath).Text(job.relativeSubfolder);
  WriteCarried(out, job.carried);
  return out.Bytes();
}

bool DecodeJob(std::string_view message, HelperJob& job) {
  MessageReader in(message);
  job.id = in.Int();
  job.inputPath = in.Text();
  job.relativeSubfolder = in.Text();
  ReadCarried(in, job.carried);
  return in.Ok() && in.AtEnd();
}

std::string EncodeResult(const HelperResult& result) {
  MessageWriter out;
  out.Int(result.id).Int(static_cast<int64_t>(result.pages.size()));
  for (const HelperPage& page : result.pages) {
    const PageFacts& f = page.facts;
    out.Int(f.pageNumber).Int(f.numbered ? 1 : 0).Int(f.width).Int(f.height).Int(f.outputDepth);
    out.Text(page.temporaryPath);
  }
  WriteCarried(out, result.carried);
  out.Int(result.converted ? 1 : 0).Text(result.reason);
  return out.Bytes();
}

bool DecodeResult(std::string_view message, HelperResult& result) {
  MessageReader in(message);
  result.id = in.Int();
  const int64_t count = in.Int();
  // Each page takes at least 48 bytes, which bounds a garbled count.
  if (count < 0 || static_cast<uint64_t>(count) > message.size() / 48) return false;
  result.pages.resize(static_cast<size_t>(count));
  for (HelperPage& page : result.pages) {
    PageFacts& f = page.facts;
    f.pageNumber = static_cast<int>(in.Int());
    f.numbered = in.Int() != 0;
    f.width = static_cast<int32_t>(in.Int());
    f.height = static_cast<int32_t>(in.Int());
    f.outputDepth = static_cast<int32_t>(in.Int());
    page.temporaryPath = in.Text();
  }
  ReadCarried(in, result.carried);
  result.converted = in.Int() != 0;
  result.reason = in.Text();
  return in.Ok() && in.AtEnd();
}

std::string EncodePreviewJob(const PreviewJob& job) {
  MessageWriter out;
  out.Int(kPreviewJobMark).Text(job.inputPath).Text(job.relativeSubfolder).Text(job.workFolder);
  out.Int(job.page).Int(job.pictureLimit);
  return out.Bytes();
}

// Looks only at the first integer, to tell a preview job from a file job.
bool IsPreviewJob(std::string_view message) {
  MessageReader in(message);
  return in.Int() == kPreviewJobMark && in.Ok();
}

bool DecodePreviewJob(std::string_view message, PreviewJob& job) {
  MessageReader in(message);
  if (in.Int() != kPreviewJobMark) return false;
  job.inputPath = in.Text();
  job.relativeSubfolder = in.Text();
  job.workFolder = in.Text();
  job.page = static_cast<int32_t>(in.Int());
  job.pictureLimit = static_cast<int32_t>(in.Int());
  return in.Ok() && in.AtEnd();
}

std::string EncodePreviewResult(const PagePreview& p) {
  MessageWriter out;
  out.Int(p.pageCount).Int(p.page).Int(p.pageWidth).Int(p.pageHeight);
  WritePicture(out, p.original);
  WritePicture(out, p.converted);
  out.Int(p.outputWidth).Int(p.outputHeight).Int(p.outputDepth).Int(p.outputBytes);
  out.Text(p.outputPath).Text(p.failure);
  return out.Bytes();
}

bool DecodePreviewResult(std::string_view message, PagePreview& p) {
  MessageReader in(message);
  p.pageCount = static_cast<int>(in.Int());
  p.page = static_cast<int>(in.Int());
  p.pageWidth = static_cast<int32_t>(in.Int());
  p.pageHeight = static_cast<int32_t>(in.Int());
  // With &&, a failed original picture skips reading the converted one. Either way the combined
  // flag fails the whole message, even when the stream itself stays well-formed.
  const bool pictures = ReadPicture(in, p.original) && ReadPicture(in, p.converted);
  p.outputWidth = static_cast<int32_t>(in.Int());
  p.outputHeight = static_cast<int32_t>(in.Int());
  p.outputDepth = static_cast<int32_t>(in.Int());
  p.outputBytes = in.Int();
  p.outputPath = in.Text();
  p.failure = in.Text();
  return pictures && in.Ok() && in.AtEnd();
}

}  // namespace pictorix
