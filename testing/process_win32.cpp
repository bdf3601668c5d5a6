// Runs the built tool as a process on Windows: CreateProcessW with a wide command line.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "testing/process.h"
#include "testing/process_internal.h"
#include "testing/wide_win32.h"

namespace plantest {

namespace {

// The quoting that the C runtime's argument splitting undoes exactly.
std::string Quote(const std::string& arg) {
  // A plain argument passes unquoted. An empty one is quoted, so it still counts as an argument.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  // Backslashes are counted in runs. Before a quote, and at the end before the closing quote, they
  // are doubled so none of them escapes a quote; elsewhere they stay literal. For example, a\"b
  // becomes "a\\\"b".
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
  // The handle is inheritable, so the child gets it through STARTUPINFO. Shared read and write let
  // others open the file while the tool runs.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE handle = CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return handle;
}

}  // namespace

std::string ThisProgram() {
  wchar_t self[32768];
  // 32768 wide characters covers the longest extended-length path. The returned count is the
  // number of characters copied.
  DWORD length = GetModuleFileNameW(nullptr, self, 32768);
  return std::filesystem::path(std::wstring(self, length)).u8string();
}

struct RunningTool::State {
  HANDLE process = nullptr;
  std::unique_ptr<Captures> captures;
};

RunningTool::RunningTool() : state_(new State) {}
RunningTool::RunningTool(RunningTool&&) noexcept = default;

RunningTool StartTool(const std::vector<std::string>& args, const RunOptions& options) {
  const std::string tool = ProgramToRun(options);
  std::string commandLine = Quote(tool);
  for (const std::string& arg : args) commandLine += " " + Quote(arg);

  // These options are refused before any handle is opened, so a refusal leaks nothing.
  if (options.fileSizeLimit != 0 || options.stderrNoReader || options.asUser) {
    throw std::runtime_error("pipes, file-size limits and other users are POSIX only");
  }
  RunningTool running;
  RunningTool::State& state = *running.state_;
  state.captures.reset(new Captures(options));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = options.stdoutAppend
                           ? OpenInheritable(state.captures->outPath, FILE_APPEND_DATA, OPEN_ALWAYS)
                           : OpenInheritable(state.captures->outPath, GENERIC_WRITE, CREATE_ALWAYS);
  if (options.stderrToStdout) {
    // The duplicate is inheritable, so standard error writes into the same open file as standard
    // output.
    DuplicateHandle(GetCurrentProcess(), startup.hStdOutput, GetCurrentProcess(),
                    &startup.hStdError, 0, TRUE, DUPLICATE_SAME_ACCESS);
  } else {
    startup.hStdError = options.stderrAppend
                            ? OpenInheritable(state.captures->errPath, FILE_APPEND_DATA, OPEN_ALWAYS)
                            : OpenInheritable(state.captures->errPath, GENERIC_WRITE, CREATE_ALWAYS);
  }
  // A standard handle closed: the child starts with none there.
  HANDLE* standard[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  // The bits mean the same as on POSIX. A null handle leaves the child with no stream there, and
  // the later close loop skips it.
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
  // CreateProcessW may write into the command line, so it is given a writable buffer rather than a
  // literal.
  std::wstring wideCommandLine = Wide(commandLine);
  std::wstring wideWorkDir = Wide(options.workDir);
  PROCESS_INFORMATION process = {};
  BOOL started = FALSE;
  DWORD startError = 0;
  // There are up to five attempts, 200 ms apart, and each refusal is noted on the test's standard
  // error.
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
  // Once the start has been tried, the parent closes its own copies of the handles, succeeded or
  // not. It keeps no handle on the capture files it later reads and removes.
  for (HANDLE opened : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (opened) CloseHandle(opened);
  }
  if (!started) {
    throw std::runtime_error("cannot start " + tool + " in " + options.workDir + ": error " +
                             std::to_string(startError));
  }
  // Only the process handle is needed, to stop, wait and read the exit code.
  CloseHandle(process.hThread);
  state.process = process.hProcess;
  return running;
}

void RunningTool::WaitUntilBlocked() {
  throw std::runtime_error("watching a running tool needs Linux's /proc");
}

bool RunningTool::WaitsForALock() {
  throw std::runtime_error("watching a running tool needs Linux's /proc");
}

// The signal number is ignored, and the tool's exit code becomes 1.
void RunningTool::Stop(int) { TerminateProcess(state_->process, 1); }

RunResult RunningTool::Wait() {
  State& state = *state_;
  WaitForSingleObject(state.process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(state.process, &code);
  CloseHandle(state.process);
  state.process = nullptr;

  RunResult result;
  // The exit code is passed through as the status, with no 128-plus mapping, so a stopped tool
  // reports 1.
  result.status = static_cast<int>(code);
  state.captures->Collect(&result);
  return result;
}

RunningTool::~RunningTool() {
  // Only a tool still running is terminated. Wait then closes its handle and collects the
  // captures.
  if (state_ && state_->process) {
    TerminateProcess(state_->process, 1);
    Wait();
  }
}

}  // namespace plantest
