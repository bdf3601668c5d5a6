// Runs the built tool as a process on POSIX: fork, the child's standard streams, limits and
// user, then exec; and a look at /proc while it runs.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <memory>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "testing/process.h"
#include "testing/process_internal.h"

namespace plantest {

std::string ThisProgram() {
  char self[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  if (length <= 0) throw std::runtime_error("cannot find the test executable");
  return std::string(self, static_cast<std::size_t>(length));
}

struct RunningTool::State {
  // Wait sets this back to -1, so the destructor neither kills nor reaps a child twice.
  pid_t child = -1;
  std::unique_ptr<Captures> captures;
};

RunningTool::RunningTool() : state_(new State) {}
RunningTool::RunningTool(RunningTool&&) noexcept = default;

RunningTool StartTool(const std::vector<std::string>& args, const RunOptions& options) {
  const std::string tool = ProgramToRun(options);
  std::vector<char*> argv;
  // argv points into tool and args. The child uses these pointers before execve, so both must live
  // until fork returns.
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  RunningTool running;
  RunningTool::State& state = *running.state_;
  // The paths are decided before fork, so parent and child agree on the file names. state_ is on
  // the heap, so the references below stay valid while running is returned.
  state.captures.reset(new Captures(options));
  const std::string& outPath = state.captures->outPath;
  const std::string& errPath = state.captures->errPath;
  int outFlags = O_WRONLY | O_CREAT | (options.stdoutAppend ? O_APPEND : O_TRUNC);
  int errFlags = O_WRONLY | O_CREAT | (options.stderrAppend ? O_APPEND : O_TRUNC);
  // The environment, made before fork: the child only calls what is safe there.
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    const std::string named = *variable;
    // An inherited TMPDIR or XDG_STATE_HOME is dropped only when the options give a replacement,
    // so the child sees exactly one of each. With tmpdir "/t", an inherited "TMPDIR=/x" is skipped
    // and "TMPDIR=/t" is appended.
    if ((options.tmpdir.empty() || named.rfind("TMPDIR=", 0) != 0) &&
        (options.stateHome.empty() || named.rfind("XDG_STATE_HOME=", 0) != 0)) {
      environment.push_back(*variable);
    }
  }
  if (!options.tmpdir.empty()) environment.push_back("TMPDIR=" + options.tmpdir);
  if (!options.stateHome.empty()) environment.push_back("XDG_STATE_HOME=" + options.stateHome);
  std::vector<char*> envp;
  // These pointers point into environment's strings, so nothing may be added to environment after
  // this loop.
  for (std::string& variable : environment) envp.push_back(&variable[0]);
  envp.push_back(nullptr);
  std::vector<gid_t> groups(options.user.groups.begin(), options.user.groups.end());
  int noReader[2] = {-1, -1};
  if (options.stderrNoReader) {
    // O_CLOEXEC keeps the tool from holding a second copy of the write end. dup2 onto descriptor 2
    // clears that flag, so only the standard error copy reaches the tool.
    if (pipe2(noReader, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    close(noReader[0]);
  }

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    // Standard input is always /dev/null, so the tool never waits on the test's terminal.
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), outFlags, 0644);
    int err = options.stderrToStdout ? dup(out)
              : options.stderrNoReader ? noReader[1]
                                       : open(errPath.c_str(), errFlags, 0644);
    // Any failure to set up the descriptors or the working folder ends the child with 126. That
    // status is distinct from 127, which means execve failed.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0)) {
      _exit(126);
    }
    close(in);
    close(out);
    close(err);
    // Closing happens after the redirection, so the numbers are truly free in the tool. With
    // closedStandard 5, descriptors 0 and 2 are closed.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
      if (options.closedStandard & (1u << descriptor)) close(descriptor);
    }
    // The signals as a shell leaves them, whatever the test process does with its own:
    // SIGXFSZ too, at its default action, so a file-size limit would end the tool.
    for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(stop, SIG_DFL);
    if (options.fileSizeLimit != 0) {
      // The soft and hard limits are equal, so the tool cannot raise its own.
      struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // Groups and gid are changed before uid, because once root's uid is dropped the process may no
    // longer change them.
    if (options.asUser && (setgroups(groups.size(), groups.data()) != 0 ||
                           setgid(options.user.gid) != 0 || setuid(options.user.uid) != 0)) {
      _exit(126);
    }
    execve(tool.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent drops its copy of the write end, so the child's descriptor 2 is the only one left.
  if (noReader[1] >= 0) close(noReader[1]);
  state.child = child;
  return running;
}

namespace {

// The state letter of a process and the system call it is in (-1 when it runs).
void SleepOf(pid_t child, char* state, long* call) {
  const std::string proc = "/proc/" + std::to_string(child) + "/";
  std::ifstream stat(proc + "stat"), syscall(proc + "syscall");
  std::string line;
  std::getline(stat, line);
  // The command name in parentheses may itself contain ')', so the last one is searched. The state
  // letter sits two characters after it. An unreadable stat file gives 'X'.
  std::string::size_type close = line.rfind(')');
  *state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 'X';
  *call = -1;
  syscall >> *call;
}

}  // namespace

void RunningTool::WaitUntilBlocked() {
  // There are up to 60000 tries with a 1 ms sleep between them, so at least a minute passes before
  // giving up.
  for (int tries = 0; tries < 60000; ++tries) {
    char state = 'X';
    long number = -1;
    SleepOf(state_->child, &state, &number);
    // 'Z' means the tool has ended but is not yet reaped, and 'X' covers a stat file that could
    // not be read.
    if (state == 'Z' || state == 'X' ||
        (state == 'S' && (number == SYS_read || number == SYS_flock))) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  throw std::runtime_error("the tool neither blocked nor ended");
}

bool RunningTool::WaitsForALock() {
  char state = 'X';
  long number = -1;
  SleepOf(state_->child, &state, &number);
  return state == 'S' && number == SYS_flock;
}

// This only sends the signal. Wait must still be called to reap the child and collect its output.
void RunningTool::Stop(int signal) { kill(state_->child, signal); }

RunResult RunningTool::Wait() {
  State& state = *state_;
  int wait = 0;
  if (waitpid(state.child, &wait, 0) != state.child) {
    throw std::runtime_error("cannot wait for the tool");
  }
  state.child = -1;

  RunResult result;
  // A signal's end is reported as a shell would report it: SIGKILL (9) becomes 137.
  result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  state.captures->Collect(&result);
  return result;
}

RunningTool::~RunningTool() {
  // A moved-from object has no state_. A child still running is killed and then reaped, so no
  // zombie or capture file stays behind.
  if (state_ && state_->child > 0) {
    kill(state_->child, SIGKILL);
    Wait();
  }
}

}  // namespace plantest
