#include "planfile/repair.h"

#include <cstdint>

#include "planfile/diagnostics.h"
#include "planfile/failure.h"
#include "planfile/format.h"
#include "planfile/messages.h"
#include "planfile/output_file.h"
#include "planfile/reader.h"

namespace stmtpick {

namespace {

// The reader's 256 KiB blocks go straight to the unbuffered output, one write each: larger
// ones copy no faster and cost memory.
// *written counts the input bytes that reached the output.
Ended CopyWithHeader(std::FILE* input, OutputFile& output, std::uint64_t* written) {
  if (output.Write(STANDARD_HEADER, kHeaderSize) != kHeaderSize) return Ended::WriteFailed;
  PlanReader reader(input);
  for (;;) {
    std::size_t got = reader.Peek(reader.BufferSize());
    std::size_t put = got > 0 ? output.Write(reader.Data(), got) : 0;
    *written += put;
    if (put != got) return Ended::WriteFailed;
    reader.Consume(got);
    if (reader.Failed()) return Ended::ReadFailed;
    if (got == 0) return Ended::Done;
  }
}

}  // namespace

int RepairHeader(FilePtr input, const RunSettings& settings) {
  Diagnostics diagnostics(settings.debugMode);
  auto fail = [&](Failure failure) { return diagnostics.Fail(MessageFor(failure, kRepairMessages)); };
  if (settings.outputPath.empty()) return fail(Failure::MissingOutput);
  const platform::FileId inputId = platform::IdOfStream(input.get());
  OutputFile output;
  const OutputFile::Outcome opened = output.Open(settings.outputPath, false, false, inputId);
  if (opened == OutputFile::Outcome::Failed) diagnostics.CannotOpen(settings.outputPath, output.reason());
  if (opened != OutputFile::Outcome::Done) return fail(FailureOf(opened, Failure::CannotOpenOutput));
  diagnostics.InPlace(settings.outputPath, output.inPlaceReason(), output.keptAside());

  std::uint64_t written = 0;
  const Ended ended = CopyWithHeader(input.get(), output, &written);
  // A copy that failed is never put in place: output undoes it when it goes.
  const Failure failure = ended != Ended::Done
                              ? FailureOf(ended)
                              : FailureOf(output.Commit(), Failure::CannotWrite);
  diagnostics.Copy(written, settings.outputPath);
  if (failure != Failure::None) return fail(failure);
  platform::OutputDelivered();
  diagnostics.Flush();
  return 0;
}

}  // namespace stmtpick
