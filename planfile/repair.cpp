#include "planfile/repair.h"

#include <cstdint>

#include "planfile/diagnostics.h"
#include "planfile/format.h"
#include "planfile/messages.h"
#include "planfile/output_file.h"
#include "planfile/reader.h"

namespace stmtpick {

namespace {

enum class CopyEnd { Done, ReadFailed, WriteFailed };

// The reader's 256 KiB blocks go straight to the unbuffered output, one write each: larger
// ones copy no faster and cost memory.
// *written counts the input bytes that reached the output.
CopyEnd CopyWithHeader(std::FILE* input, OutputFile& output, std::uint64_t* written) {
  if (output.Write(STANDARD_HEADER, kHeaderSize) != kHeaderSize) return CopyEnd::WriteFailed;
  PlanReader reader(input);
  for (;;) {
    std::size_t got = reader.Peek(reader.BufferSize());
    std::size_t put = got > 0 ? output.Write(reader.Data(), got) : 0;
    *written += put;
    if (put != got) return CopyEnd::WriteFailed;
    reader.Consume(got);
    if (reader.Failed()) return CopyEnd::ReadFailed;
    if (got == 0) return CopyEnd::Done;
  }
}

const char* Failure(CopyEnd end, OutputFile::Outcome committed) {
  if (end == CopyEnd::ReadFailed) return messages::kCannotReadInput;
  if (end == CopyEnd::WriteFailed || committed == OutputFile::Outcome::Failed) {
    return messages::kCannotWriteOutput;
  }
  if (committed == OutputFile::Outcome::IsInput) return messages::kOutputIsInput;
  return nullptr;
}

}  // namespace

int RepairHeader(FilePtr input, const RunSettings& settings) {
  if (settings.outputPath.empty()) return Fail(messages::kMissingOutput);
  const platform::FileId inputId = platform::IdOfStream(input.get());
  Diagnostics diagnostics(settings.debugMode);
  OutputFile output;
  switch (output.Open(settings.outputPath, false, false, inputId)) {
    case OutputFile::Outcome::IsInput: return Fail(messages::kOutputIsInput);
    case OutputFile::Outcome::Failed:
      diagnostics.CannotOpen(settings.outputPath, output.reason());
      return diagnostics.Fail(messages::kCannotCreateOutput);
    case OutputFile::Outcome::Done: break;
  }
  diagnostics.InPlace(settings.outputPath, output.inPlaceReason(), output.keptAside());

  std::uint64_t written = 0;
  CopyEnd end = CopyWithHeader(input.get(), output, &written);
  // A copy that failed is never put in place: output undoes it when it goes.
  OutputFile::Outcome committed =
      end == CopyEnd::Done ? output.Commit() : OutputFile::Outcome::Failed;
  diagnostics.Copy(written, settings.outputPath);
  const char* failure = Failure(end, committed);
  if (failure) return diagnostics.Fail(failure);
  platform::OutputDelivered();
  diagnostics.Flush();
  return 0;
}

}  // namespace stmtpick
