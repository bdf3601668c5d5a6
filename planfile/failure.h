// How reading the input and writing the output end, and the output file's failures, which
// both modes meet alike; each mode names its own messages where it handles the rest.
#pragma once

#include <string>

#include "output/output_file.h"
#include "planfile/diagnostics.h"
#include "planfile/messages.h"

namespace stmtpick {

// How the record loop and the repair's copy ended. Refused: /x found a statement that a
// client would misread, and the script stops before it.
enum class Ended { Done, ReadFailed, WriteFailed, Refused };

// An output file that Open did not open as asked: /d's line, then the message, the mode's
// own (cannotOpen) where the system refused. Returns the exit status.
inline int FailToOpen(Diagnostics& diagnostics, const OutputFile& file, OutputFile::Outcome outcome,
                      const std::string& path, const char* cannotOpen) {
  switch (outcome) {
    case OutputFile::Outcome::IsInput: return diagnostics.Fail(messages::kOutputIsInput);
    case OutputFile::Outcome::KeptLeft:
      diagnostics.KeptLeft(path, file.keptPath());
      return diagnostics.Fail(file.message().c_str());
    case OutputFile::Outcome::Failed:
    case OutputFile::Outcome::Done: break;
  }
  diagnostics.CannotOpen(path, file.reason());
  return diagnostics.Fail(cannotOpen);
}

// An output file whose Commit failed (it has undone the run's writes): /d's line with the
// system's reason, then the message.
inline int FailToCommit(Diagnostics& diagnostics, const OutputFile& file, OutputFile::Outcome outcome,
                        const std::string& path, const char* cannotWrite) {
  if (outcome == OutputFile::Outcome::IsInput) return diagnostics.Fail(messages::kOutputIsInput);
  if (!file.reason().empty()) diagnostics.CannotWrite(path, file.reason());
  return diagnostics.Fail(cannotWrite);
}

}  // namespace stmtpick
