/*
 * Formats the JSON Lines report and writes it out. JsonString escapes text and Base64 encodes raw
 * bytes. ReportFileLine and ReportSummaryLine assemble each object through the Key and Number
 * helpers, in a fixed field order. The base64 fields and "dry_run" are appended only when needed.
 * ReportFile holds the descriptor the lines go to, either standard output or a file it opened and
 * closes on destruction, and writes each line together with its newline in one call.
 */
#include "cli/json_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/encode/output_file.h"
#include "settings/text_case.h"

namespace pictorix {
namespace {

// Adds the ", " separator only once the object holds more than its opening brace, so this relies
// on every object starting as "{"; the first key then follows the brace directly.
void Key(std::string& out, std::string_view name) {
  if (out.size() > 1) out += ", ";
  out += '"';
  out += name;
  out += "\": ";
}

// Integer fields are written bare through std::to_string, never quoted.
void Number(std::string& out, std::string_view name, int64_t value) {
  Key(out, name);
  out += std::to_string(value);
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceLength(text, at);
    // A zero length marks a byte that starts no valid sequence; it becomes one U+FFFD and the scan
    // moves on by a single byte, so each stray byte gives one replacement.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    // Only the lead byte is tested, and a multi-byte sequence's lead byte is 0x80 or above, so
    // such sequences always reach the copy branch whole.
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out + "\"";
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    uint32_t group = 0;
    // Up to three bytes are packed into a 24-bit group, with zero bytes as padding; count is below
    // 3 only for the last group.
    const size_t count = std::min<size_t>(3, bytes.size() - at);
    for (size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0);
    }
    for (size_t i = 0; i < 4; ++i) {
      // Digits are emitted while i <= count, so count bytes give count+1 digits and the rest are
      // '='. For the single byte 'M' (0x4D), the group is 0x4D0000, which gives "TQ==".
      out += i <= count ? kDigits[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
  }
  return out;
}

std::string ReportFileLine(const FileResult& result, bool dryRun) {
  std::string out = "{";
  Key(out, "input");
  out += JsonString(result.inputPath);
  Key(out, "status");
  // "skipped" is tested first, so a result marked both skipped and converted is reported as
  // skipped.
  out += result.skipped ? "\"skipped\"" : result.converted ? "\"converted\"" : "\"failed\"";
  Key(out, "reason");
  const bool failed = !result.skipped && !result.converted;
  // Only a failed entry carries a reason string, with a default text when the result has none;
  // every other entry gets a literal null.
  out += failed ? JsonString(result.reason.empty() ? "not converted" : result.reason) : "null";
  Number(out, "pages", static_cast<int64_t>(result.outputs.size()));
  Key(out, "outputs");
  out += '[';
  bool allValid = true;
  for (size_t i = 0; i < result.outputs.size(); ++i) {
    out += (i == 0 ? "" : ", ") + JsonString(result.outputs[i]);
    allValid = allValid && IsWellFormedUtf8(result.outputs[i]);
  }
  out += ']';
  Number(out, "bytes_read", result.bytesRead);
  Number(out, "bytes_written", result.bytesWritten);
  Number(out, "ms", result.milliseconds);
  if (!IsWellFormedUtf8(result.inputPath)) {
    Key(out, "input_base64");
    out += '"' + Base64(result.inputPath) + '"';
  }
  if (!allValid) {
    Key(out, "outputs_base64");
    out += '[';
    for (size_t i = 0; i < result.outputs.size(); ++i) {
      const std::string& path = result.outputs[i];
      // A null entry for each valid name keeps the indexes of "outputs_base64" aligned with those
      // of "outputs".
      out += (i == 0 ? "" : ", ") + (IsWellFormedUtf8(path) ? "null" : '"' + Base64(path) + '"');
    }
    out += ']';
  }
  if (dryRun) {
    Key(out, "dry_run");
    out += "true";
  }
  return out + "}";
}

std::string ReportSummaryLine(const ReportCounts& counts) {
  std::string out = "{";
  Key(out, "summary");
  out += "true";
  Number(out, "files", counts.files);
  Number(out, "converted", counts.converted);
  Number(out, "failed", counts.failed);
  Number(out, "skipped", counts.skipped);
  Number(out, "exit_status", counts.exitStatus);
  return out + "}";
}

ReportFile::~ReportFile() {
  // Only a descriptor this object opened itself is closed; standard output, chosen with "-", stays
  // open.
  if (owned_ && fd_ >= 0) close(fd_);
}

bool ReportFile::Open(const std::string& path, std::string& error) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return true;
  }
  // O_TRUNC empties an earlier report, O_CLOEXEC keeps the descriptor from child processes started
  // by exec, and the 0666 mode is narrowed by the process umask.
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  owned_ = true;
  return true;
}

void ReportFile::Write(std::string_view line) {
  // Before a successful Open, lines are dropped without notice.
  if (fd_ < 0) return;
  // The copy puts the newline in the same buffer, so the line and its end go out in one WriteAll
  // call.
  std::string bytes(line);
  bytes += '\n';
  // Straight to the file, no buffer in between: what a killed run wrote is all there.
  WriteAll(fd_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace pictorix
