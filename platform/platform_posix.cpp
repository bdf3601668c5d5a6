#include "platform/platform.h"

#include <sys/stat.h>

namespace stmtpick::platform {

const bool kSlashStartsAPath = true;

namespace {

bool StatOf(std::FILE* stream, struct stat* info) { return fstat(fileno(stream), info) == 0; }

bool SameRegular(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool IsDirectory(std::FILE* stream) {
  struct stat info;
  return StatOf(stream, &info) && S_ISDIR(info.st_mode);
}

bool IsRegularFile(std::FILE* stream) {
  struct stat info;
  return StatOf(stream, &info) && S_ISREG(info.st_mode);
}

bool SameFile(std::FILE* a, std::FILE* b) {
  struct stat infoA, infoB;
  return StatOf(a, &infoA) && StatOf(b, &infoB) && SameRegular(infoA, infoB);
}

bool PathIsFileOf(const std::string& path, std::FILE* stream) {
  struct stat infoPath, infoStream;
  return stat(path.c_str(), &infoPath) == 0 && StatOf(stream, &infoStream) &&
         SameRegular(infoPath, infoStream);
}

FilePtr OpenFile(const std::string& path, const char* mode) {
  return FilePtr(std::fopen(path.c_str(), mode));
}

}  // namespace stmtpick::platform
