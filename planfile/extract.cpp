#include "planfile/extract.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "planfile/diagnostics.h"
#include "planfile/format.h"
#include "planfile/messages.h"
#include "planfile/reader.h"
#include "planfile/script_writer.h"

namespace stmtpick {

namespace {

enum class LoopEnd { InputEnded, ReadFailed, WriteFailed };

LoopEnd ExportRecords(PlanReader& reader, bool extensionBlock, ScriptWriter& script,
                      Diagnostics& diagnostics, std::uint64_t* count) {
  for (;;) {
    RecordRead read = ReadRecord(reader, extensionBlock);
    diagnostics.Record(read, reader.Offset());
    if (read.outcome == RecordOutcome::Error) return LoopEnd::ReadFailed;
    if (read.outcome != RecordOutcome::Statement) return LoopEnd::InputEnded;
    ++*count;
    if (!script.WriteStatementBlock(*count, read.text, read.fields.textLength)) {
      return LoopEnd::WriteFailed;
    }
    if (!SkipTrailer(reader, read.fields)) diagnostics.TrailerCut(read, reader.Offset());
  }
}

std::string Summary(std::uint64_t count) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  return messages::kDoneBefore + std::string(digits, end) + messages::kDoneAfter;
}

// The /d lines come before the message that ends the run.
int Finish(Diagnostics& diagnostics, const char* message) {
  diagnostics.Flush();
  return Fail(message);
}

}  // namespace

int ExtractStatements(FilePtr input, const RunSettings& settings) {
  const bool toFile = !settings.outputPath.empty();
  if (toFile ? platform::PathIsFileOf(settings.outputPath, input.get())
             : platform::SameFile(stdout, input.get())) {
    return Fail(messages::kOutputIsInput);
  }

  Diagnostics diagnostics(settings.debugMode);
  PlanReader reader(input.get());
  PlanFileHeader header;
  switch (ReadHeader(reader, &header)) {
    case HeaderRead::Error: return Finish(diagnostics, messages::kCannotReadInput);
    case HeaderRead::Short:
      diagnostics.ShortHeader(reader.Peek(kHeaderSize));
      return Finish(diagnostics, messages::kShortHeader);
    case HeaderRead::Ok: break;
  }
  diagnostics.Header(header);
  if (!IsPlanFileHeader(header)) return Finish(diagnostics, messages::kNotPlanFile);

  // Only now that the input is known to be a plan file may an export file be emptied.
  FilePtr exportFile;
  std::FILE* scriptStream = stdout;
  if (toFile) {
    exportFile = platform::OpenFile(settings.outputPath, settings.appendMode ? "a" : "w");
    if (!exportFile) return Finish(diagnostics, messages::kCannotOpenExport);
    scriptStream = exportFile.get();
  }

  ScriptWriter script(scriptStream, settings.separator);
  std::uint64_t count = 0;
  LoopEnd end = ExportRecords(reader, HasExtensionBlock(header), script, diagnostics, &count);
  bool written = script.Flush() && end != LoopEnd::WriteFailed;
  if (exportFile) written = CloseChecked(exportFile) && written;
  if (!written) return Finish(diagnostics, messages::kCannotWriteScript);
  if (end == LoopEnd::ReadFailed) return Finish(diagnostics, messages::kCannotReadInput);

  diagnostics.Flush();
  std::fputs(Summary(count).c_str(), stderr);
  return 0;
}

}  // namespace stmtpick
