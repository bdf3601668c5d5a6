#include "planfile/repair.h"

#include <cstdint>

#include "planfile/diagnostics.h"
#include "planfile/format.h"
#include "planfile/messages.h"
#include "planfile/reader.h"

namespace stmtpick {

namespace {

enum class CopyEnd { Done, ReadFailed, WriteFailed };

// The reader's blocks go straight to the output, one write each: as fast as cat here.
CopyEnd CopyWithHeader(std::FILE* input, std::FILE* output, std::uint64_t* copied) {
  std::setvbuf(output, nullptr, _IONBF, 0);
  if (std::fwrite(STANDARD_HEADER, 1, kHeaderSize, output) != kHeaderSize) {
    return CopyEnd::WriteFailed;
  }
  PlanReader reader(input);
  for (;;) {
    std::size_t got = reader.Peek(PlanReader::kBufferSize);
    *copied += got;
    if (got > 0 && std::fwrite(reader.Data(), 1, got, output) != got) return CopyEnd::WriteFailed;
    reader.Consume(got);
    if (reader.Failed()) return CopyEnd::ReadFailed;
    if (got == 0) return CopyEnd::Done;
  }
}

}  // namespace

int RepairHeader(FilePtr input, const RunSettings& settings) {
  if (settings.outputPath.empty()) return Fail(messages::kMissingOutput);
  if (platform::PathIsFileOf(settings.outputPath, input.get())) {
    return Fail(messages::kOutputIsInput);
  }
  FilePtr output = platform::OpenFile(settings.outputPath, "wb");
  if (!output) return Fail(messages::kCannotCreateOutput);

  std::uint64_t copied = 0;
  CopyEnd end = CopyWithHeader(input.get(), output.get(), &copied);
  // Only a regular file is ours to remove: never a device such as /dev/full.
  bool removable = platform::IsRegularFile(output.get());
  bool closed = CloseChecked(output);
  Diagnostics diagnostics(settings.debugMode);
  diagnostics.Copy(copied, settings.outputPath);
  diagnostics.Flush();

  const char* failure = end == CopyEnd::ReadFailed                 ? messages::kCannotReadInput
                        : end == CopyEnd::WriteFailed || !closed ? messages::kCannotWriteOutput
                                                                 : nullptr;
  if (!failure) return 0;
  if (removable) std::remove(settings.outputPath.c_str());
  return Fail(failure);
}

}  // namespace stmtpick
