// Writing an output image without ever leaving a truncated file under its final name: the image
// goes to a temporary file in the same folder, which is renamed into place only once complete.
// A failed save therefore keeps an older file of that name intact.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/bitmap.h"

namespace pictorix {

// Saves `image` to a new temporary file in the folder of `finalPath` and returns its path;
// empty when the image is null or the save failed, in which case nothing is left behind and
// `error` (when given) says why ("cannot write: No space left on device"). The file is written
// with checked writes; CommitTemporary flushes it to the disk.
std::string SaveToTemporary(const Bitmap& image, int32_t formatId, int32_t saveFlags,
                            const std::string& finalPath, std::string* error = nullptr);

// Writes the bytes of a file to the open descriptor `fd`, every write checked; false with
// `error` set when it could not.
using ContentWriter = std::function<bool(int fd, std::string& error)>;

// Creates a new temporary file in `folder` (with trailing "/"), fills it with `write` and returns
// its path; empty when any of it failed, in which case nothing is left behind and `error` (when
// given) says why.
std::string WriteTemporary(const std::string& folder, const ContentWriter& write,
                           std::string* error = nullptr);

// Writes all `size` bytes to `fd`; false with errno set on the first failing write.
bool WriteAll(int fd, const uint8_t* bytes, size_t size);

// Flushes a finished temporary file to the disk and moves it to `finalPath`, replacing any file
// of that name unless `replace` is false (then an existing file stays and the commit fails with
// "name already exists"). When that fails the temporary file is removed and `error` (when given)
// says why.
bool CommitTemporary(const std::string& temporaryPath, const std::string& finalPath,
                     std::string* error = nullptr, bool replace = true);

// As CommitTemporary, but never replacing a file: when `finalPath` is taken, the file gets the
// first free name NumberedAlternative gives, from 2 up. `placed` receives the name it got.
bool CommitTemporaryBeside(const std::string& temporaryPath, const std::string& finalPath,
                           std::string& placed, std::string* error = nullptr);

// `path` with " (number)" before the extension of its file name ("a/scan.jpg" gives
// "a/scan (2).jpg"), or at its end when the name has none.
std::string NumberedAlternative(const std::string& path, int number);

// Removes a temporary file that will not be committed.
void DiscardTemporary(const std::string& temporaryPath);

// The size of the file at `path` in bytes; 0 when there is none.
int64_t FileSize(const std::string& path);

// Whether a file can be created in `folder` (with trailing "/"), found out by creating and
// removing one; `error` (when given) gets the system's message when not.
bool CanWriteFolder(const std::string& folder, std::string* error = nullptr);

// Removes from `folder` (with trailing "/") the temporary files of processes that no longer
// run: what an interrupted or killed run left behind. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& folder);

// True for the names SaveToTemporary gives its files, so that a folder can be checked or
// cleaned after an interrupted run.
bool IsTemporaryOutputName(const std::string& fileName);

// True for the names of the temporary files that the process `processId` created, so that what
// a process left behind when it died can be removed without touching anybody else's.
bool IsTemporaryOutputNameOf(const std::string& fileName, long processId);

}  // namespace pictorix
