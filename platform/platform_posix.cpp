#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace stmtpick::platform {

const bool kSlashStartsAPath = true;

namespace {

FileId IdOfStat(const struct stat& info) {
  FileId id;
  id.known = true;
  id.kind = S_ISREG(info.st_mode)    ? FileKind::Regular
            : S_ISDIR(info.st_mode)  ? FileKind::Directory
            : S_ISFIFO(info.st_mode) ? FileKind::Fifo
            : S_ISCHR(info.st_mode)  ? FileKind::CharacterDevice
                                     : FileKind::Other;
  id.volume = static_cast<std::uint64_t>(info.st_dev);
  id.index = static_cast<std::uint64_t>(info.st_ino);
  id.links = static_cast<std::uint64_t>(info.st_nlink);
  id.size = static_cast<std::uint64_t>(info.st_size);
  id.permissions = static_cast<unsigned>(info.st_mode & 07777);
  id.owner = static_cast<unsigned>(info.st_uid);
  id.group = static_cast<unsigned>(info.st_gid);
  return id;
}

// Everything up to and including the last slash: "" for a name in the working folder.
std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// /dev and /proc hold the system's own links (/dev/stdout, /proc/self/fd/1): what they
// lead to is not a file of the user's to replace.
bool InSystemFolder(const std::string& path) {
  std::string folder = FolderOf(path);
  char resolved[PATH_MAX];
  if (!realpath(folder.empty() ? "." : folder.c_str(), resolved)) return false;
  std::string real = resolved;
  for (const char* system : {"/dev", "/proc"}) {
    std::string root = system;
    if (real == root || real.compare(0, root.size() + 1, root + "/") == 0) return true;
  }
  return false;
}

bool ReadLink(const std::string& path, std::string* target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target->assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

FilePtr StreamOn(int descriptor, bool append) {
  if (descriptor < 0) return nullptr;
  FilePtr stream(fdopen(descriptor, append ? "a" : "w"));
  if (!stream) {
    close(descriptor);
    return nullptr;
  }
  std::setvbuf(stream.get(), nullptr, _IONBF, 0);
  return stream;
}

}  // namespace

std::string LastError() { return std::strerror(errno); }

char SeparatorByte(const char* afterLetter) { return afterLetter[0]; }

std::string ForDisplay(const std::string& path) { return path; }

void ProtectStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, since the ones below it are open by now.
    int opened = open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
}

FilePtr OpenForReading(const std::string& path) { return FilePtr(std::fopen(path.c_str(), "rb")); }

FileId IdOfStream(std::FILE* stream) {
  struct stat info;
  return fstat(fileno(stream), &info) == 0 ? IdOfStat(info) : FileId();
}

PathState IdOfPath(const std::string& path, FileId* id) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    *id = IdOfStat(info);
    return PathState::Found;
  }
  return errno == ENOENT || errno == ENOTDIR ? PathState::Missing : PathState::Unknown;
}

LinkTarget FollowLinks(const std::string& path) {
  LinkTarget target{path, false};
  // As many hops as the system itself follows before it gives up.
  for (int hop = 0; hop < 40; ++hop) {
    if (InSystemFolder(target.path)) target.special = true;
    struct stat info;
    std::string next;
    if (lstat(target.path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) ||
        !ReadLink(target.path, &next) || next.empty()) {
      return target;
    }
    target.path = next[0] == '/' ? next : FolderOf(target.path) + next;
  }
  return target;
}

FilePtr OpenForWriting(const std::string& path, bool append, bool) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0);
  return StreamOn(open(path.c_str(), flags, 0666), append);
}

FilePtr CreateTemporaryBeside(const std::string& path, bool, std::string* temporaryPath) {
  std::string name = FolderOf(path) + ".stmtpick-XXXXXX";
  int descriptor = mkstemp(&name[0]);
  if (descriptor < 0) return nullptr;
  FilePtr stream = StreamOn(descriptor, false);
  if (!stream) {
    unlink(name.c_str());
    return nullptr;
  }
  *temporaryPath = name;
  return stream;
}

void TakeAccessOf(std::FILE* stream, const FileId* replaced) {
  int descriptor = fileno(stream);
  if (replaced) {
    // Only root may give a file away; anyone else keeps the new file as their own.
    bool ownerKept = fchown(descriptor, replaced->owner, replaced->group) == 0;
    (void)ownerKept;
    fchmod(descriptor, static_cast<mode_t>(replaced->permissions));
    return;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
}

bool Truncate(std::FILE* stream, std::uint64_t size) {
  return ftruncate(fileno(stream), static_cast<off_t>(size)) == 0;
}

bool MoveOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

}  // namespace stmtpick::platform
