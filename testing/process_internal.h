// What the process runner's common part and its system halves share.
#pragma once

#include <string>

namespace plantest {

struct RunOptions;
struct RunResult;
// The built tool beside the test binary, or the program the options name.
std::string ProgramToRun(const RunOptions& options);

// A fresh name for a captured standard stream; test processes run side by side.
std::string CapturePath(const char* kind);
// True for a name CapturePath made.
bool IsCapture(const std::string& path);
// The captured bytes, and the capture gone.
std::string TakeCapture(const std::string& path);

// Where a run's standard output and error go, and which of them the runner reads back:
// decided once, for both systems.
struct Captures {
  explicit Captures(const RunOptions& options);
  // After the run: what was captured into the result, and every capture file gone.
  void Collect(RunResult* result) const;

  std::string outPath, errPath;
  bool out = false, err = false;
};

}  // namespace plantest
