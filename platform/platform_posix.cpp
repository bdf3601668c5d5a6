#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// The C library's header is C: g++ takes its _Bool, clang++ does not.
#if defined(__x86_64__) && defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define STMTPICK_LIBC_CPU_FEATURES 1
#endif
#endif

namespace stmtpick::platform {

const bool kSlashStartsAPath = true;
const char* const kSpecialTargetReason = "it leads through /dev or /proc";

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

std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::vector<std::string> ExpandPattern(const std::string& argument) { return {argument}; }

bool NamesAPipe(const std::string&) { return false; }

void UseFileIdInfo(bool) {}

std::string HeldAgainstReplacement(const std::string&) { return std::string(); }

bool NamesAStream(const std::string&) { return false; }

int VectorLevel() {
#if defined(STMTPICK_LIBC_CPU_FEATURES)
  if (CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1)) return 2;
  return CPU_FEATURE_ACTIVE(SSSE3) ? 1 : 0;
#elif defined(__GNUC__) && defined(__x86_64__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")) return 2;
  return __builtin_cpu_supports("ssse3") ? 1 : 0;
#else
  return 0;
#endif
}

void RaisePipeBuffer(std::FILE* stream) {
#ifdef F_SETPIPE_SZ
  constexpr int kWanted = 1 << 20;
  const int descriptor = fileno(stream);
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  if (fcntl(descriptor, F_GETPIPE_SZ) >= kWanted) return;
  if (fcntl(descriptor, F_SETPIPE_SZ, kWanted) >= 0 || errno != EPERM) return;
  // Above what an unprivileged process may ask for: the system's limit then.
  int limit = 0;
  if (std::FILE* file = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    if (std::fscanf(file, "%d", &limit) != 1) limit = 0;
    std::fclose(file);
  }
  if (limit > 0 && limit < kWanted) fcntl(descriptor, F_SETPIPE_SZ, limit);
#else
  (void)stream;
#endif
}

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

// What a stop undoes, in three slots, each set and cleared by the one object that owns it;
// written only with the stop signals blocked, read only by the handler and the owner.
// An append's cut-back: to `to`, and a file the run made removed after it.
struct CutSlot {
  int descriptor = -1;
  off_t to = 0;
  const char* created = nullptr;
  const char* foreign = nullptr;  // said when another program wrote to the file meanwhile
  std::size_t foreignLength = 0;
};
// A name of the run's own to remove: a replacement's hidden name, a half-made kept copy.
struct RemoveSlot {
  int folder = AT_FDCWD;
  const char* name = nullptr;
};
// A kept copy to write back into a file written in place, removed once it is back.
struct RestoreSlot {
  int file = -1;
  off_t size = 0;
  int copy = -1;
  int keptFolder = AT_FDCWD;
  const char* keptName = nullptr;
  const char* notRestored = nullptr;  // said when it cannot be put back
  std::size_t notRestoredLength = 0;
};
CutSlot cutSlot;
RemoveSlot removeSlot;
RestoreSlot restoreSlot;
// The run's messages not yet written (/d), said first by a stop.
const char* volatile heldText = nullptr;
const std::atomic<std::size_t>* volatile heldLength = nullptr;
// Where the run's own bytes end in the file cut back on a stop, and how many a write under
// way may add: whatever else the file holds another program wrote.
std::atomic<long long> runEnd{0};
std::atomic<long long> runPending{0};
static_assert(std::atomic<long long>::is_always_lock_free, "read by the stop handler");

constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGPIPE, SIGQUIT, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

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

// Said from a stop handler: a failed write has nowhere else to be reported.
void Say(const char* text, std::size_t length) {
  if (text && write(STDERR_FILENO, text, length) < 0) {
  }
}

// The registered undos, with only async-signal-safe calls (fstat, stat, pread, pwrite,
// ftruncate, fsync, unlink, unlinkat, write): the stop handler and the owners share them.
bool RestoreRegistered() {
  if (restoreSlot.copy < 0) return true;
  static char buffer[65536];
  if (CopyRange(restoreSlot.copy, restoreSlot.file, static_cast<std::uint64_t>(restoreSlot.size),
                buffer, sizeof buffer) &&
      ftruncate(restoreSlot.file, restoreSlot.size) == 0 && fsync(restoreSlot.file) == 0) {
    unlinkat(restoreSlot.keptFolder, restoreSlot.keptName, 0);
    return true;
  }
  Say(restoreSlot.notRestored, restoreSlot.notRestoredLength);
  return false;
}

CutBack CutRegistered() {
  if (cutSlot.descriptor < 0) return CutBack::Done;
  struct stat info;
  const long long end = runEnd.load(), pending = runPending.load();
  if (fstat(cutSlot.descriptor, &info) != 0) return CutBack::Failed;
  if (info.st_size < end || info.st_size > end + pending) {
    Say(cutSlot.foreign, cutSlot.foreignLength);
    return CutBack::Foreign;
  }
  if (ftruncate(cutSlot.descriptor, cutSlot.to) != 0) return CutBack::Failed;
  if (cutSlot.created) {
    // Only while the name still leads to the file this run made.
    struct stat named;
    if (stat(cutSlot.created, &named) == 0 && named.st_dev == info.st_dev &&
        named.st_ino == info.st_ino) {
      unlink(cutSlot.created);
    }
  }
  return CutBack::Done;
}

void OnStop(int signal) {
  // The other stop signals are held back until the process ends (the action's mask).
  if (heldText && heldLength) Say(heldText, heldLength->load());
  RestoreRegistered();
  CutRegistered();
  if (removeSlot.name) unlinkat(removeSlot.folder, removeSlot.name, 0);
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
  removeSlot.folder = folder;
  removeSlot.name = name;
}

void ForgetRemoval() {
  StopsHeld held;
  removeSlot = RemoveSlot();
}

std::string LeafOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name that no other run picks: process id, a counter, and the attempt's number.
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

void CutBackOnStop(std::FILE* stream, std::uint64_t size, const std::string* createdPath,
                   const std::string& foreignMessage) {
  StopsHeld held;
  cutSlot.descriptor = fileno(stream);
  cutSlot.to = static_cast<off_t>(size);
  cutSlot.created = createdPath ? createdPath->c_str() : nullptr;
  cutSlot.foreign = foreignMessage.c_str();
  cutSlot.foreignLength = foreignMessage.size();
  runEnd = static_cast<long long>(size);
  runPending = 0;
}

void ForgetCutBack() {
  StopsHeld held;
  cutSlot = CutSlot();
}

void SayOnStop(const char* data, const std::atomic<std::size_t>* length) {
  StopsHeld held;
  heldText = data;
  heldLength = length;
}

CutBack CutBackNow() {
  StopsHeld held;
  const CutBack result = CutRegistered();
  cutSlot = CutSlot();
  return result;
}

void OutputDelivered() {
  struct sigaction current;
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == OnStop) {
    signal(SIGPIPE, SIG_IGN);
  }
}

std::size_t Write(std::FILE* stream, const void* data, std::size_t length) {
  if (fileno(stream) != cutSlot.descriptor) {
    return std::fwrite(data, 1, length, stream);
  }
  runPending = static_cast<long long>(length);
  const std::size_t put = std::fwrite(data, 1, length, stream);
  runEnd += static_cast<long long>(put);
  runPending = 0;
  return put;
}

FilePtr OpenForWriting(const std::string& path, bool append, bool, bool* created, bool readToo) {
  const int flags = (readToo ? O_RDWR : O_WRONLY) | O_CLOEXEC | (append ? O_APPEND : 0);
  std::string name = path;
  // A name that is there and not there in turn (removed and made again by another program)
  // is tried a few times, then given up with the system's reason.
  for (int attempt = 0; attempt < 10; ++attempt) {
    // First as a new file, so the run knows whether the file is its own.
    int descriptor = open(name.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (descriptor >= 0 || errno != EEXIST) {
      if (created) *created = descriptor >= 0;
      return StreamOn(descriptor, append);
    }
    descriptor = open(name.c_str(), flags);
    if (descriptor >= 0 || errno != ENOENT) {
      if (created) *created = false;
      return StreamOn(descriptor, append);
    }
    // A symbolic link to a file that does not exist: the file it names is made.
    const std::string target = FollowLinks(name).path;
    if (target != name) name = target;
  }
  return nullptr;
}

bool LockExclusive(std::FILE* stream, const std::string& waitingMessage) {
  const int descriptor = fileno(stream);
  // A second of short tries first: a lock held longer is said once, then waited for.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without locks: writing on beats failing.
      return errno == ENOLCK || errno == EOPNOTSUPP;
    }
    usleep(50000);
  }
  WriteMessage(stderr, waitingMessage.data(), waitingMessage.size());
  int result;
  do {
    result = flock(descriptor, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == ENOLCK || errno == EOPNOTSUPP;
}

bool CutAtPosition(std::FILE* stream) {
  const off_t at = lseek(fileno(stream), 0, SEEK_CUR);
  return at >= 0 && ftruncate(fileno(stream), at) == 0;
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
    ForgetRemoval();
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
  ForgetRemoval();
  // The new name survives a crash only once the folder is on the disk too.
  fsync(state.folder);
  return true;
}

struct KeptCopy::State {
  int copy = -1;
  int folder = -1;
  std::string name;  // in folder
  std::string path;  // as the user can type it
  int file = -1;
  std::uint64_t size = 0;
  std::string notRestored;
  ~State() {
    if (copy >= 0) close(copy);
    if (folder >= 0) close(folder);
  }
  void Remove() {
    unlinkat(folder, name.c_str(), 0);
    fsync(folder);
  }
};

KeptCopy::KeptCopy() : state_(new State) {}
KeptCopy::~KeptCopy() {
  StopsHeld held;
  if (restoreSlot.copy == state_->copy) restoreSlot = RestoreSlot();
}

namespace {

// The kept copy goes aside and back in blocks of this size, held only while it moves.
constexpr std::size_t kKeptCopyBlock = 256 * 1024;

std::string BesideName(const std::string& target) { return "." + LeafOf(target) + ".stmtpick-kept"; }

// The user's own folder for copies that cannot be beside their file; "" without a home.
std::string UsersFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/stmtpick";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/stmtpick";
  return std::string();
}

std::string UsersName(const FileId& id) {
  char name[80];
  std::snprintf(name, sizeof name, "%llx-%llx.stmtpick-kept",
                static_cast<unsigned long long>(id.volume), static_cast<unsigned long long>(id.index));
  return name;
}

// Makes folder and the folders above it, for the user alone where it makes them.
bool MakeFolders(const std::string& folder) {
  for (std::string::size_type slash = 1; slash != std::string::npos;) {
    slash = folder.find('/', slash + 1);
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::string KeptCopy::LeftBehind(const std::string& target, const FileId& id) {
  const std::string users = UsersFolder();
  const std::string beside = FolderOf(target);
  const std::pair<std::string, std::string> places[] = {{beside.empty() ? "." : beside, BesideName(target)},
                                                        {users, UsersName(id)}};
  for (const auto& place : places) {
    if (place.first.empty()) continue;
    // Through the folder, so that a path longer than the system takes whole still works.
    const int folder = open(place.first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat info;
    const bool there = fstatat(folder, place.second.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    const int copy =
        there ? openat(folder, place.second.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) : -1;
    close(folder);
    if (!there) continue;
    const std::string path = (place.first == "." && beside.empty() ? "" : place.first +
                              (place.first.back() == '/' ? "" : "/")) + place.second;
    // There, but not to be looked into: it is not this run's to pass over.
    if (copy < 0) return path;
    // A run under way holds its copy locked.
    const bool held = flock(copy, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(copy);
    if (!held) return path;
  }
  return std::string();
}

bool KeptCopy::Make(const std::string& target, const FileId& id, std::FILE* stream) {
  State& state = *state_;
  const std::string beside = FolderOf(target);
  const std::string users = UsersFolder();
  struct Place {
    std::string folder, name;
  };
  std::vector<Place> places{{beside, BesideName(target)}};
  if (!users.empty()) places.push_back({users + "/", UsersName(id)});
  int error = 0;
  for (std::size_t at = 0; at < places.size(); ++at) {
    const Place& place = places[at];
    if (at > 0 && !MakeFolders(users)) {
      error = errno;
      break;
    }
    const int folder =
        open(place.folder.empty() ? "." : place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
      error = errno;
      continue;
    }
    int copy;
    {
      // Made and registered as one step: a stop never leaves a half-made copy behind.
      StopsHeld held;
      copy = openat(folder, place.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    0600);
      if (copy >= 0) {
        state.name = place.name;
        RemoveOnStop(folder, state.name.c_str());
      }
    }
    if (copy < 0) {
      error = errno;
      close(folder);
      // A full disk, or a copy there already, is a failure; any other refusal of the folder
      // sends the copy to the user's own folder.
      if (error == ENOSPC || error == EDQUOT || error == EEXIST) break;
      continue;
    }
    state.copy = copy;
    state.folder = folder;
    state.path = place.folder + place.name;
    break;
  }
  if (state.copy < 0) {
    errno = error;
    return false;
  }
  flock(state.copy, LOCK_EX | LOCK_NB);
  // The old owner's and group's, where this run can give them.
  if (fchown(state.copy, id.owner, id.group) != 0) {
  }
  // Which file it belongs to, for whoever finds it: volume, file id, old length, path.
  const std::string record = std::to_string(id.volume) + " " + std::to_string(id.index) + " " +
                             std::to_string(id.size) + " " + target;
  fsetxattr(state.copy, "user.stmtpick.kept", record.data(), record.size(), 0);
  std::vector<char> buffer(kKeptCopyBlock);
  const int file = fileno(stream);
  // The copy and its name are on the disk before the first byte of the file changes.
  if (!CopyRange(file, state.copy, id.size, buffer.data(), buffer.size()) ||
      fdatasync(state.copy) != 0 || fsync(state.folder) != 0) {
    error = errno;
    {
      StopsHeld held;
      state.Remove();
      removeSlot = RemoveSlot();
    }
    close(state.copy);
    state.copy = -1;
    errno = error;
    return false;
  }
  state.file = file;
  state.size = id.size;
  StopsHeld held;
  removeSlot = RemoveSlot();
  restoreSlot.file = file;
  restoreSlot.size = static_cast<off_t>(id.size);
  restoreSlot.copy = state.copy;
  restoreSlot.keptFolder = state.folder;
  restoreSlot.keptName = state.name.c_str();
  return true;
}

const std::string& KeptCopy::path() const { return state_->path; }

void KeptCopy::SayIfNotRestored(const std::string& message) {
  StopsHeld held;
  state_->notRestored = message;
  restoreSlot.notRestored = state_->notRestored.c_str();
  restoreSlot.notRestoredLength = state_->notRestored.size();
}

bool KeptCopy::Restore() {
  if (state_->copy < 0) return false;
  StopsHeld held;
  if (restoreSlot.copy != state_->copy) return false;
  restoreSlot.notRestored = nullptr;  // the caller says it
  const bool restored = RestoreRegistered();
  restoreSlot = RestoreSlot();
  return restored;
}

void KeptCopy::Drop() {
  StopsHeld held;
  if (restoreSlot.copy == state_->copy) restoreSlot = RestoreSlot();
  if (state_->copy >= 0) state_->Remove();
}

}  // namespace stmtpick::platform
