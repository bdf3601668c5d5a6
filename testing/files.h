// Temporary folders and whole-file reads and writes for tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include <utility>

namespace plantest {

// A UTF-8 string as a path: on POSIX its bytes as they are, on Windows widened.
inline std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::u8path(utf8); }

// A fresh folder, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Names and paths are UTF-8 strings, on Windows too, where the system's are wide.
  std::string operator/(const std::string& name) const { return (path_ / FsPath(name)).u8string(); }
  std::string str() const { return path_.u8string(); }

 private:
  std::filesystem::path path_;
};

// A small XFS file system on a loop device, mounted on folder, for crash tests: Crash()
// stops it where it stands (its journal reaches the disk, data not yet written is lost) and
// mounts it again. Unmounted when it goes. why() says what the system refused, if it did.
class CrashableXfs {
 public:
  CrashableXfs(const std::string& image, const std::string& folder);
  ~CrashableXfs();
  CrashableXfs(const CrashableXfs&) = delete;
  CrashableXfs& operator=(const CrashableXfs&) = delete;
  const std::string& why() const { return why_; }
  // False when the file system could not be stopped or mounted again.
  bool Crash();

 private:
  std::string folder_;
  std::string mount_;
  std::string why_;
};

// Unmounts a folder a test mounted something on, when the test ends however it ends; a test
// that got to its end has unmounted it already, and then this finds nothing to do.
class UnmountAtEnd {
 public:
  explicit UnmountAtEnd(std::string folder) : folder_(std::move(folder)) {}
  ~UnmountAtEnd();
  UnmountAtEnd(const UnmountAtEnd&) = delete;
  UnmountAtEnd& operator=(const UnmountAtEnd&) = delete;

 private:
  std::string folder_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// The names in the folder, sorted: shows a file left behind.
std::vector<std::string> NamesIn(const std::string& folder);
// Adds bytes at the end of the file in one write, as another program's log would: with
// O_APPEND on POSIX, FILE_APPEND_DATA on Windows; no lock.
void AppendAsAnotherProgram(const std::string& path, const std::string& bytes);

// What differs between the systems (testing/system_posix.cpp, testing/system_win32.cpp):
// Marks a new, empty file as sparse where the file system needs telling (NTFS).
void MarkSparse(const std::string& path);
// How many bytes the file really occupies on disk.
unsigned long long AllocatedBytes(const std::string& path);
// Sets or reads the hidden attribute (Windows); false where there is none.
bool MarkHidden(const std::string& path);
bool IsHidden(const std::string& path);

}  // namespace plantest
