// The one place where the tests differ between Windows and POSIX.
#include "testing/process.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options) {
  std::string tool = ToolPath();
  std::string commandLine = Quote(tool);
  for (const std::string& arg : args) commandLine += " " + Quote(arg);

  if (options.closedStandard != 0 || options.fileSizeLimit != 0) {
    throw std::runtime_error("closed descriptors and file-size limits are POSIX only");
  }
  std::string outPath = options.stdoutPath.empty() ? CapturePath("out") : options.stdoutPath;
  std::string errPath = options.stderrPath.empty() ? CapturePath("err") : options.stderrPath;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = options.stdoutAppend
                           ? OpenInheritable(outPath, FILE_APPEND_DATA, OPEN_ALWAYS)
                           : OpenInheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  if (options.stderrToStdout) {
    DuplicateHandle(GetCurrentProcess(), startup.hStdOutput, GetCurrentProcess(),
                    &startup.hStdError, 0, TRUE, DUPLICATE_SAME_ACCESS);
  } else {
    startup.hStdError = options.stderrAppend
                            ? OpenInheritable(errPath, FILE_APPEND_DATA, OPEN_ALWAYS)
                            : OpenInheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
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
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) {
    throw std::runtime_error("cannot start " + tool + " in " + options.workDir + ": error " +
                             std::to_string(startError));
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  RunResult result;
  result.status = static_cast<int>(code);
  if (options.stdoutPath.empty()) result.out = TakeCapture(outPath);
  if (options.stderrPath.empty() && !options.stderrToStdout) result.err = TakeCapture(errPath);
  return result;
}

bool MakeFifo(const std::string&) { return false; }

unsigned AnsiCodePage() { return GetACP(); }

struct FifoPeer::State {};
FifoPeer FifoPeer::Writer(const std::string&, const std::string&) { return FifoPeer(); }
FifoPeer FifoPeer::Reader(const std::string&) { return FifoPeer(); }
std::string FifoPeer::Finish() { return std::string(); }
FifoPeer::~FifoPeer() {}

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

RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options) {
  std::string tool = ToolPath();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const bool captureOut = options.stdoutPath.empty() && !(options.closedStandard & 2);
  const bool captureErr =
      options.stderrPath.empty() && !options.stderrToStdout && !(options.closedStandard & 4);
  std::string outPath = options.stdoutPath.empty() ? CapturePath("out") : options.stdoutPath;
  std::string errPath = options.stderrPath.empty() ? CapturePath("err") : options.stderrPath;
  int outFlags = O_WRONLY | O_CREAT | (options.stdoutAppend ? O_APPEND : O_TRUNC);
  int errFlags = O_WRONLY | O_CREAT | (options.stderrAppend ? O_APPEND : O_TRUNC);

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), outFlags, 0644);
    int err = options.stderrToStdout ? dup(out) : open(errPath.c_str(), errFlags, 0644);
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
    if (options.fileSizeLimit != 0) {
      struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int wait = 0;
  if (waitpid(child, &wait, 0) != child) throw std::runtime_error("cannot wait for the tool");

  RunResult result;
  result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  if (captureOut) result.out = TakeCapture(outPath);
  if (captureErr) result.err = TakeCapture(errPath);
  // Captures nobody read: closed in the child, or shared by 2>&1.
  for (const std::string& path : {outPath, errPath}) {
    if (path.rfind(CapturePrefix(), 0) == 0) std::filesystem::remove(path);
  }
  return result;
}

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }

unsigned AnsiCodePage() { return 0; }

struct FifoPeer::State {
  std::string path;
  bool writer = false;
  std::string bytes;
  std::thread thread;
  std::atomic<bool> done{false};
};

FifoPeer FifoPeer::Writer(const std::string& path, const std::string& bytes) {
  // A tool that closes its end early must fail the write, not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  FifoPeer peer;
  peer.state_.reset(new State{path, true, bytes, {}});
  State* state = peer.state_.get();
  state->thread = std::thread([state] {
    int pipe = open(state->path.c_str(), O_WRONLY);
    std::size_t written = 0;
    while (pipe >= 0 && written < state->bytes.size()) {
      ssize_t put = write(pipe, state->bytes.data() + written, state->bytes.size() - written);
      if (put <= 0) break;
      written += static_cast<std::size_t>(put);
    }
    if (pipe >= 0) close(pipe);
    state->done = true;
  });
  return peer;
}

FifoPeer FifoPeer::Reader(const std::string& path) {
  FifoPeer peer;
  peer.state_.reset(new State{path, false, {}, {}});
  State* state = peer.state_.get();
  state->thread = std::thread([state] {
    int pipe = open(state->path.c_str(), O_RDONLY);
    char buffer[65536];
    ssize_t got;
    while (pipe >= 0 && (got = read(pipe, buffer, sizeof buffer)) > 0) {
      state->bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (pipe >= 0) close(pipe);
    state->done = true;
  });
  return peer;
}

std::string FifoPeer::Finish() {
  if (!state_ || !state_->thread.joinable()) return state_ ? state_->bytes : std::string();
  // A peer the tool never met (it failed, or never started) waits in its open or read:
  // opening and closing the other end without waiting lets it go on to the end.
  while (!state_->done) {
    int release = open(state_->path.c_str(), (state_->writer ? O_RDONLY : O_WRONLY) | O_NONBLOCK);
    if (release >= 0) close(release);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  state_->thread.join();
  return state_->bytes;
}

FifoPeer::~FifoPeer() { Finish(); }

#endif

}  // namespace plantest
