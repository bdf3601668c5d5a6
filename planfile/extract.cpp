#include "planfile/extract.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "planfile/diagnostics.h"
#include "planfile/format.h"
#include "planfile/messages.h"
#include "planfile/output_file.h"
#include "planfile/reader.h"
#include "planfile/script_writer.h"

namespace stmtpick {

namespace {

enum class LoopEnd { InputEnded, ReadFailed, WriteFailed };

LoopEnd ExportRecords(PlanReader& reader, bool extensionBlock, ScriptWriter& script,
                      Diagnostics& diagnostics, std::uint64_t* count) {
  const std::size_t head = kRecordFixedSize + (extensionBlock ? kExtensionBlockSize : 0);
  // Once a record has said where the input ends, the empty read after it says nothing more.
  bool endReported = false;
  for (;;) {
    // Nearly every record lies whole, trailer included, in the buffer: it is taken in place
    // with one bounds check. The rest go the careful way below.
    const std::size_t buffered = reader.Buffered();
    if (buffered >= head) {
      const unsigned char* record = reader.Data();
      const std::size_t textLength = ReadLittle16(record + 6);
      const std::size_t whole = head + textLength + ReadLittle16(record + 4);
      if (whole <= buffered) {
        const char* text = reinterpret_cast<const char*>(record + head);
        if (diagnostics.Enabled()) {
          RecordRead read;
          read.outcome = RecordOutcome::Statement;
          read.offset = reader.Offset();
          read.fields = ParseRecordFields(record);
          read.text = text;
          diagnostics.Record(read, read.offset + whole);
        }
        if (!script.WriteStatementBlock(++*count, text, textLength)) return LoopEnd::WriteFailed;
        reader.Consume(whole);
        continue;
      }
    }
    RecordRead read = ReadRecord(reader, extensionBlock);
    if (!(endReported && read.outcome == RecordOutcome::End)) {
      diagnostics.Record(read, reader.Offset());
    }
    if (read.outcome == RecordOutcome::Error) return LoopEnd::ReadFailed;
    if (read.outcome != RecordOutcome::Statement) return LoopEnd::InputEnded;
    endReported = read.endsIn.has_value();
    ++*count;
    if (!script.WriteStatementBlock(*count, read.text, read.fields.textLength)) {
      return LoopEnd::WriteFailed;
    }
    if (!SkipTrailer(reader, read.fields)) {
      diagnostics.TrailerCut(read, reader.Offset());
      endReported = true;
    }
  }
}

std::string Summary(std::uint64_t count) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  return messages::kDoneBefore + std::string(digits, end) + messages::kDoneAfter;
}

}  // namespace

int ExtractStatements(FilePtr input, const RunSettings& settings) {
  const platform::FileId inputId = platform::IdOfStream(input.get());
  const bool toFile = !settings.outputPath.empty();
  Diagnostics diagnostics(settings.debugMode);
  if (toFile) {
    std::string reason;
    switch (OutputFile::Check(settings.outputPath, inputId, &reason)) {
      case OutputFile::Outcome::IsInput: return Fail(messages::kOutputIsInput);
      case OutputFile::Outcome::Failed:
        diagnostics.CannotOpen(settings.outputPath, reason);
        return diagnostics.Fail(messages::kCannotOpenExport);
      case OutputFile::Outcome::Done: break;
    }
  } else if (platform::SameFile(platform::IdOfStream(stdout), inputId)) {
    return Fail(messages::kOutputIsInput);
  } else {
    // The script writer buffers; a second buffer in stdio would only split its writes.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  }

  PlanReader reader(input.get());
  PlanFileHeader header;
  switch (ReadHeader(reader, &header)) {
    case HeaderRead::Error: return diagnostics.Fail(messages::kCannotReadInput);
    case HeaderRead::Short:
      diagnostics.ShortHeader(reader.Peek(kHeaderSize));
      return diagnostics.Fail(messages::kShortHeader);
    case HeaderRead::Ok: break;
  }
  diagnostics.Header(header);
  if (!IsPlanFileHeader(header)) return diagnostics.Fail(messages::kNotPlanFile);

  // Only now that the input is known to be a plan file is an export file opened. Until
  // Commit, the old file stays as it was.
  OutputFile exportFile;
  std::FILE* scriptStream = stdout;
  if (toFile) {
    switch (exportFile.Open(settings.outputPath, settings.appendMode, true, inputId)) {
      case OutputFile::Outcome::IsInput: return diagnostics.Fail(messages::kOutputIsInput);
      case OutputFile::Outcome::Failed:
        diagnostics.CannotOpen(settings.outputPath, exportFile.reason());
        return diagnostics.Fail(messages::kCannotOpenExport);
      case OutputFile::Outcome::Done: break;
    }
    diagnostics.InPlace(settings.outputPath, exportFile.inPlaceReason(), exportFile.keptAside());
    scriptStream = exportFile.stream();
  }

  ScriptWriter script(scriptStream, settings.separator, toFile ? &exportFile : nullptr);
  std::uint64_t count = 0;
  LoopEnd end = ExportRecords(reader, HasExtensionBlock(header), script, diagnostics, &count);
  // A failed run returns before Commit: exportFile then undoes what it wrote.
  if (!script.Flush() || end == LoopEnd::WriteFailed) {
    return diagnostics.Fail(messages::kCannotWriteScript);
  }
  if (end == LoopEnd::ReadFailed) return diagnostics.Fail(messages::kCannotReadInput);
  if (toFile) {
    switch (exportFile.Commit()) {
      case OutputFile::Outcome::IsInput: return diagnostics.Fail(messages::kOutputIsInput);
      case OutputFile::Outcome::Failed: return diagnostics.Fail(messages::kCannotWriteScript);
      case OutputFile::Outcome::Done: break;
    }
  }

  // The script is where it belongs: nothing that befalls standard error now undoes the run.
  platform::OutputDelivered();
  diagnostics.Flush();
  std::fputs(Summary(count).c_str(), stderr);
  return 0;
}

}  // namespace stmtpick
