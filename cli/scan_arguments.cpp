#include "cli/scan_arguments.h"

#include <cstring>

#include "cli/usage.h"
#include "planfile/client_check.h"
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
    case 'c':
      settings.sqlComments = true;
      break;
    // Scanned from the right, so the leftmost /s or /t with a value decides the line.
    case 's':
      if (option[2] != '\0') {
        settings.separator = platform::SeparatorByte(option + 2);
        settings.separatorLine.clear();
      }
      break;
    case 't':
      if (option[2] != '\0') settings.separatorLine = option + 2;
      break;
    // Several /x add up; /x alone stands for every client.
    case 'x':
      if (option[2] == '\0') {
        settings.refusedFor |= kAllClients;
      } else if (const unsigned client = ClientNamed(option + 2)) {
        settings.refusedFor |= client;
      } else {
        settings.unknownClient = option + 2;
      }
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

namespace {

bool IsLetter(const char* option, const char* letters) {
  return option[1] != '\0' && std::strchr(letters, option[1]) != nullptr;
}

// Why an argument has no effect, or nullptr. outputSeen and separatorSeen tell whether an
// option further left already gave the output path or the separator.
const char* Ignored(const char* argument, bool option, const RunSettings& settings,
                    bool* outputSeen, bool* separatorSeen) {
  if (!option) {
    platform::FileId id;
    return platform::IdOfPath(argument, &id) == platform::PathState::Missing
               ? usage::kValueWithoutSpace
               : usage::kOnePlanFile;
  }
  switch (argument[1]) {
    case 'e':
    case 'f': {
      const bool later = *outputSeen;
      *outputSeen = true;
      return later ? usage::kOutputFurtherLeft : nullptr;
    }
    case 's':
    case 't': {
      if (argument[2] == '\0') return usage::kNoValue;
      const bool later = *separatorSeen;
      *separatorSeen = true;
      return later ? usage::kSeparatorFurtherLeft : nullptr;
    }
    case 'a':
      return settings.outputPath.empty() || settings.repairMode ? usage::kNoExportFile : nullptr;
    case 'c':
    case 'd': return nullptr;
    case 'x': return settings.repairMode ? usage::kRepairWritesNoScript : nullptr;
    default:
      return IsLetter(argument, "EAFSDCTX") ? usage::kUpperCaseLetter : usage::kNoSuchOption;
  }
}

}  // namespace

std::vector<std::string> IgnoredArguments(int argc, const char* const argv[]) {
  std::vector<std::string> warnings;
  if (argc < 2) return warnings;
  const RunSettings settings = ScanArguments(argc, argv);
  // A plan file named like an option (-fvictim.txt) is read as both: say so first.
  const bool firstIsOption = IsOption(argv[1], true);
  if (firstIsOption && IsLetter(argv[1], "easfdctx")) {
    warnings.push_back(usage::kFirstIsOption + std::string(argv[1]) + "\n");
  }
  bool outputSeen = false, separatorSeen = false;
  // The first argument counts for what is leftmost, but is never itself ignored.
  if (firstIsOption) Ignored(argv[1], true, settings, &outputSeen, &separatorSeen);
  for (int i = 2; i < argc; ++i) {
    const char* why = Ignored(argv[i], IsOption(argv[i], false), settings, &outputSeen,
                              &separatorSeen);
    if (why) warnings.push_back(std::string(usage::kIgnoredBefore) + argv[i] + why);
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
