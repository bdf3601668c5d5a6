#include "planfile/extract.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "planfile/diagnostics.h"
#include "planfile/failure.h"
#include "planfile/format.h"
#include "planfile/messages.h"
#include "planfile/output_file.h"
#include "planfile/reader.h"
#include "planfile/script_writer.h"

namespace stmtpick {

namespace {

// What the script lost without a failure, for the warnings before the summary.
struct Losses {
  std::uint64_t cutAtZero = 0;
  std::uint64_t longest = 0;  // texts of 65535 bytes: most likely cut when captured
  std::optional<std::uint64_t> unfinishedRecord;  // where a record the input ends in begins
};

// After each block: a text that lost bytes at a zero byte, or that is as long as a record
// allows. Both are rare, so the common case is two tests.
void Count(const ScriptWriter& script, std::uint64_t number, std::uint64_t offset,
           std::size_t textLength, Diagnostics& diagnostics, Losses& losses) {
  if (script.LastTextCut()) {
    ++losses.cutAtZero;
    diagnostics.Loss(number, offset, "is cut short at a zero byte");
  }
  if (textLength == 65535) {
    ++losses.longest;
    diagnostics.Loss(number, offset, "has 65535 bytes, the most a record holds");
  }
}

Ended ExportRecords(PlanReader& reader, bool extensionBlock, ScriptWriter& script,
                      Diagnostics& diagnostics, std::uint64_t* count, Losses& losses) {
  const std::size_t head = kRecordFixedSize + (extensionBlock ? kExtensionBlockSize : 0);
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
          read.fieldsWhole = true;
          read.fields = ParseRecordFields(record);
          read.text = text;
          diagnostics.Record(read, reader.Offset() + whole);
        }
        if (!script.WriteStatementBlock(++*count, text, textLength)) return Ended::WriteFailed;
        Count(script, *count, reader.Offset(), textLength, diagnostics, losses);
        reader.Consume(whole);
        continue;
      }
    }
    RecordRead read = ReadRecord(reader, extensionBlock);
    diagnostics.Record(read, reader.Offset());
    if (read.outcome == RecordOutcome::Error) return Ended::ReadFailed;
    if (read.outcome == RecordOutcome::Cut) losses.unfinishedRecord = read.offset;
    if (read.outcome != RecordOutcome::Statement) return Ended::Done;
    ++*count;
    if (!script.WriteStatementBlock(*count, read.text, read.fields.textLength)) {
      return Ended::WriteFailed;
    }
    Count(script, *count, read.offset, read.fields.textLength, diagnostics, losses);
    if (!SkipTrailer(reader, read.fields)) {
      diagnostics.TrailerCut(read, reader.Offset());
    }
  }
}

std::string Decimal(std::uint64_t value) {
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The warnings, in their order, then the summary.
std::string Summary(std::uint64_t count, const Losses& losses) {
  std::string text;
  if (losses.cutAtZero > 0) {
    text += messages::kCutAtZeroBefore + Decimal(losses.cutAtZero) + "\n";
  }
  if (losses.longest > 0) text += messages::kLongestBefore + Decimal(losses.longest) + "\n";
  if (losses.unfinishedRecord) {
    text += messages::kUnfinishedBefore + Decimal(*losses.unfinishedRecord) +
            messages::kUnfinishedAfter;
  }
  return text + messages::kDoneBefore + Decimal(count) + messages::kDoneAfter;
}

}  // namespace

int ExtractStatements(Input input, const RunSettings& settings) {
  const platform::FileId& inputId = input.id;
  const bool toFile = !settings.outputPath.empty();
  Diagnostics diagnostics(settings.debugMode);
  auto fail = [&](Failure failure) { return diagnostics.Fail(MessageFor(failure, kExportMessages)); };
  // The output named as the input is refused before the input is read: that mistake, not
  // what the header says, is what the user hears of.
  if (toFile) {
    std::string reason;
    const OutputFile::Outcome checked = OutputFile::Check(settings.outputPath, inputId, &reason);
    if (checked == OutputFile::Outcome::Failed) diagnostics.CannotOpen(settings.outputPath, reason);
    if (checked != OutputFile::Outcome::Done) {
      return fail(FailureOf(checked, Failure::CannotOpenOutput));
    }
  } else {
    // The script writer buffers; a second buffer in stdio would only split its writes.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  }

  PlanReader reader(input.stream.get());
  PlanFileHeader header;
  switch (ReadHeader(reader, &header)) {
    case HeaderRead::Error: return fail(Failure::CannotRead);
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
    const OutputFile::Outcome opened =
        exportFile.Open(settings.outputPath, settings.appendMode, true, inputId);
    if (opened == OutputFile::Outcome::Failed) {
      diagnostics.CannotOpen(settings.outputPath, exportFile.reason());
    }
    if (opened != OutputFile::Outcome::Done) return fail(FailureOf(opened, Failure::CannotOpenOutput));
    diagnostics.InPlace(settings.outputPath, exportFile.inPlaceReason(), exportFile.keptAside());
    scriptStream = exportFile.stream();
  }

  ScriptWriter script(scriptStream,
                      settings.separatorLine.empty() ? std::string(1, settings.separator)
                                                     : settings.separatorLine,
                      settings.sqlComments, toFile ? &exportFile : nullptr);
  std::uint64_t count = 0;
  Losses losses;
  Ended ended =
      ExportRecords(reader, HasExtensionBlock(header), script, diagnostics, &count, losses);
  // A script that did not reach its stream failed to be written, whatever the loop saw.
  if (!script.Flush()) ended = Ended::WriteFailed;
  // A failed run returns before Commit: exportFile then undoes what it wrote.
  if (ended != Ended::Done) return fail(FailureOf(ended));
  if (toFile) {
    const Failure committed = FailureOf(exportFile.Commit(), Failure::CannotWrite);
    if (committed != Failure::None) return fail(committed);
  }

  // The script is where it belongs: nothing that befalls standard error now undoes the run.
  platform::OutputDelivered();
  diagnostics.Flush();
  std::fputs(Summary(count, losses).c_str(), stderr);
  return 0;
}

}  // namespace stmtpick
