// Turns the command line into RunSettings.
#pragma once

#include <string>
#include <vector>

#include "planfile/run_settings.h"

namespace stmtpick {

// What the command line asks for, and the warnings about it, from one pass.
struct CommandLine {
  RunSettings settings;
  std::vector<std::string> warnings;
};

// argv[0] is the tool's name, argv[1] the input path. Options are scanned from the last
// argument back to the first, so the leftmost occurrence of a value option wins. Only a
// plain word after the plan file is looked up on the disk, for the reason it is ignored.
CommandLine ScanCommandLine(int argc, const char* const argv[]);

// The settings alone, and the warnings alone, of the same pass.
RunSettings ScanArguments(int argc, const char* const argv[]);

// The warnings about the arguments, in command-line order: first, a plan file that is also
// read as an option; then each argument after the first that has no effect (an option
// letter in upper case, an unknown letter, a value that an option further left overrides,
// /s or /t with no value, /a with no export file, a plain word).
std::vector<std::string> IgnoredArguments(int argc, const char* const argv[]);

// "/?", "-?", "-h" and "--help" as the first argument ask for the usage text.
bool IsHelpRequest(const char* firstArgument);

bool IsVersionRequest(const char* firstArgument);

}  // namespace stmtpick
