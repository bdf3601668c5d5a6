// Runs the built tool as a process, as a user's script would.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plantest {

struct RunOptions {
  std::string workDir;     // the child's working folder; empty: the test's own
  std::string stdoutPath;  // standard output goes to this file instead of being captured
  bool stdoutAppend = false;
  std::string stderrPath;  // likewise for standard error
  bool stderrAppend = false;
  bool stderrToStdout = false;  // 2>&1
  // These standard descriptors are closed in the child (bit 0 for standard input, 1 for
  // output, 2 for error); POSIX only: a limit on the size of any file it writes, with
  // SIGXFSZ at its default action, which ends the process (0: no limit).
  unsigned closedStandard = 0;
  unsigned long long fileSizeLimit = 0;
  // POSIX only: standard error is a pipe whose reading end is already closed.
  bool stderrNoReader = false;
  // POSIX only, as root: the tool runs as this user, group and supplementary groups.
  struct User {
    unsigned uid = 0, gid = 0;
    std::vector<unsigned> groups;
  };
  bool asUser = false;
  User user;
  // TMPDIR for the tool; empty: as the tests have it.
  std::string tmpdir;
};

struct RunResult {
  int status = -1;
  std::string out;  // empty when stdoutPath was given or standard output was closed
  std::string err;  // likewise
};

// The arguments after the tool's name, passed exactly as given.
RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options = {});

// A run of the tool that the test stops, or watches, while it runs.
class RunningTool {
 public:
  RunningTool(RunningTool&&) noexcept;
  // A run still going is ended first.
  ~RunningTool();
  // Waits until the tool sleeps in a read or in a wait for a lock, or has ended (Linux).
  void WaitUntilBlocked();
  // Sends the signal (POSIX); on Windows ends the process as TerminateProcess does.
  void Stop(int signal);
  RunResult Wait();

 private:
  friend RunningTool StartTool(const std::vector<std::string>&, const RunOptions&);
  RunningTool();
  struct State;
  std::unique_ptr<State> state_;
};
RunningTool StartTool(const std::vector<std::string>& args, const RunOptions& options = {});

class TempDir;
// Runs the tool with the folder as its working folder.
RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args);

// How a line feed written to a text stream arrives in the file.
extern const char* const kNewline;
// With every "\n" written as kNewline: what a text stream makes of text.
std::string AsText(const std::string& text);

// Marks a new, empty file as sparse where the file system needs telling (NTFS).
void MarkSparse(const std::string& path);
// How many bytes the file really occupies on disk.
unsigned long long AllocatedBytes(const std::string& path);

// Makes a named pipe; false where the system has none.
bool MakeFifo(const std::string& path);
// A named pipe for a FifoPeer: a FIFO made at folder/name on POSIX, a name in the system's
// pipe namespace on Windows (the peer makes the pipe). Empty where there is none.
std::string PipePath(const std::string& folder, const std::string& name);

// The other end of a named pipe, served by a thread of the test: it writes bytes into the
// pipe, or reads everything from it. Finish() releases a peer that the tool never met and
// waits for it.
class FifoPeer {
 public:
  static FifoPeer Writer(const std::string& path, const std::string& bytes);
  // Writes bytes, then holds the pipe open, so that the tool waits for more, until Send.
  static FifoPeer HeldWriter(const std::string& path, const std::string& bytes);
  // Reads at most limit bytes, then closes its end.
  static FifoPeer Reader(const std::string& path, std::size_t limit = static_cast<std::size_t>(-1));
  FifoPeer(FifoPeer&&) noexcept;
  ~FifoPeer();
  // A held writer's bytes are all in the pipe.
  void WaitUntilWritten();
  // A held writer writes rest and closes the pipe.
  void Send(const std::string& rest);
  // What a reader read.
  std::string Finish();

 private:
  FifoPeer() = default;
  static FifoPeer StartWriter(const std::string& path, const std::string& bytes, bool held);
  struct State;
  std::unique_ptr<State> state_;
};

// The ANSI code page on Windows; 0 elsewhere.
unsigned AnsiCodePage();

// True on Windows, where a leading slash makes the first argument an option too.
extern const bool kWindows;

// The POSIX signal numbers, for RunningTool::Stop and the statuses a shell shows (128 + N);
// the same numbers on Windows, where Stop ends the process whatever the number.
enum Signal { kHangUp = 1, kInterrupt = 2, kKill = 9, kBrokenPipe = 13, kTerminate = 15 };

// True when the tests run as root (never on Windows): they may mount file systems.
bool RunAsRoot();

// Sets or reads the hidden attribute (Windows); false where there is none.
bool MarkHidden(const std::string& path);
bool IsHidden(const std::string& path);

}  // namespace plantest
