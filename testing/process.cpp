// Runs the built tool as a process: what both systems share. The system halves are
// process_posix.cpp and process_win32.cpp.
#include "testing/process.h"

#include <atomic>
#include <filesystem>
#include <random>

#include "testing/files.h"
#include "testing/process_internal.h"

namespace plantest {

namespace {

// Built once per test process, on the first call. The random number makes it unlikely that test
// processes running side by side share a prefix, and CapturePath's counter keeps the names within
// one process apart.
const std::string& CapturePrefix() {
  static const std::string base = (std::filesystem::temp_directory_path() /
                                   ("stmtpick-capture-" + std::to_string(std::random_device()()) + "-"))
                                      .u8string();
  return base;
}

}  // namespace

std::string ProgramToRun(const RunOptions& options) {
  if (!options.program.empty()) return options.program;
  // With no program named, the tool is looked for in the test binary's own folder, with the ".exe"
  // suffix only on Windows.
  return (FsPath(ThisProgram()).parent_path() / FsPath(kWindows ? "stmtpick.exe" : "stmtpick")).u8string();
}

std::string CapturePath(const char* kind) {
  static std::atomic<unsigned> counter{0};
  // The counter is atomic, so threads starting tools at once still get distinct numbers. For
  // example, the third call, with "err", gives the prefix followed by "3-err".
  return CapturePrefix() + std::to_string(++counter) + "-" + kind;
}

// rfind at position 0 is a prefix test. A path the test named itself, through stdoutPath or
// stderrPath, never matches, so Collect leaves it in place.
bool IsCapture(const std::string& path) { return path.rfind(CapturePrefix(), 0) == 0; }

std::string TakeCapture(const std::string& path) {
  std::string bytes = ReadFile(path);
  std::filesystem::remove(FsPath(path));
  return bytes;
}

// Output is read back only when the runner picked the file and standard output (bit 1, value 2)
// stays open. Error is read back only when it is also not sent to output, not a reader-less pipe,
// and not closed (bit 2, value 4).
Captures::Captures(const RunOptions& options)
    : outPath(options.stdoutPath.empty() ? CapturePath("out") : options.stdoutPath),
      errPath(options.stderrPath.empty() ? CapturePath("err") : options.stderrPath),
      out(options.stdoutPath.empty() && !(options.closedStandard & 2)),
      err(options.stderrPath.empty() && !options.stderrToStdout && !options.stderrNoReader &&
          !(options.closedStandard & 4)) {}

void Captures::Collect(RunResult* result) const {
  if (out) result->out = TakeCapture(outPath);
  if (err) result->err = TakeCapture(errPath);
  // Captures nobody read: closed in the child, or shared by 2>&1.
  for (const std::string& path : {outPath, errPath}) {
    // This is the error_code overload, so a capture that TakeCapture already removed does not
    // throw here.
    std::error_code ignored;
    if (IsCapture(path)) std::filesystem::remove(FsPath(path), ignored);
  }
}

RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options) {
  // This blocks until the tool has ended and its captures are collected.
  return StartTool(args, options).Wait();
}

RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.workDir = dir.str();
  return RunTool(args, options);
}

}  // namespace plantest
