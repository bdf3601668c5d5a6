// Runs the built tool as a process, as a user's script would.
#pragma once

#include <memory>
#include <string>
#include <vector>

// What the process tests use besides the runner.
#include "testing/facts.h"
#include "testing/fifo_peer.h"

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
  // POSIX: XDG_STATE_HOME for the tool, where it keeps old content it cannot keep beside its
  // file; empty: as the tests have it.
  std::string stateHome;
  // The program to run instead of the tool: a test binary that checks something in a process
  // of its own (ThisProgram()).
  std::string program;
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
  // Whether the tool sleeps in a wait for a lock now (Linux).
  bool WaitsForALock();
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

// The running test binary.
std::string ThisProgram();

class TempDir;
// Runs the tool with the folder as its working folder.
RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args);

}  // namespace plantest
