#include "cli/scan_arguments.h"

#include <cstring>

#include "cli/usage.h"
#include "platform/platform.h"

namespace stmtpick {

namespace {

// A first argument such as /srv/plans.qpf is a path where paths begin with a slash; there
// only a hyphen makes it an option as well.
bool IsOption(const char* argument, bool first) {
  if (argument[0] == '-') return true;
  return argument[0] == '/' && (!first || !platform::kSlashStartsAPath);
}

void ApplyOption(const char* option, RunSettings& settings) {
  // option[0] is the slash or hyphen; option[1] the letter, matched in lower case only.
  switch (option[1]) {
    case 'e':
      settings.outputPath = option + 2;
      break;
    case 'f':
      settings.repairMode = true;
      settings.outputPath = option + 2;
      break;
    case 'a':
      settings.appendMode = true;
      break;
    case 'd':
      settings.debugMode = true;
      break;
    case 's':
      if (option[2] != '\0') settings.separator = platform::SeparatorByte(option + 2);
      break;
    default:
      break;
  }
}

}  // namespace

RunSettings ScanArguments(int argc, const char* const argv[]) {
  RunSettings settings;
  if (argc < 2) return settings;
  settings.inputPath = argv[1];
  for (int i = argc - 1; i >= 1; --i) {
    if (IsOption(argv[i], i == 1)) ApplyOption(argv[i], settings);
  }
  return settings;
}

std::vector<std::string> IgnoredArguments(int argc, const char* const argv[]) {
  std::vector<std::string> warnings;
  for (int i = 2; i < argc; ++i) {
    const char* argument = argv[i];
    const char* why = usage::kValueWithoutSpace;
    if (IsOption(argument, false)) {
      if (argument[1] != '\0' && std::strchr("eafsd", argument[1])) continue;
      why = argument[1] != '\0' && std::strchr("EAFSD", argument[1]) ? usage::kUpperCaseLetter
                                                                     : usage::kNoSuchOption;
    }
    warnings.push_back(usage::kIgnoredBefore + platform::ForDisplay(argument) + why);
  }
  return warnings;
}

bool IsVersionRequest(const char* firstArgument) {
  return std::strcmp(firstArgument, "--version") == 0;
}

bool IsHelpRequest(const char* firstArgument) {
  for (const char* help : {"/?", "-?", "-h", "--help"}) {
    if (std::strcmp(firstArgument, help) == 0) return true;
  }
  return false;
}

}  // namespace stmtpick
