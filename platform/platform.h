// The one place where the tool differs between Windows and POSIX: opening files, and
// telling whether two names or streams are the same file. Everything above it is portable.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace stmtpick {

struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
// Every stream the tool opens is owned, so it is closed on every path.
using FilePtr = std::unique_ptr<std::FILE, StreamCloser>;

// Closes the stream now and tells whether everything written reached the file.
inline bool CloseChecked(FilePtr& stream) { return std::fclose(stream.release()) == 0; }

}  // namespace stmtpick

namespace stmtpick::platform {

// True where an absolute path begins with a slash (POSIX); on Windows it begins with a
// drive letter or a backslash, so a leading slash is free to mark an option.
extern const bool kSlashStartsAPath;

FilePtr OpenFile(const std::string& path, const char* mode);

bool IsDirectory(std::FILE* stream);
bool IsRegularFile(std::FILE* stream);

// True when both streams are the same regular file (device and inode, or volume
// serial and file index), however each was named or redirected.
bool SameFile(std::FILE* a, std::FILE* b);

// True when path names the regular file that stream has open; a missing path is not.
bool PathIsFileOf(const std::string& path, std::FILE* stream);

}  // namespace stmtpick::platform
