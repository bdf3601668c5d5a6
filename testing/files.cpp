/*
 * Gives tests fresh temporary folders, whole-file reads and writes on UTF-8 paths, and a
 * loop-mounted XFS file system that they can crash, built from shell commands run through
 * std::system.
 */
#include "testing/files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace plantest {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A random number and a per-process counter name the folder; create_directory returns false
    // when the name is taken, so up to 100 names are tried before giving up.
    path_ = base / ("stmtpick-test-" + std::to_string(seed()) + "-" + std::to_string(++counter));
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

CrashableXfs::CrashableXfs(const std::string& image, const std::string& folder) : folder_(folder) {
  if (std::system("command -v mkfs.xfs >/dev/null && command -v xfs_io >/dev/null") != 0) {
    why_ = "needs mkfs.xfs and xfs_io (Debian's xfsprogs)";
  } else if (std::system(("truncate -s 320M '" + image + "' && mkfs.xfs -q '" + image + "'").c_str()) != 0) {
    why_ = "cannot make an XFS image";
  } else {
    // Kept so that Crash mounts the image again with the same command.
    mount_ = "mount -o loop '" + image + "' '" + folder + "' 2>/dev/null";
    if (std::system(mount_.c_str()) != 0) why_ = "cannot mount a loop device here";
  }
}

CrashableXfs::~CrashableXfs() {
  if (std::system(("umount '" + folder_ + "' 2>/dev/null").c_str()) != 0) {
  }
}

bool CrashableXfs::Crash() {
  // Each step runs only if the one before it succeeded, so any failure skips the rest and returns
  // false.
  return std::system(("xfs_io -x -c 'shutdown -f' '" + folder_ + "'").c_str()) == 0 &&
         std::system(("umount '" + folder_ + "'").c_str()) == 0 && std::system(mount_.c_str()) == 0;
}

UnmountAtEnd::~UnmountAtEnd() {
  if (std::system(("umount '" + folder_ + "' 2>/dev/null").c_str()) != 0) {
  }
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder))) {
    names.push_back(entry.path().filename().u8string());
  }
  // Sorted so that the result does not depend on the order in which the directory lists its
  // entries.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode writes the bytes with no line-ending change; a failed write shows up as a failed
  // flush.
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status checks the link itself, so a dangling link counts as existing; an error gives
  // false.
  return std::filesystem::exists(std::filesystem::symlink_status(FsPath(path), ignored));
}

}  // namespace plantest
