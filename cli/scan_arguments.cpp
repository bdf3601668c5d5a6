#include "cli/scan_arguments.h"

#include <cstring>
#include <string>

#include "cli/options.h"
#include "cli/usage.h"
#include "platform/platform.h"

namespace stmtpick {

namespace {

// Where paths begin with a slash, /srv/plans/a.qpf is a path, not an option: its first part
// names a folder at the root, which /eout.sql and /e/srv/out.sql do not.
bool IsRootPath(const char* argument) {
  if (!platform::kSlashStartsAPath || argument[0] != '/') return false;
  const char* slash = std::strchr(argument + 1, '/');
  if (!slash) return false;
  platform::FileId id;
  return slash == argument + 1 ||
         (platform::IdOfPath(std::string(argument, slash), &id) == platform::PathState::Found &&
          id.kind == platform::FileKind::Directory);
}

// A first argument such as /srv/plans.qpf is a path where paths begin with a slash; there
// only a hyphen makes it an option as well, and /m itself, so that "stmtpick /m *.qpf"
// works everywhere.
bool IsOption(const char* argument, bool first) {
  if (argument[0] == '-') return true;
  if (argument[0] != '/') return false;
  if (first) return !platform::kSlashStartsAPath || std::strcmp(argument, "/m") == 0;
  return !IsRootPath(argument);
}

}  // namespace

CommandLine ScanCommandLine(int argc, const char* const argv[]) {
  CommandLine scanned;
  if (argc < 2) return scanned;
  RunSettings& settings = scanned.settings;
  settings.inputPath = argv[1];
  // Which arguments are options, decided once: a path may take a look at the disk.
  std::vector<bool> isOption(static_cast<std::size_t>(argc), false);
  for (int i = 1; i < argc; ++i) isOption[i] = IsOption(argv[i], i == 1);
  // Why each argument has no effect, where that is known during the pass; and its row.
  std::vector<const char*> why(static_cast<std::size_t>(argc), nullptr);
  std::vector<const Option*> rows(static_cast<std::size_t>(argc), nullptr);
  // Per group, the option of it last seen: the one furthest left so far; and how many.
  int leftmost[Option::kGroupCount] = {};
  int inGroup[Option::kGroupCount] = {};
  // Per flag (an option with no value), where it was last seen.
  std::vector<int> seenAt(kOptionCount, 0);
  // From the right, so that the leftmost option of a group is applied last and wins.
  for (int i = argc - 1; i >= 1; --i) {
    const char* argument = argv[i];
    if (!isOption[i]) continue;
    const Option* option = FindOption(argument[1]);
    if (!option) {
      why[i] = IsUpperCaseOption(argument[1]) ? usage::kUpperCaseLetter : usage::kNoSuchOption;
      continue;
    }
    const char* value = argument + 2;
    if (option->needsValue && value[0] == '\0') {
      why[i] = usage::kNoValue;
      continue;
    }
    option->apply(value, settings);
    rows[i] = option;
    if (!option->takesValue) {
      int& seen = seenAt[static_cast<std::size_t>(option - kOptions)];
      if (seen != 0) why[seen] = usage::kGivenAlready;
      seen = i;
    }
    if (option->group != Option::Group::None) {
      const int group = static_cast<int>(option->group);
      ++inGroup[group];
      // The one seen before, to the right, is overridden by this one.
      if (leftmost[group] != 0) {
        why[leftmost[group]] = option->group == Option::Group::OutputPath
                                   ? usage::kOutputFurtherLeft
                                   : usage::kSeparatorFurtherLeft;
      }
      leftmost[group] = i;
    }
  }
  // With /m every plain word is a plan file, the first argument too unless it is an option.
  if (settings.manyFiles) {
    for (int i = 1; i < argc; ++i) {
      if (!isOption[i]) settings.planFiles.push_back(argv[i]);
    }
  } else {
    for (int i = 2; i < argc; ++i) {
      if (isOption[i]) continue;
      // A plain word after an option with no value was most likely meant as that value; so
      // is a word that names no file.
      const char* before = argv[i - 1];
      platform::FileId id;
      const Option* takes = isOption[i - 1] ? FindOption(before[1]) : nullptr;
      why[i] = (takes && takes->takesValue && before[2] == '\0') ||
                       platform::IdOfPath(argv[i], &id) == platform::PathState::Missing
                   ? usage::kValueWithoutSpace
                   : usage::kOnePlanFile;
    }
  }
  // The only output option, with no value: an /e that leaves the script on standard output.
  // (An /f alone still turns the repair on, and its message says what is missing.)
  const int output = leftmost[static_cast<int>(Option::Group::OutputPath)];
  if (inGroup[static_cast<int>(Option::Group::OutputPath)] == 1 && argv[output][1] == 'e' &&
      argv[output][2] == '\0') {
    why[output] = usage::kNoValue;
  }

  // A plan file named like an option (-fvictim.txt) is read as both: say so first.
  if (!settings.manyFiles && isOption[1] && FindOption(argv[1][1])) {
    scanned.warnings.push_back(usage::kFirstIsOption + std::string(argv[1]) + "\n");
  }
  // The first argument is never itself ignored.
  for (int i = 2; i < argc; ++i) {
    const char* reason = why[i];
    if (!reason && rows[i] && rows[i]->noEffect) reason = rows[i]->noEffect(settings);
    if (!reason) continue;
    // An /f further right than the output path still turns the repair on: not ignored.
    if (reason == usage::kOutputFurtherLeft && rows[i] && rows[i]->letter == 'f') {
      scanned.warnings.push_back(usage::kRepairFurtherRightBefore + std::string(argv[i]) +
                                 usage::kRepairFurtherRightAfter);
      continue;
    }
    scanned.warnings.push_back(std::string(usage::kIgnoredBefore) + argv[i] + reason);
  }
  return scanned;
}

RunSettings ScanArguments(int argc, const char* const argv[]) {
  return ScanCommandLine(argc, argv).settings;
}

std::vector<std::string> IgnoredArguments(int argc, const char* const argv[]) {
  return ScanCommandLine(argc, argv).warnings;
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
