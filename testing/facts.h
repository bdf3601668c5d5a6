// Facts about the system the tests run on, for tests of any kind: how text streams end
// lines, whether it is Windows, its code page, and the POSIX signal numbers.
#pragma once

#include <string>

namespace plantest {

// How a line feed written to a text stream arrives in the file.
extern const char* const kNewline;
// With every "\n" written as kNewline: what a text stream makes of text.
std::string AsText(const std::string& text);

// True on Windows, where a leading slash makes the first argument an option too.
extern const bool kWindows;

// The ANSI code page on Windows; 0 elsewhere.
unsigned AnsiCodePage();

// The POSIX signal numbers, for RunningTool::Stop and the statuses a shell shows (128 + N);
// the same numbers on Windows, where Stop ends the process whatever the number.
enum Signal {
  kHangUp = 1, kInterrupt = 2, kQuit = 3, kKill = 9, kUser1 = 10, kUser2 = 12, kBrokenPipe = 13,
  kAlarm = 14, kTerminate = 15
};

// True when the tests run under Wine, whose appends from two processes can overwrite each
// other (two plain FILE_APPEND_DATA writers lose lines there without the tool).
bool UnderWine();

// True when the tests run as root (never on Windows): they may mount file systems.
bool RunAsRoot();

}  // namespace plantest
