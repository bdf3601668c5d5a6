// The one place where the tool differs between Windows and POSIX: opening, identifying,
// replacing and cutting files, and the standard streams. Everything above it is portable.
// Paths are the tool's own strings: bytes on POSIX, UTF-8 on Windows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

#ifdef _WIN32
// The argument of a wide command line as the tool's own string.
std::string FromWide(const wchar_t* text);
#endif

// Everything up to and including the last separator of folders: "" for a name in the
// working folder.
std::string FolderOf(const std::string& path);

// The plan files an argument of /m names. Windows, where no shell does it, expands * and ?
// in the last part, to the files that match, sorted by name (ordinal, ignoring case), each
// with the folder as typed; a pattern that matches nothing stays as it is. Elsewhere the
// shell has done that, and the argument is the one name.
std::vector<std::string> ExpandPattern(const std::string& argument);

// The vector units the look at a statement text may use: 2 with AVX2 (and BMI1, which every
// processor with AVX2 has), 1 with SSSE3 alone, 0 with neither (or off x86-64). Taken from
// what the C library found at start where it tells: asking the processor again costs a trap
// to the hypervisor in a virtual machine, which is a large part of a small run there.
int VectorLevel();

// A pipe that stream writes to holds up to 1 MiB (or the system's limit, if smaller), so
// that the reader takes large pieces and the writer seldom waits; anything else, and a
// refusal, leaves it as it was.
void RaisePipeBuffer(std::FILE* stream);

// Why the file at path cannot be replaced by a rename though it can be written, or "": on
// Windows, another program holds it open and does not share its deletion. It is written in
// place then, as a file whose folder takes no new file is.
std::string HeldAgainstReplacement(const std::string& path);

// True for a name that holds a stream of a file (Windows: out.sql:stream), which the tool
// does not write.
bool NamesAStream(const std::string& path);

// True for a name that a look at would use up: on Windows, a named pipe (\\.\pipe\...),
// whose one waiting connection any open takes.
bool NamesAPipe(const std::string& path);

// The byte that /s<c> makes the separator: POSIX takes the byte after s as it is; Windows
// takes the character after s in the ANSI code page, as its narrow command line did.
char SeparatorByte(const char* afterLetter);

// Writes text for a person (standard error), in which names are the tool's own strings. On
// Windows a console gets it as wide characters (WriteConsoleW), so every name shows as the
// user typed it, and a file or pipe gets it in the console's output code page where the
// process has a console (as PowerShell reads it), else in the ANSI code page, a character
// the code page lacks as ?; elsewhere the bytes go as they are. False when the write failed.
bool WriteMessage(std::FILE* stream, const char* text, std::size_t length);

// The system's words for why the last call failed (errno, or GetLastError on Windows).
// Call it right after the failure, before anything else can change the error.
std::string LastError();

// Standard input, output or error closed at start are opened read-only on the null device,
// so that no file of the run takes their numbers and writes to them fail.
void ProtectStandardStreams();

// Binary reading ("rb").
FilePtr OpenForReading(const std::string& path);

enum class FileKind { Regular, Directory, Fifo, CharacterDevice, Other };

struct FileId {
  bool known = false;  // false: the system could not say which file this is
  FileKind kind = FileKind::Other;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t indexHigh = 0;  // Windows' file ids have 128 bits (ReFS)
  std::uint64_t links = 0;
  std::uint64_t size = 0;
  unsigned permissions = 0;  // POSIX mode bits, owner and group; unused on Windows
  unsigned owner = 0;
  unsigned group = 0;
};

FileId IdOfStream(std::FILE* stream);
// Windows: whether a file's identity is asked for as FileIdInfo first (the default), or only
// as its volume serial and 64-bit index, as file systems without FileIdInfo (FAT32, exFAT,
// WinFsp) leave it; a seam for tests. Elsewhere it does nothing.
void UseFileIdInfo(bool use);

enum class PathState { Found, Missing, Unknown };
// Follows symbolic links. Unknown: something is there, but it cannot be identified.
PathState IdOfPath(const std::string& path, FileId* id);

// True when writing one could change the other: the same file, folder or pipe. Terminals
// and other character devices are not counted: reading and writing them destroys nothing.
inline bool SameFile(const FileId& a, const FileId& b) {
  return a.known && b.known && a.kind != FileKind::CharacterDevice && a.volume == b.volume &&
         a.index == b.index && a.indexHigh == b.indexHigh;
}

// The file that path leads to through any symbolic links: a replacement goes there, so a
// link stays a link. special is set when the way passes through the system's own device
// or process folders (/dev/stdout and its kin), where a rename would change the wrong thing.
struct LinkTarget {
  std::string path;
  bool special = false;
};
// Why a special target is written in place, in words for /d.
extern const char* const kSpecialTargetReason;
LinkTarget FollowLinks(const std::string& path);

// Runs stopped from outside. Called once at start, before any file is written: every signal
// that would end the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU; on Windows Ctrl+C, Ctrl+Break, a closed console,
// logoff and shutdown) first undoes what the run registered below, with the others held
// back, then ends the process as it would have; a signal ignored at start stays ignored.
// SIGXFSZ is ignored, so that a file-size limit is an ordinary failed write.
void HandleStops();
// What a stop undoes is kept in slots, each set and cleared by the one object that owns
// it: an append's cut-back here, a replacement's temporary name (Replacement) and a file's
// old content (KeptCopy) below.
// The append's slot: cut back to size, and a file the run created removed; only while the
// file holds nothing but the run's own bytes after size (the run's writes go through
// Write), else it says foreignMessage. Set before the first write, cleared (ForgetCutBack)
// once the file is complete.
void CutBackOnStop(std::FILE* stream, std::uint64_t size, const std::string* createdPath,
                   const std::string& foreignMessage);
void ForgetCutBack();
// The output is in place: from now on a closed standard error ends nothing.
void OutputDelivered();

// Text that a stop writes to standard error before its undo: what a buffer of the run's
// messages holds (its first *length bytes of data) and has not written yet; null: none.
void SayOnStop(const char* data, const std::atomic<std::size_t>* length);

// How an undo of an append went: cut back (and a file the run made removed), left as it is
// because another program wrote to it meanwhile, or failed.
enum class CutBack { Done, Foreign, Failed };
// The run's own undo of what CutBackOnStop registered, with the same checks; the slot is
// cleared.
CutBack CutBackNow();

// Writes length bytes and returns how many were written; a stop waits until a write under
// way is done (Windows: the console handler runs on a thread of its own).
std::size_t Write(std::FILE* stream, const void* data, std::size_t length);

// Opens for writing without emptying the file: with append every write goes to the end.
// Text streams write CR LF on Windows. The stream is unbuffered: the callers buffer.
// *created tells whether this call made the file. readToo: the file can be read through the
// same handle (a kept copy is made from it).
FilePtr OpenForWriting(const std::string& path, bool append, bool text, bool* created = nullptr,
                       bool readToo = false);

// Waits until no other run holds the file: overlapping appends take turns. The lock is a
// lock of the open file and goes with its close. After a second of waiting it writes
// waitingMessage to standard error, once.
bool LockExclusive(std::FILE* stream, const std::string& waitingMessage);

// Cuts the file to where the stream's writes have reached: a file written in place over its
// old content keeps its old length until then.
bool CutAtPosition(std::FILE* stream);

// Asks the system to start writing length bytes from offset to the disk now, so that the
// final SyncData has little left to wait for. A hint: nothing fails.
void StartWriteback(std::FILE* stream, std::uint64_t offset, std::uint64_t length);
// Waits until the file's data is on the disk.
bool SyncData(std::FILE* stream);
// Closes a file the run wrote, checked: some file systems (NFS) report a failed write only
// at the close. When the close fails, *stream is the same open file again (POSIX: behind the
// same descriptor, still locked), so that the run's writes can be undone; null where the
// system keeps nothing open after a failed close.
bool CloseWritten(FilePtr* stream);

// A file that takes the place of another only once it is complete. Until then it has no name
// (Linux O_TMPFILE) or a hidden one beside the target that a stop removes; on Windows the
// system deletes it when it is closed, however the process ends. Dropped unless Publish
// succeeded.
class Replacement {
 public:
  Replacement();
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  enum class Made { Yes, NoRoom, NotAllowed, Failed };
  // Creates it in the folder of target: the file to replace or create, links followed.
  // NoRoom: the file system is full (or a quota); NotAllowed: the folder takes no new file;
  // Failed: any other error. LastError() says which.
  Made Create(const std::string& target, bool text);
  std::FILE* stream() const;
  // Makes it everything the replaced file (open in old) was: extended attributes and ACLs,
  // then permission bits, owner and group; with no such file, a new file's permission bits.
  // Returns why it cannot be the same file, or "" when it is.
  std::string TakeAccessOf(const FileId* replaced, std::FILE* old);
  // Puts it, with its data on the disk, in place of target in one step and makes the new
  // name durable. False: target is as it was.
  bool Publish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The old content of a file written in place, kept in a named file on the disk before the
// file is touched, so that it outlives any end of the process: beside the file, hidden
// (.NAME.stmtpick-kept), or where the folder takes no new file, in a folder of the user's
// own (XDG_STATE_HOME or ~/.local/state, %LOCALAPPDATA% on Windows: stmtpick/VOLUME-ID.
// stmtpick-kept). It is locked while the run goes on; a copy that is there and not locked
// was left by a stopped run, and no run writes that file until the user has dealt with it.
class KeptCopy {
 public:
  KeptCopy();
  ~KeptCopy();
  KeptCopy(const KeptCopy&) = delete;
  KeptCopy& operator=(const KeptCopy&) = delete;

  // The copy a stopped run left of the file at target (links followed) with id, as a path
  // the user can type; "" when there is none.
  static std::string LeftBehind(const std::string& target, const FileId& id);

  // Copies the first id.size bytes of the file open in stream (readable, locked) to a new
  // kept copy and syncs it and its folder; a stop writes them back. False: nothing changed.
  bool Make(const std::string& target, const FileId& id, std::FILE* stream);
  const std::string& path() const;
  // What a stop whose write-back fails says; the copy then stays.
  void SayIfNotRestored(const std::string& message);
  // Writes the old content back, cuts the file to its old length and syncs it; only then is
  // the copy removed. False: the copy stays where path() says.
  bool Restore();
  // The new content is on the disk: the copy goes.
  void Drop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace stmtpick::platform
