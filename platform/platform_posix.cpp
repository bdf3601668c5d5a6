#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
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

// /dev itself and /proc hold the system's own links (/dev/stdout, /dev/fd/1, /proc/self/fd/1):
// what they lead to is not a file of the user's to replace. Folders below /dev, such as
// /dev/shm, are ordinary folders.
bool InSystemFolder(const std::string& path) {
  std::string folder = FolderOf(path);
  char resolved[PATH_MAX];
  if (!realpath(folder.empty() ? "." : folder.c_str(), resolved)) return false;
  std::string real = resolved;
  return real == "/dev" || real == "/proc" || real.compare(0, 6, "/proc/") == 0;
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

bool WriteMessage(std::FILE* stream, const char* text, std::size_t length) {
  return std::fwrite(text, 1, length, stream) == length;
}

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

namespace {

// What a stop undoes. Written only with the stop signals blocked, read only by the handler.
struct StopUndo {
  int cutDescriptor = -1;
  off_t cutTo = 0;
  const char* createdPath = nullptr;  // removed after the cut: this run made the file
  int removeFolder = AT_FDCWD;
  const char* removeName = nullptr;   // a temporary file's name
  int restoreFrom = -1;               // a kept copy, written back into cutDescriptor first
};
StopUndo stopUndo;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Copies the first size bytes by position, through the caller's buffer: pread and pwrite
// only, so the stop handler copies with it too.
bool CopyRange(int from, int to, std::uint64_t size, char* buffer, std::size_t bufferSize) {
  for (std::uint64_t at = 0; at < size;) {
    ssize_t got = pread(from, buffer,
                        static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, size - at)),
                        static_cast<off_t>(at));
    if (got <= 0 || pwrite(to, buffer, static_cast<std::size_t>(got), static_cast<off_t>(at)) != got) {
      return false;
    }
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Only async-signal-safe calls: pread, pwrite, ftruncate, unlink, unlinkat, sigaction,
// sigprocmask, raise.
void OnStop(int signal) {
  if (stopUndo.restoreFrom >= 0 && stopUndo.cutDescriptor >= 0) {
    static char buffer[65536];
    CopyRange(stopUndo.restoreFrom, stopUndo.cutDescriptor,
              static_cast<std::uint64_t>(stopUndo.cutTo), buffer, sizeof buffer);
  }
  // A failure here has nowhere to be reported: the process ends next.
  if (stopUndo.cutDescriptor >= 0 && ftruncate(stopUndo.cutDescriptor, stopUndo.cutTo) != 0) {
  }
  if (stopUndo.createdPath) unlink(stopUndo.createdPath);
  if (stopUndo.removeName) unlinkat(stopUndo.removeFolder, stopUndo.removeName, 0);
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
}

// Holds the stop signals back while the undo record changes, so the handler never sees
// half of it.
class StopsHeld {
 public:
  StopsHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : kStopSignals) sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &before_);
  }
  ~StopsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

void RemoveOnStop(int folder, const char* name) {
  StopsHeld held;
  stopUndo.removeFolder = folder;
  stopUndo.removeName = name;
}

std::string LeafOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name that no other run picks: process id and a counter, then random tries.
std::string TemporaryName(unsigned attempt) {
  static unsigned counter = 0;
  char name[64];
  std::snprintf(name, sizeof name, ".stmtpick-%ld-%u-%u", static_cast<long>(getpid()), ++counter,
                attempt);
  return name;
}

}  // namespace

void HandleStops() {
  signal(SIGXFSZ, SIG_IGN);
  for (int stop : kStopSignals) {
    struct sigaction current;
    if (sigaction(stop, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
    sigaction(stop, &action, nullptr);
  }
}

void CutBackOnStop(std::FILE* stream, std::uint64_t size, const std::string* createdPath) {
  StopsHeld held;
  stopUndo.cutDescriptor = fileno(stream);
  stopUndo.cutTo = static_cast<off_t>(size);
  stopUndo.createdPath = createdPath ? createdPath->c_str() : nullptr;
}

void ForgetStopUndo() {
  StopsHeld held;
  stopUndo = StopUndo();
}

void OutputDelivered() {
  ForgetStopUndo();
  struct sigaction current;
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == OnStop) {
    signal(SIGPIPE, SIG_IGN);
  }
}

std::size_t Write(std::FILE* stream, const void* data, std::size_t length) {
  return std::fwrite(data, 1, length, stream);
}

FilePtr OpenForWriting(const std::string& path, bool append, bool, bool* created) {
  const int flags = O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0);
  for (;;) {
    // First as a new file, so the run knows whether the file is its own.
    int descriptor = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (descriptor >= 0 || errno != EEXIST) {
      if (created) *created = descriptor >= 0;
      return StreamOn(descriptor, append);
    }
    descriptor = open(path.c_str(), flags);
    if (descriptor >= 0 || errno != ENOENT) {
      if (created) *created = false;
      return StreamOn(descriptor, append);
    }
    // Removed between the two calls: try again.
  }
}

bool LockExclusive(std::FILE* stream) {
  int result;
  do {
    result = flock(fileno(stream), LOCK_EX);
  } while (result != 0 && errno == EINTR);
  // A file system without locks: writing on beats failing.
  return result == 0 || errno == ENOLCK || errno == EOPNOTSUPP;
}

void StartWriteback(std::FILE* stream, std::uint64_t offset, std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(fileno(stream), static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)stream, (void)offset, (void)length;
#endif
}

bool SyncData(std::FILE* stream) {
  int result;
  do {
    result = fdatasync(fileno(stream));
  } while (result != 0 && errno == EINTR);
  // Files that cannot be synced (a pipe, some devices) have nothing to wait for.
  return result == 0 || errno == EINVAL || errno == EROFS;
}

bool CloseWritten(FilePtr* stream) {
  const int descriptor = fileno(stream->get());
  // A stop meanwhile finds the descriptor it was given open.
  StopsHeld held;
  const int spare = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (std::fclose(stream->release()) == 0) {
    if (spare >= 0) close(spare);
    return true;
  }
  const int error = errno;
  if (spare >= 0) {
    // Back behind the same number: the kept copy and the stop's record name the file by it.
    if (dup2(spare, descriptor) == descriptor) {
      fcntl(descriptor, F_SETFD, FD_CLOEXEC);
      stream->reset(fdopen(descriptor, "wb"));
      if (!*stream) close(descriptor);
    }
    close(spare);
  }
  errno = error;
  return false;
}

struct Replacement::State {
  FilePtr stream;
  int folder = -1;
  std::string leaf;        // the target's name in folder
  std::string temporary;   // the name it has in folder, if any
  bool unnamed = false;    // O_TMPFILE: no name until Publish links one
  bool published = false;

  ~State() {
    stream.reset();
    if (!published && !temporary.empty()) unlinkat(folder, temporary.c_str(), 0);
    ForgetStopUndo();
    if (folder >= 0) close(folder);
  }

  // Gives the file a hidden name in the folder (a new file when descriptor is -1); the stop
  // handler removes that name until the file is published.
  bool Name(int descriptor) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(attempt);
      int result;
      {
        // Made and registered as one step: a stop never leaves it, nor removes another's.
        StopsHeld held;
        result = descriptor >= 0
                     ? linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(descriptor)).c_str(),
                              folder, name.c_str(), AT_SYMLINK_FOLLOW)
                     : openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (result >= 0) {
          temporary = name;
          RemoveOnStop(folder, temporary.c_str());
        }
      }
      if (result >= 0) {
        if (descriptor >= 0) return true;
        stream = StreamOn(result, false);
        return stream != nullptr;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
};

Replacement::Replacement() : state_(new State) {}
Replacement::~Replacement() = default;

namespace {

Replacement::Made Why(bool made) {
  if (made) return Replacement::Made::Yes;
  switch (errno) {
    case ENOSPC:
    case EDQUOT: return Replacement::Made::NoRoom;
    case EACCES:
    case EPERM: return Replacement::Made::NotAllowed;
    default: return Replacement::Made::Failed;
  }
}

}  // namespace

Replacement::Made Replacement::Create(const std::string& target, bool) {
  const std::string folder = FolderOf(target);
  state_->folder = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (state_->folder < 0) return Why(false);
  state_->leaf = LeafOf(target);
#ifdef O_TMPFILE
  // Unnamed, it cannot be left behind, whatever ends the process; linking it needs /proc.
  if (access("/proc/self/fd", X_OK) == 0) {
    int descriptor = openat(state_->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      state_->stream = StreamOn(descriptor, false);
      state_->unnamed = state_->stream != nullptr;
      return Why(state_->unnamed);
    }
    // Any other error means the folder takes no new file at all.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Why(false);
  }
#endif
  return Why(state_->Name(-1));
}

std::FILE* Replacement::stream() const { return state_->stream.get(); }

std::string Replacement::TakeAccessOf(const FileId* replaced, std::FILE* old) {
  int descriptor = fileno(state_->stream.get());
  if (!replaced) {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    return std::string();
  }
  // A sticky folder lets only the owner of the file or of the folder rename over it.
  struct stat folder;
  if (fstat(state_->folder, &folder) == 0 && (folder.st_mode & S_ISVTX) && geteuid() != 0 &&
      folder.st_uid != geteuid() && replaced->owner != geteuid()) {
    return "its folder is sticky and the file is another user's";
  }
  // Extended attributes first (the ACL among them), so the mode then sets the ACL's mask.
  const int from = fileno(old);
  ssize_t listed = flistxattr(from, nullptr, 0);
  if (listed < 0 && errno != ENOTSUP) return "its extended attributes cannot be read";
  if (listed > 0) {
    std::vector<char> names(static_cast<std::size_t>(listed));
    listed = flistxattr(from, names.data(), names.size());
    if (listed < 0) return "its extended attributes cannot be read";
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
      const char* name = names.data() + at;
      at += std::strlen(name) + 1;
      ssize_t size = fgetxattr(from, name, nullptr, 0);
      std::vector<char> value(size > 0 ? static_cast<std::size_t>(size) : 0);
      if (size < 0 || (size > 0 && fgetxattr(from, name, value.data(), value.size()) != size) ||
          fsetxattr(descriptor, name, value.data(), value.size(), 0) != 0) {
        return std::string("its extended attribute ") + name + " cannot be copied";
      }
    }
  }
  // The group alone where the owner cannot be given; what was given is read back below,
  // since a file that ends up with another owner or group is not the file it was.
  if (fchown(descriptor, replaced->owner, replaced->group) != 0 &&
      fchown(descriptor, static_cast<uid_t>(-1), replaced->group) != 0) {
  }
  fchmod(descriptor, static_cast<mode_t>(replaced->permissions));
  struct stat now;
  if (fstat(descriptor, &now) != 0 || now.st_uid != replaced->owner ||
      now.st_gid != replaced->group) {
    return "its owner or group cannot be given";
  }
  if ((now.st_mode & 07777) != replaced->permissions) return "its permissions cannot be given";
  return std::string();
}

bool Replacement::Publish() {
  State& state = *state_;
  if (std::fflush(state.stream.get()) != 0 || !SyncData(state.stream.get())) return false;
  if (state.unnamed && !state.Name(fileno(state.stream.get()))) return false;
  if (!CloseChecked(state.stream)) return false;
  if (renameat(state.folder, state.temporary.c_str(), state.folder, state.leaf.c_str()) != 0) {
    return false;
  }
  state.published = true;
  ForgetStopUndo();
  // The new name survives a crash only once the folder is on the disk too.
  fsync(state.folder);
  return true;
}

struct KeptCopy::State {
  int copy = -1;
  int file = -1;
  std::uint64_t size = 0;
  ~State() {
    ForgetStopUndo();
    if (copy >= 0) close(copy);
  }
};

KeptCopy::KeptCopy() : state_(new State) {}
KeptCopy::~KeptCopy() = default;

namespace {

// The kept copy goes aside and back in blocks of this size, held only while it moves.
constexpr std::size_t kKeptCopyBlock = 256 * 1024;

// A file with no name in folder: O_TMPFILE, or a name removed at once.
int Unnamed(const std::string& folder) {
#ifdef O_TMPFILE
  int descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return descriptor;
  }
#endif
  std::string name = folder + "/.stmtpick-XXXXXX";
  StopsHeld held;
  int named = mkostemp(&name[0], O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

}  // namespace

bool KeptCopy::Make(const std::string& path, std::uint64_t size, std::FILE* stream) {
  int source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return false;
  const std::string beside = FolderOf(path).empty() ? "." : FolderOf(path);
  const char* temporary = std::getenv("TMPDIR");
  std::vector<char> buffer(kKeptCopyBlock);
  bool copied = false;
  for (const std::string& folder : {beside, std::string(temporary && *temporary ? temporary : "/tmp")}) {
    int copy = Unnamed(folder);
    if (copy < 0) continue;
    if (CopyRange(source, copy, size, buffer.data(), buffer.size())) {
      state_->copy = copy;
      copied = true;
      break;
    }
    close(copy);
  }
  const int error = errno;
  close(source);
  errno = error;
  if (!copied) return false;
  state_->file = fileno(stream);
  state_->size = size;
  StopsHeld held;
  stopUndo.cutDescriptor = state_->file;
  stopUndo.cutTo = static_cast<off_t>(size);
  stopUndo.restoreFrom = state_->copy;
  return true;
}

bool KeptCopy::Restore() {
  if (state_->copy < 0) return false;
  std::vector<char> buffer(kKeptCopyBlock);
  return CopyRange(state_->copy, state_->file, state_->size, buffer.data(), buffer.size()) &&
         ftruncate(state_->file, static_cast<off_t>(state_->size)) == 0;
}

bool Truncate(std::FILE* stream, std::uint64_t size) {
  return ftruncate(fileno(stream), static_cast<off_t>(size)) == 0;
}

void RemoveOpenFile(std::FILE*, const std::string& path) { unlink(path.c_str()); }

}  // namespace stmtpick::platform
