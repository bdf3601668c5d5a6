// What the process runner's common part and its system halves share.
#pragma once

#include <string>

namespace plantest {

struct RunOptions;
// The built tool beside the test binary, or the program the options name.
std::string ProgramToRun(const RunOptions& options);

// A fresh name for a captured standard stream; test processes run side by side.
std::string CapturePath(const char* kind);
// True for a name CapturePath made.
bool IsCapture(const std::string& path);
// The captured bytes, and the capture gone.
std::string TakeCapture(const std::string& path);

}  // namespace plantest
