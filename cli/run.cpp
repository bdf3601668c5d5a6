#include "cli/run.h"

#include "cli/scan_arguments.h"
#include "cli/usage.h"
#include "planfile/extract.h"
#include "planfile/messages.h"
#include "planfile/repair.h"
#include "platform/platform.h"

namespace stmtpick {

int RunStmtpick(int argc, const char* const argv[]) {
  platform::ProtectStandardStreams();
  if (argc < 2) return Fail(usage::kUsage);
  if (IsHelpRequest(argv[1])) {
    std::fputs(usage::kUsage, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  RunSettings settings = ScanArguments(argc, argv);
  if (settings.inputPath.empty()) return Fail(usage::kInvalidInput);
  FilePtr input = platform::OpenForReading(settings.inputPath);
  // Some systems open a folder for reading; it is no plan file all the same.
  if (!input) return Fail(usage::kInvalidInput);
  const platform::FileId inputId = platform::IdOfStream(input.get());
  if (inputId.kind == platform::FileKind::Directory) return Fail(usage::kInvalidInput);
  // Standard error is the input (2>> plans.qpf): any message would be written into it.
  if (platform::SameFile(platform::IdOfStream(stderr), inputId)) return 1;
  return settings.repairMode ? RepairHeader(std::move(input), settings)
                             : ExtractStatements(std::move(input), settings);
}

}  // namespace stmtpick
