#include "input/import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "input/list_file.h"
#include "settings/path_text.h"

namespace pictorix {

namespace {

struct FolderEntry {
  std::string name;
  bool isFolder = false;
};

// True when `a` comes before `b` the way a file manager lists them: runs of digits compare
// as numbers ("page2" before "page10"), letters without regard to case; names that still tie
// ("page02" and "page2", "A" and "a") fall back to their bytes so that the order is total.
bool NameBefore(const std::string& a, const std::string& b) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Compare the numbers without converting them, so that no length of digits overflows.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      size_t endA = i;
      size_t endB = j;
      while (endA < a.size() && isDigit(a[endA])) ++endA;
      while (endB < b.size() && isDigit(b[endB])) ++endB;
      if (endA - i != endB - j) return endA - i < endB - j;
      const int digits = a.compare(i, endA - i, b, j, endB - j);
      if (digits != 0) return digits < 0;
      i = endA;
      j = endB;
      continue;
    }
    const unsigned char ca = static_cast<unsigned char>(lower(a[i]));
    const unsigned char cb = static_cast<unsigned char>(lower(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  return a < b;
}

// The entries of `folder`: its files in name order, then its subfolders in name order, as a
// file manager shows them; the order the file system returns them in is arbitrary. Read in
// full first so that no directory stays open while the tree below it is scanned.
std::vector<FolderEntry> ListFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    entries.push_back({it->path().filename().string(), it->is_directory(typeError)});
  }
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    if (a.isFolder != b.isFolder) return b.isFolder;
    return NameBefore(a.name, b.name);
  });
  return entries;
}

int ScanFolderOnce(const InputContext& context, const std::string& folder, FolderVisits& visited) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return 0;
  // Each real folder once: a link back to a folder being scanned would recurse without end,
  // and links to one folder from many places would add its files under many names.
  if (!visited.insert({info.st_dev, info.st_ino}).second) return 0;

  int added = 0;
  for (const FolderEntry& entry : ListFolder(folder)) {
    if (entry.isFolder) {
      added += ScanFolderOnce(context, WithTrailingSlash(folder + entry.name), visited);
    } else if (AddInputFile(context, folder + entry.name)) {
      ++added;
    }
  }
  return added;
}

void StoreIndex(ProgressShare& progress, int index) {
  std::lock_guard guard(progress.lock);
  progress.index = index;
}

void AddToTotal(ProgressShare& progress, int added) {
  std::lock_guard guard(progress.lock);
  progress.convertedTotal += added;
}

std::string NulRefusal(int64_t offset) {
  return "it holds a NUL byte at offset " + std::to_string(offset) +
         " (binary data or UTF-16 text; a list is UTF-8 text, one path a line)";
}

}  // namespace

int ScanFolder(const InputContext& context, const std::string& folder, FolderVisits* visited) {
  FolderVisits own;
  return ScanFolderOnce(context, folder, visited != nullptr ? *visited : own);
}

int64_t CountLines(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::vector<char> block(64 * 1024);
  int64_t lines = 0;
  size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
    for (size_t i = 0; i < got; ++i) lines += block[i] == '\n';
  }
  std::fclose(file);
  return lines;
}

int CountFolderEntries(const std::string& folder) {
  return static_cast<int>(ListFolder(folder).size());
}

void FolderImportWorker(const InputContext& context, ProgressShare& progress) {
  const std::string base = context.state.importBaseFolder;
  int taken = 0;
  int added = 0;
  FolderVisits visited;
  struct stat info {};
  if (stat(base.c_str(), &info) == 0) visited.insert({info.st_dev, info.st_ino});
  for (const FolderEntry& entry : ListFolder(base)) {
    progress.pause.WaitWhileHeld();
    if (!progress.running) break;
    StoreIndex(progress, ++taken);
    if (entry.isFolder) {
      added += ScanFolder(context, WithTrailingSlash(base + entry.name), &visited);
    } else if (AddInputFile(context, base + entry.name)) {
      ++added;
    }
  }
  AddToTotal(progress, added);
}

std::string ListFileRefusal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::optional<int64_t> nul = ListFileReader(in).FindNul();
  return nul ? NulRefusal(*nul) : std::string();
}

void ListImportWorker(const InputContext& context, ProgressShare& progress,
                      const SkippedListLineSink& skipped) {
  int added = 0;
  std::ifstream in(context.state.inputPath, std::ios::binary);
  ListFileReader lines(in);
  // Checked on the stream that is then read, so the file looked at is the file imported.
  if (in.is_open() && !lines.FindNul()) {
    int taken = 0;
    int64_t number = 0;
    FolderVisits visited;
    std::string line;
    for (;;) {
      progress.pause.WaitWhileHeld();
      if (!progress.running || !lines.Next(line)) break;
      ++number;
      if (line.empty()) continue;
      struct stat info {};
      if (stat(line.c_str(), &info) != 0) {
        if (skipped) skipped({number, line, errno});
        continue;
      }
      StoreIndex(progress, ++taken);
      if (S_ISDIR(info.st_mode)) {
        added += ScanFolder(context, WithTrailingSlash(line), &visited);
      } else if (AddInputFile(context, line)) {
        ++added;
      }
    }
  }
  AddToTotal(progress, added);
}

}  // namespace pictorix
