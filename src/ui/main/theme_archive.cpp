/*
 * Reads ZIP theme archives, from a file or from memory, into a map of entry name to bytes, and
 * writes such a map back out as a ZIP. Both readers build a ZIP-only libarchive reader, open it
 * and pass it to one shared loop that copies each acceptable entry whole; a failed open gives an
 * empty map. Each read and the write switch the calling thread's character type to UTF-8 for their
 * duration through a scope guard. The libarchive handles sit in unique_ptrs, so they are freed on
 * every return path.
 */
#include "ui/main/theme_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <memory>

namespace pictorix {

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Non-ASCII entry names come back null in the "C" locale; the conversion is per thread, so
// switching the thread's character type for the read is enough and harmless elsewhere.
class Utf8NamesForThisThread {
 public:
  // newlocale fails when "C.UTF-8" is not installed; `locale_` then stays null and the thread
  // keeps its locale, so non-ASCII names still come back null and ReadAll skips those entries.
  Utf8NamesForThisThread() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
    if (locale_ != nullptr) previous_ = uselocale(locale_);
  }
  ~Utf8NamesForThisThread() {
    // The previous locale must be restored before freeing, since freeing the locale the thread is
    // still using is undefined.
    if (locale_ == nullptr) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  Utf8NamesForThisThread(const Utf8NamesForThisThread&) = delete;
  Utf8NamesForThisThread& operator=(const Utf8NamesForThisThread&) = delete;

 private:
  locale_t locale_;
  // Meaningful only when `locale_` is non-null.
  locale_t previous_ = nullptr;
};

// Reads headers until the end or a fatal error. A status below ARCHIVE_WARN drops only that entry
// and goes on; warnings are accepted.
ThemeEntries ReadAll(archive* reader, int64_t entryLimit) {
  ThemeEntries entries;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) break;
    if (status < ARCHIVE_WARN) continue;
    const char* name = archive_entry_pathname(entry);
    const int64_t size = archive_entry_size(entry);
    // With a 16 MiB limit, a 20 MiB entry is skipped without reading its data; the next header
    // call moves past it.
    if (name == nullptr || size <= 0 || size > entryLimit) continue;
    std::string bytes(static_cast<size_t>(size), '\0');
    const la_ssize_t got = archive_read_data(reader, bytes.data(), bytes.size());
    // A short or failed read drops the entry instead of keeping partial bytes.
    if (got != static_cast<la_ssize_t>(size)) continue;
    // Of duplicate names, emplace keeps the first.
    entries.emplace(name, std::move(bytes));
  }
  return entries;
}

std::unique_ptr<archive, ArchiveCloser> NewZipReader() {
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  // Only ZIP is enabled, so any other format fails at open.
  if (reader) archive_read_support_format_zip(reader.get());
  return reader;
}

}  // namespace

ThemeEntries ReadThemeArchive(const std::string& path, int64_t entryLimit) {
  Utf8NamesForThisThread utf8;
  auto reader = NewZipReader();
  if (!reader || archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return {};
  }
  return ReadAll(reader.get(), entryLimit);
}

ThemeEntries ReadThemeArchiveFromMemory(std::string_view bytes, int64_t entryLimit) {
  Utf8NamesForThisThread utf8;
  auto reader = NewZipReader();
  // The reader uses `bytes` in place; this works because the reader is freed before returning.
  if (!reader || archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return {};
  }
  return ReadAll(reader.get(), entryLimit);
}

bool WriteThemeArchive(const std::string& path, const ThemeEntries& entries) {
  Utf8NamesForThisThread utf8;
  std::unique_ptr<archive, WriterCloser> writer(archive_write_new());
  if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
      archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK) {
    return false;
  }
  bool ok = true;
  for (const auto& [name, bytes] : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_mtime(entry.get(), 0, 0);  // the same sources give the same archive
    // After the first failure, short-circuiting stops any further headers or data from being
    // written.
    ok = ok && archive_write_header(writer.get(), entry.get()) == ARCHIVE_OK &&
         archive_write_data(writer.get(), bytes.data(), bytes.size()) ==
             static_cast<la_ssize_t>(bytes.size());
  }
  // Close runs even after a failure so the file is finished; both close and every entry must
  // succeed.
  return archive_write_close(writer.get()) == ARCHIVE_OK && ok;
}

}  // namespace pictorix
