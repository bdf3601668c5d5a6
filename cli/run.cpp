#include "cli/run.h"

#include <string>

#include "cli/options.h"
#include "cli/scan_arguments.h"
#include "cli/usage.h"
#include "planfile/diagnostics.h"
#include "planfile/extract.h"
#include "planfile/input.h"
#include "planfile/many_files.h"
#include "planfile/messages.h"
#include "planfile/repair.h"
#include "platform/platform.h"

namespace stmtpick {

namespace {

// The usage text or the version, asked for: standard output, and status 0 if it got there.
int Answer(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int RunStmtpick(int argc, const char* const argv[]) {
  platform::ProtectStandardStreams();
  if (argc < 2) return Diagnostics(false).Fail(UsageText().c_str());
  if (IsHelpRequest(argv[1])) return Answer(UsageText());
  if (IsVersionRequest(argv[1])) return Answer(std::string("stmtpick ") + STMTPICK_VERSION + "\n");
  const CommandLine scanned = ScanCommandLine(argc, argv);
  const RunSettings& settings = scanned.settings;
  Diagnostics diagnostics(settings.debugMode);
  if (!settings.manyFiles && settings.inputPath.empty()) {
    return diagnostics.Fail(messages::kInvalidInput);
  }
  if (!settings.repairMode && !settings.unknownClient.empty()) {
    const std::string message =
        usage::kUnknownClientBefore + settings.unknownClient + usage::kUnknownClientAfter;
    return diagnostics.Fail(message.c_str());
  }
  if (settings.manyFiles) return RunManyFiles(settings, scanned.warnings);

  Input opened;
  std::string whyNot;
  const bool found = OpenInput(settings.inputPath, &opened, &whyNot);
  // Standard error is the input (2>> plans.qpf): any message, a warning too, would land in it.
  if (found && platform::SameFile(platform::IdOfStream(stderr), opened.id)) return 1;
  for (const std::string& warning : scanned.warnings) {
    platform::WriteMessage(stderr, warning.data(), warning.size());
  }
  if (!found) {
    diagnostics.CannotOpen(settings.inputPath, whyNot);
    return diagnostics.Fail(messages::kInvalidInput);
  }
  // Standard output is the input (plans.qpf >> plans.qpf) where the script would go there.
  if (!settings.repairMode && settings.outputPath.empty() &&
      platform::SameFile(platform::IdOfStream(stdout), opened.id)) {
    return diagnostics.Fail(messages::kOutputIsInput);
  }
  return settings.repairMode ? RepairHeader(std::move(opened), settings)
                             : ExtractStatements(std::move(opened), settings);
}

}  // namespace stmtpick
