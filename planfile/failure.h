// How a mode's run ends, and the one mapping from a failure to its message.
#pragma once

#include "planfile/messages.h"
#include "output/output_file.h"

namespace stmtpick {

// How reading the input and writing the output ended, in both modes.
// Refused: /x found a statement that a client would misread, and the script stops before it.
enum class Ended { Done, ReadFailed, WriteFailed, Refused };

enum class Failure { None, OutputIsInput, CannotOpenOutput, CannotWrite, CannotRead, MissingOutput };

// Each mode's own words for opening and writing its output.
struct OutputMessages {
  const char* cannotOpen;
  const char* cannotWrite;
};
constexpr OutputMessages kExportMessages{messages::kCannotOpenExport, messages::kCannotWriteScript};
constexpr OutputMessages kRepairMessages{messages::kCannotCreateOutput, messages::kCannotWriteOutput};

inline const char* MessageFor(Failure failure, const OutputMessages& output) {
  switch (failure) {
    case Failure::None: return nullptr;
    case Failure::OutputIsInput: return messages::kOutputIsInput;
    case Failure::CannotOpenOutput: return output.cannotOpen;
    case Failure::CannotWrite: return output.cannotWrite;
    case Failure::CannotRead: return messages::kCannotReadInput;
    case Failure::MissingOutput: return messages::kMissingOutput;
  }
  return nullptr;
}

// What an OutputFile's outcome means: at Open a failure to open, at Commit one to write.
inline Failure FailureOf(OutputFile::Outcome outcome, Failure whenFailed) {
  switch (outcome) {
    case OutputFile::Outcome::Done: return Failure::None;
    case OutputFile::Outcome::IsInput: return Failure::OutputIsInput;
    case OutputFile::Outcome::Failed: return whenFailed;
    case OutputFile::Outcome::KeptLeft: return whenFailed;  // its own message, said by the caller
  }
  return whenFailed;
}

inline Failure FailureOf(Ended ended) {
  switch (ended) {
    case Ended::Done:
    case Ended::Refused: return Failure::None;  // its message names the statements
    case Ended::ReadFailed: return Failure::CannotRead;
    case Ended::WriteFailed: return Failure::CannotWrite;
  }
  return Failure::None;
}

}  // namespace stmtpick
