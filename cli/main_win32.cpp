// stmtpick.exe: writes the statements of a query plan file as a SQL script.
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/platform.h"

// The mingw-w64 runtime may expand * and ? in arguments; the tool takes them as typed.
// (MSVC's runtime expands nothing unless linked with setargv.obj.)
#ifdef __MINGW32__
extern "C" {
int _dowildcard = 0;
}
#endif

// The wide command line, split by the C runtime: every name arrives exactly as typed, with
// no code-page look-alike standing in for a character the code page lacks.
int wmain(int argc, wchar_t* argv[]) {
  // Before the first write: a stopped run must find what to undo.
  stmtpick::platform::HandleStops();
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(stmtpick::platform::FromWide(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  return stmtpick::RunStmtpick(argc, pointers.data());
}
