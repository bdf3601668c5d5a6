// The one place where the tests differ between Windows and POSIX.
#include "testing/process.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "testing/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#endif

namespace plantest {

namespace {

// Test processes run side by side: each takes names of its own.
const std::string& CapturePrefix() {
  static const std::string base = (std::filesystem::temp_directory_path() /
                                   ("stmtpick-capture-" + std::to_string(std::random_device()()) + "-"))
                                      .u8string();
  return base;
}

std::string CapturePath(const char* kind) {
  static std::atomic<unsigned> counter{0};
  return CapturePrefix() + std::to_string(++counter) + "-" + kind;
}

std::string TakeCapture(const std::string& path) {
  std::string bytes = ReadFile(path);
  std::filesystem::remove(FsPath(path));
  return bytes;
}

}  // namespace

RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options) {
  return StartTool(args, options).Wait();
}

RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.workDir = dir.str();
  return RunTool(args, options);
}

std::string AsText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += kNewline;
    else out.push_back(c);
  }
  return out;
}


// The pipe end of a FifoPeer, one half per system below.
namespace {
using PipeEnd = std::intptr_t;
constexpr PipeEnd kNoPipe = -1;
PipeEnd PreparePipe(const std::string& path, bool writer);  // before the tool may open it
PipeEnd OpenPipe(const std::string& path, bool writer, PipeEnd prepared);  // waits for the tool
std::ptrdiff_t PipeWrite(PipeEnd pipe, const char* data, std::size_t length);
std::ptrdiff_t PipeRead(PipeEnd pipe, char* data, std::size_t length);
void ClosePipe(PipeEnd pipe);
// Lets a peer that waits in its open or read go on, when the tool never came.
void ReleasePipe(const std::string& path, bool writer);
}  // namespace

struct FifoPeer::State {
  std::string path;
  bool writer = false;
  std::string bytes;
  std::size_t limit = static_cast<std::size_t>(-1);
  bool held = false;
  std::thread thread;
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool written = false;  // a held writer's first bytes are all in the pipe
  bool released = false;
  std::string rest;
};

namespace {

void WriteAll(PipeEnd pipe, const std::string& bytes) {
  std::size_t written = 0;
  while (pipe != kNoPipe && written < bytes.size()) {
    std::ptrdiff_t put = PipeWrite(pipe, bytes.data() + written, bytes.size() - written);
    if (put <= 0) break;
    written += static_cast<std::size_t>(put);
  }
}

}  // namespace

FifoPeer FifoPeer::Writer(const std::string& path, const std::string& bytes) {
  return StartWriter(path, bytes, false);
}

FifoPeer FifoPeer::HeldWriter(const std::string& path, const std::string& bytes) {
  return StartWriter(path, bytes, true);
}

FifoPeer FifoPeer::StartWriter(const std::string& path, const std::string& bytes, bool held) {
  FifoPeer peer;
  peer.state_.reset(new State);
  State* state = peer.state_.get();
  state->path = path;
  state->writer = true;
  state->bytes = bytes;
  state->held = held;
  PipeEnd prepared = PreparePipe(path, true);
  state->thread = std::thread([state, prepared] {
    PipeEnd pipe = OpenPipe(state->path, true, prepared);
    WriteAll(pipe, state->bytes);
    if (state->held) {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->written = true;
      state->changed.notify_all();
      state->changed.wait(lock, [state] { return state->released; });
      lock.unlock();
      WriteAll(pipe, state->rest);
    }
    if (pipe != kNoPipe) ClosePipe(pipe);
    state->done = true;
  });
  return peer;
}

FifoPeer FifoPeer::Reader(const std::string& path, std::size_t limit) {
  FifoPeer peer;
  peer.state_.reset(new State);
  State* state = peer.state_.get();
  state->path = path;
  state->limit = limit;
  PipeEnd prepared = PreparePipe(path, false);
  state->thread = std::thread([state, prepared] {
    PipeEnd pipe = OpenPipe(state->path, false, prepared);
    char buffer[65536];
    std::ptrdiff_t got;
    while (pipe != kNoPipe && state->bytes.size() < state->limit &&
           (got = PipeRead(pipe, buffer,
                           std::min(sizeof buffer, state->limit - state->bytes.size()))) > 0) {
      state->bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (pipe != kNoPipe) ClosePipe(pipe);
    state->done = true;
  });
  return peer;
}

void FifoPeer::WaitUntilWritten() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->written || state_->done; });
}

void FifoPeer::Send(const std::string& rest) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->rest = rest;
  state_->released = true;
  state_->changed.notify_all();
}

std::string FifoPeer::Finish() {
  if (!state_ || !state_->thread.joinable()) return state_ ? state_->bytes : std::string();
  if (state_->held) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }
  // A peer the tool never met (it failed, or never started) waits in its open or read:
  // opening and closing the other end without waiting lets it go on to the end.
  while (!state_->done) {
    ReleasePipe(state_->path, state_->writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  state_->thread.join();
  return state_->bytes;
}

FifoPeer::FifoPeer(FifoPeer&&) noexcept = default;
FifoPeer::~FifoPeer() { Finish(); }

#ifdef _WIN32

const char* const kNewline = "\r\n";
const bool kWindows = true;

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
  return wide;
}

std::string ToolPath() {
  wchar_t self[32768];
  DWORD length = GetModuleFileNameW(nullptr, self, 32768);
  return (std::filesystem::path(std::wstring(self, length)).parent_path() / "stmtpick.exe").u8string();
}

// The quoting that the C runtime's argument splitting undoes exactly.
std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      out.append(backslashes * 2, '\\');
      break;
    }
    if (arg[i] == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    out.push_back(arg[i]);
  }
  out.push_back('"');
  return out;
}

HANDLE OpenInheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE handle = CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return handle;
}

}  // namespace

void MarkSparse(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  DWORD ignored = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  CloseHandle(file);
}

unsigned long long AllocatedBytes(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  FILE_STANDARD_INFO info = {};
  BOOL known = GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info);
  CloseHandle(file);
  if (!known) throw std::runtime_error("cannot query " + path);
  return static_cast<unsigned long long>(info.AllocationSize.QuadPart);
}

struct RunningTool::State {
  HANDLE process = nullptr;
  RunOptions options;
  std::string outPath;
  std::string errPath;
};

RunningTool::RunningTool() : state_(new State) {}
RunningTool::RunningTool(RunningTool&&) noexcept = default;

RunningTool StartTool(const std::vector<std::string>& args, const RunOptions& options) {
  std::string tool = ToolPath();
  std::string commandLine = Quote(tool);
  for (const std::string& arg : args) commandLine += " " + Quote(arg);

  if (options.fileSizeLimit != 0 || options.stderrNoReader || options.asUser) {
    throw std::runtime_error("pipes, file-size limits and other users are POSIX only");
  }
  RunningTool running;
  RunningTool::State& state = *running.state_;
  state.options = options;
  state.outPath = options.stdoutPath.empty() ? CapturePath("out") : options.stdoutPath;
  state.errPath = options.stderrPath.empty() ? CapturePath("err") : options.stderrPath;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = options.stdoutAppend
                           ? OpenInheritable(state.outPath, FILE_APPEND_DATA, OPEN_ALWAYS)
                           : OpenInheritable(state.outPath, GENERIC_WRITE, CREATE_ALWAYS);
  if (options.stderrToStdout) {
    DuplicateHandle(GetCurrentProcess(), startup.hStdOutput, GetCurrentProcess(),
                    &startup.hStdError, 0, TRUE, DUPLICATE_SAME_ACCESS);
  } else {
    startup.hStdError = options.stderrAppend
                            ? OpenInheritable(state.errPath, FILE_APPEND_DATA, OPEN_ALWAYS)
                            : OpenInheritable(state.errPath, GENERIC_WRITE, CREATE_ALWAYS);
  }
  // A standard handle closed: the child starts with none there.
  HANDLE* standard[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  for (unsigned i = 0; i < 3; ++i) {
    if (options.closedStandard & (1u << i)) {
      CloseHandle(*standard[i]);
      *standard[i] = nullptr;
    }
  }

  // Wine now and then refuses a start for a moment (seen about once in twenty suite runs);
  // the tool's behaviour is only looked at once it has started.
  // The wide command line: every name reaches the tool exactly as the test wrote it.
  std::wstring wideTool = Wide(tool);
  std::wstring wideCommandLine = Wide(commandLine);
  std::wstring wideWorkDir = Wide(options.workDir);
  PROCESS_INFORMATION process = {};
  BOOL started = FALSE;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(wideTool.c_str(), &wideCommandLine[0], nullptr, nullptr, TRUE, 0,
                             nullptr, options.workDir.empty() ? nullptr : wideWorkDir.c_str(),
                             &startup, &process);
    if (!started) {
      startError = GetLastError();
      std::fprintf(stderr, "note: the tool's start was refused (error %lu)\n", startError);
    }
  }
  for (HANDLE opened : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (opened) CloseHandle(opened);
  }
  if (!started) {
    throw std::runtime_error("cannot start " + tool + " in " + options.workDir + ": error " +
                             std::to_string(startError));
  }
  CloseHandle(process.hThread);
  state.process = process.hProcess;
  return running;
}

void RunningTool::WaitUntilBlocked() {
  throw std::runtime_error("watching a running tool needs Linux's /proc");
}

void RunningTool::Stop(int) { TerminateProcess(state_->process, 1); }

RunResult RunningTool::Wait() {
  State& state = *state_;
  WaitForSingleObject(state.process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(state.process, &code);
  CloseHandle(state.process);
  state.process = nullptr;

  RunResult result;
  result.status = static_cast<int>(code);
  if (state.options.stdoutPath.empty()) result.out = TakeCapture(state.outPath);
  if (state.options.stderrPath.empty() && !state.options.stderrToStdout) {
    result.err = TakeCapture(state.errPath);
  }
  return result;
}

RunningTool::~RunningTool() {
  if (state_ && state_->process) {
    TerminateProcess(state_->process, 1);
    Wait();
  }
}

std::string PipePath(const std::string&, const std::string& name) {
  static std::atomic<unsigned> counter{0};
  return "\\\\.\\pipe\\stmtpick-test-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++counter) + "-" + name;
}

namespace {

PipeEnd PreparePipe(const std::string& path, bool writer) {
  // Made now, so that the tool finds it whenever it starts.
  HANDLE pipe = CreateNamedPipeW(Wide(path).c_str(),
                                 writer ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  return pipe == INVALID_HANDLE_VALUE ? kNoPipe : reinterpret_cast<PipeEnd>(pipe);
}

PipeEnd OpenPipe(const std::string&, bool, PipeEnd prepared) {
  if (prepared == kNoPipe) return kNoPipe;
  HANDLE pipe = reinterpret_cast<HANDLE>(prepared);
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
    CloseHandle(pipe);
    return kNoPipe;
  }
  return prepared;
}

std::ptrdiff_t PipeWrite(PipeEnd pipe, const char* data, std::size_t length) {
  DWORD put = 0;
  if (!::WriteFile(reinterpret_cast<HANDLE>(pipe), data, static_cast<DWORD>(length), &put, nullptr)) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(put);
}

std::ptrdiff_t PipeRead(PipeEnd pipe, char* data, std::size_t length) {
  DWORD got = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(pipe), data, static_cast<DWORD>(length), &got, nullptr)) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

void ClosePipe(PipeEnd pipe) { CloseHandle(reinterpret_cast<HANDLE>(pipe)); }

void ReleasePipe(const std::string& path, bool writer) {
  HANDLE other = CreateFileW(Wide(path).c_str(), writer ? GENERIC_READ : GENERIC_WRITE, 0,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
}

}  // namespace

bool MakeFifo(const std::string&) { return false; }

bool RunAsRoot() { return false; }

bool MarkHidden(const std::string& path) {
  std::wstring wide = Wide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

bool IsHidden(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

unsigned AnsiCodePage() { return GetACP(); }


#else

const char* const kNewline = "\n";
const bool kWindows = false;

namespace {

std::string ToolPath() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  if (length <= 0) throw std::runtime_error("cannot find the test executable");
  return (std::filesystem::path(std::string(self, static_cast<std::size_t>(length))).parent_path() /
          "stmtpick")
      .string();
}

}  // namespace

void MarkSparse(const std::string&) {}

unsigned long long AllocatedBytes(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  return static_cast<unsigned long long>(info.st_blocks) * 512;
}

struct RunningTool::State {
  pid_t child = -1;
  bool captureOut = false;
  bool captureErr = false;
  std::string outPath;
  std::string errPath;
};

RunningTool::RunningTool() : state_(new State) {}
RunningTool::RunningTool(RunningTool&&) noexcept = default;

RunningTool StartTool(const std::vector<std::string>& args, const RunOptions& options) {
  std::string tool = ToolPath();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  RunningTool running;
  RunningTool::State& state = *running.state_;
  state.captureOut = options.stdoutPath.empty() && !(options.closedStandard & 2);
  state.captureErr = options.stderrPath.empty() && !options.stderrToStdout &&
                     !options.stderrNoReader && !(options.closedStandard & 4);
  state.outPath = options.stdoutPath.empty() ? CapturePath("out") : options.stdoutPath;
  state.errPath = options.stderrPath.empty() ? CapturePath("err") : options.stderrPath;
  const std::string& outPath = state.outPath;
  const std::string& errPath = state.errPath;
  int outFlags = O_WRONLY | O_CREAT | (options.stdoutAppend ? O_APPEND : O_TRUNC);
  int errFlags = O_WRONLY | O_CREAT | (options.stderrAppend ? O_APPEND : O_TRUNC);
  // The environment, made before fork: the child only calls what is safe there.
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    if (options.tmpdir.empty() || std::string(*variable).rfind("TMPDIR=", 0) != 0) {
      environment.push_back(*variable);
    }
  }
  if (!options.tmpdir.empty()) environment.push_back("TMPDIR=" + options.tmpdir);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(&variable[0]);
  envp.push_back(nullptr);
  std::vector<gid_t> groups(options.user.groups.begin(), options.user.groups.end());
  int noReader[2] = {-1, -1};
  if (options.stderrNoReader) {
    if (pipe2(noReader, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    close(noReader[0]);
  }

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), outFlags, 0644);
    int err = options.stderrToStdout ? dup(out)
              : options.stderrNoReader ? noReader[1]
                                       : open(errPath.c_str(), errFlags, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0)) {
      _exit(126);
    }
    close(in);
    close(out);
    close(err);
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
      if (options.closedStandard & (1u << descriptor)) close(descriptor);
    }
    // The signals as a shell leaves them, whatever the test process does with its own:
    // SIGXFSZ too, at its default action, so a file-size limit would end the tool.
    for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(stop, SIG_DFL);
    if (options.fileSizeLimit != 0) {
      struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.asUser && (setgroups(groups.size(), groups.data()) != 0 ||
                           setgid(options.user.gid) != 0 || setuid(options.user.uid) != 0)) {
      _exit(126);
    }
    execve(tool.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (noReader[1] >= 0) close(noReader[1]);
  state.child = child;
  return running;
}

void RunningTool::WaitUntilBlocked() {
  const std::string proc = "/proc/" + std::to_string(state_->child) + "/";
  for (int tries = 0; tries < 60000; ++tries) {
    std::ifstream stat(proc + "stat"), call(proc + "syscall");
    std::string line;
    std::getline(stat, line);
    std::string::size_type close = line.rfind(')');
    char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 'X';
    long number = -1;
    call >> number;
    if (state == 'Z' || state == 'X' ||
        (state == 'S' && (number == SYS_read || number == SYS_flock))) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  throw std::runtime_error("the tool neither blocked nor ended");
}

void RunningTool::Stop(int signal) { kill(state_->child, signal); }

RunResult RunningTool::Wait() {
  State& state = *state_;
  int wait = 0;
  if (waitpid(state.child, &wait, 0) != state.child) {
    throw std::runtime_error("cannot wait for the tool");
  }
  state.child = -1;

  RunResult result;
  result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  if (state.captureOut) result.out = TakeCapture(state.outPath);
  if (state.captureErr) result.err = TakeCapture(state.errPath);
  // Captures nobody read: closed in the child, or shared by 2>&1.
  for (const std::string& path : {state.outPath, state.errPath}) {
    if (path.rfind(CapturePrefix(), 0) == 0) std::filesystem::remove(path);
  }
  return result;
}

RunningTool::~RunningTool() {
  if (state_ && state_->child > 0) {
    kill(state_->child, SIGKILL);
    Wait();
  }
}

std::string PipePath(const std::string& folder, const std::string& name) {
  std::string path = (std::filesystem::path(folder) / name).string();
  return MakeFifo(path) ? path : std::string();
}

namespace {

PipeEnd PreparePipe(const std::string&, bool) {
  // A tool that closes its end early must fail the peer's write, not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  return kNoPipe;
}

PipeEnd OpenPipe(const std::string& path, bool writer, PipeEnd) {
  // Never inherited by a tool started meanwhile, which would keep the pipe from ending.
  int pipe = open(path.c_str(), (writer ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  return pipe < 0 ? kNoPipe : pipe;
}

std::ptrdiff_t PipeWrite(PipeEnd pipe, const char* data, std::size_t length) {
  return write(static_cast<int>(pipe), data, length);
}

std::ptrdiff_t PipeRead(PipeEnd pipe, char* data, std::size_t length) {
  return read(static_cast<int>(pipe), data, length);
}

void ClosePipe(PipeEnd pipe) { close(static_cast<int>(pipe)); }

void ReleasePipe(const std::string& path, bool writer) {
  int release = open(path.c_str(), (writer ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC);
  if (release >= 0) close(release);
}

}  // namespace

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }

bool RunAsRoot() { return geteuid() == 0; }

bool MarkHidden(const std::string&) { return false; }
bool IsHidden(const std::string&) { return false; }

unsigned AnsiCodePage() { return 0; }

#endif

}  // namespace plantest
