#include "planfile/repair.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "output/output_file.h"
#include "planfile/diagnostics.h"
#include "planfile/failure.h"
#include "planfile/format.h"
#include "planfile/messages.h"
#include "platform/platform.h"

namespace stmtpick {

namespace {

// Blocks of 256 KiB, one read and one write each: larger ones copy no faster and cost
// memory. Nothing of the input is read as records. *written counts the input bytes that
// reached the output.
constexpr std::size_t kCopyBlock = 256 * 1024;

// *failure: why a read failed, in the system's words.
Ended CopyWithHeader(std::FILE* input, OutputFile& output, std::uint64_t* written,
                     std::string* failure) {
  if (output.Write(STANDARD_HEADER, kHeaderSize) != kHeaderSize) return Ended::WriteFailed;
  // The input has no stdio buffer: each block is one read.
  std::setvbuf(input, nullptr, _IONBF, 0);
  std::unique_ptr<unsigned char[]> block(new unsigned char[kCopyBlock]);
  for (;;) {
    const std::size_t got = std::fread(block.get(), 1, kCopyBlock, input);
    const std::size_t put = got > 0 ? output.Write(block.get(), got) : 0;
    *written += put;
    if (put != got) return Ended::WriteFailed;
    if (std::ferror(input)) {
      *failure = platform::LastError();
      return Ended::ReadFailed;
    }
    if (got < kCopyBlock) return Ended::Done;
  }
}

}  // namespace

int RepairHeader(Input input, const RunSettings& settings) {
  Diagnostics diagnostics(settings.debugMode);
  return RepairHeader(std::move(input), settings, diagnostics);
}

int RepairHeader(Input input, const RunSettings& settings, Diagnostics& diagnostics) {
  if (settings.outputPath.empty()) return diagnostics.Fail(messages::kMissingOutput);
  OutputFile output;
  const OutputFile::Outcome opened = output.Open(settings.outputPath, false, false, input.id);
  if (opened != OutputFile::Outcome::Done) {
    return FailToOpen(diagnostics, output, opened, settings.outputPath, messages::kCannotCreateOutput);
  }
  diagnostics.InPlace(settings.outputPath, output.inPlaceReason(), output.keptPath());

  std::uint64_t written = 0;
  std::string failure;
  const Ended ended = CopyWithHeader(input.stream.get(), output, &written, &failure);
  // A copy that failed is never put in place: output undoes it when it goes.
  const OutputFile::Outcome committed =
      ended == Ended::Done ? output.Commit() : OutputFile::Outcome::Failed;
  diagnostics.Copy(written, settings.outputPath);
  if (ended == Ended::ReadFailed) {
    diagnostics.ReadFailed(written, "it", failure.c_str());
    return diagnostics.Fail(messages::kCannotReadInput);
  }
  if (committed != OutputFile::Outcome::Done) {
    return FailToCommit(diagnostics, output, committed, settings.outputPath,
                          messages::kCannotWriteOutput);
  }
  platform::OutputDelivered();
  diagnostics.Flush();
  return 0;
}

}  // namespace stmtpick
