#include "planfile/extract.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "output/output_file.h"
#include "planfile/client_check.h"
#include "planfile/diagnostics.h"
#include "planfile/failure.h"
#include "planfile/format.h"
#include "planfile/listing.h"
#include "planfile/messages.h"
#include "planfile/plain_text.h"
#include "planfile/reader.h"
#include "planfile/script_writer.h"

namespace stmtpick {

namespace {

// What the script lost without a failure, and what a client would misread in it: the
// warnings before the summary.
struct Findings {
  Listing cutAtZero;
  Listing longest;  // texts of 65535 bytes: most likely cut when captured
  std::optional<std::uint64_t> unfinishedRecord;  // where a record the input ends in begins
  Listing open;
  Listing commands[kClientCount];
};

// Calls take(offset, text, length) for every whole statement, in file order, until take
// says otherwise or the input ends; a record the input ends in is left in unfinished.
template <typename Take>
Ended ReadStatements(PlanReader& reader, bool extensionBlock, Diagnostics& diagnostics,
                     std::optional<std::uint64_t>* unfinished, Take& take) {
  const std::size_t head = kRecordFixedSize + (extensionBlock ? kExtensionBlockSize : 0);
  for (;;) {
    if constexpr (Take::kLane) take.Lane(reader, head);
    // Nearly every record lies whole, trailer included, in the buffer: it is taken in place
    // with one bounds check. The rest go the careful way below.
    const std::size_t buffered = reader.Buffered();
    if (buffered >= head) {
      const unsigned char* record = reader.Data();
      const PlanRecord fields = ParseRecordFields(record);
      const std::size_t whole = head + fields.textLength + fields.trailerLength;
      if (whole <= buffered) {
        const char* text = reinterpret_cast<const char*>(record + head);
        if (diagnostics.Enabled()) {
          RecordRead read;
          read.outcome = RecordOutcome::Statement;
          read.offset = reader.Offset();
          read.fieldsWhole = true;
          // Read again here, so that the loop itself loads only the two lengths.
          read.fields = ParseRecordFields(record);
          read.text = text;
          diagnostics.Record(read, reader.Offset() + whole);
        }
        const Ended ended = take(reader.Offset(), text, fields.textLength);
        if (ended != Ended::Done) return ended;
        reader.Consume(whole);
        continue;
      }
    }
    RecordRead read = ReadRecord(reader, extensionBlock);
    diagnostics.Record(read, reader.Offset());
    if (read.outcome == RecordOutcome::Error) return Ended::ReadFailed;
    if (read.outcome == RecordOutcome::Cut) *unfinished = read.offset;
    if (read.outcome != RecordOutcome::Statement) return Ended::Done;
    const Ended ended = take(read.offset, read.text, read.fields.textLength);
    if (ended != Ended::Done) return ended;
    if (!SkipTrailer(reader, read.fields)) {
      diagnostics.TrailerCut(read, reader.Offset());
    }
  }
}

// The first of the clients asked about that refuses the statement.
unsigned FirstRefusing(const ClientCheck& check, unsigned clients) {
  unsigned client = 0;
  while (client < kClientCount && !check.Refused(clients & (1u << client))) ++client;
  return client;
}

#if STMTPICK_NIBBLES
constexpr bool kHasLane = true;

// The record loop's fast lane: whole records whose texts are plain and of 32 bytes or more
// (and shorter than the longest a record holds, which is warned of), one after another,
// written straight into the script's buffer with each text looked at as it is copied, and
// every piece of state in registers. It stops before the first record it does not take,
// which the careful loop then takes, and returns how many bytes of the input it took. With
// openToo, it also takes a text that is plain but for its open end, and stops after it with
// *endedOpen set, for the caller to list it. Built for each processor's vector steps V, and
// each size of the record's head, as a function of its own below (not taken into the loop
// around it, so that its registers hold what it needs).
template <typename V, std::size_t kHead>
inline std::size_t PlainLane(const unsigned char* record, const unsigned char* end,
                             ScriptWriter::Run& run, bool openToo, bool* endedOpen) {
  typename V::Tables tables;
  V::Make(&tables);
  const unsigned char* const start = record;
  char* at = run.at;
  const char* const line = run.line;
  const std::size_t lineLength = run.lineLength;
  char* const last = run.line + lineLength - 2;  // the number's last digit
  // A block fits while its text is no longer than this many bytes past `at`.
  const std::size_t room = static_cast<std::size_t>(run.end - at);
  const std::size_t fixed = lineLength + run.tailLength;
  static_assert(ScriptWriter::kTailCopy == sizeof(__m128i), "the tail is one register");
  const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.tail));
  const std::size_t tailLength = run.tailLength;
  std::size_t used = 0;
  std::uint64_t number = run.number;
  while (static_cast<std::size_t>(end - record) >= kHead) {
    const PlanRecord fields = ParseRecordFields(record);
    const std::size_t length = fields.textLength;
    const std::size_t whole = kHead + length + fields.trailerLength;
    if (whole > static_cast<std::size_t>(end - record) || length < 32 ||
        length == kLongestText || used + fixed + length > room) {
      break;
    }
    // A number that needs one more digit is left to the careful loop.
    if (!ScriptWriter::CountUp(last)) break;
    // The line first: its copy of a fixed size runs on into where the text goes.
    std::memcpy(at + used, line, ScriptWriter::kLineCopy);
    const plain::Look look =
        plain::CopyIfPlain<V>(at + used + lineLength, record + kHead, length, tables);
    if (look != plain::Look::Plain && (look == plain::Look::Other || !openToo)) {
      // Back to the number before, under which the careful loop writes this one.
      ScriptWriter::CountDown(last);
      break;
    }
    used += lineLength + length;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + used), tail);
    used += tailLength;
    ++number;
    record += whole;
    if (look == plain::Look::Open) {
      *endedOpen = true;
      break;
    }
  }
  run.at = at + used;
  run.number = number;
  return static_cast<std::size_t>(record - start);
}

template <std::size_t kHead>
__attribute__((target(STMTPICK_AVX2), noinline, flatten)) std::size_t PlainLaneAvx2(
    const unsigned char* record, const unsigned char* end, ScriptWriter::Run& run,
    bool openToo, bool* endedOpen) {
  return PlainLane<plain::Avx2, kHead>(record, end, run, openToo, endedOpen);
}

template <std::size_t kHead>
__attribute__((target("ssse3"), noinline, flatten)) std::size_t PlainLaneSsse3(
    const unsigned char* record, const unsigned char* end, ScriptWriter::Run& run,
    bool openToo, bool* endedOpen) {
  return PlainLane<plain::Ssse3, kHead>(record, end, run, openToo, endedOpen);
}

// The lane for the processor (kLevel 2: AVX2, 1: SSSE3) and the record's head.
template <int kLevel>
std::size_t PlainLaneFor(std::size_t head, const unsigned char* record, const unsigned char* end,
                         ScriptWriter::Run& run, bool openToo, bool* endedOpen) {
  constexpr std::size_t kShort = kRecordFixedSize;
  constexpr std::size_t kLong = kRecordFixedSize + kExtensionBlockSize;
  if constexpr (kLevel == 2) {
    return head == kShort ? PlainLaneAvx2<kShort>(record, end, run, openToo, endedOpen)
                          : PlainLaneAvx2<kLong>(record, end, run, openToo, endedOpen);
  } else {
    return head == kShort ? PlainLaneSsse3<kShort>(record, end, run, openToo, endedOpen)
                          : PlainLaneSsse3<kLong>(record, end, run, openToo, endedOpen);
  }
}
#else
constexpr bool kHasLane = false;
#endif

// Each statement: checked for the clients, then written as its block unless /x refuses it.
// kLevel: the vector steps the machine has for the look (2: AVX2, 1: SSSE3 alone, 0: none);
// with either, the fast lane takes what it can.
template <int kLevel>
struct Export {
  Export(ScriptWriter& script, Diagnostics& diagnostics, Findings& findings, unsigned refusedFor)
      : script(script), diagnostics(diagnostics), findings(findings), refusedFor(refusedFor) {}

  ScriptWriter& script;
  Diagnostics& diagnostics;
  Findings& findings;
  unsigned refusedFor;
  std::uint64_t count = 0;
  unsigned refusedBy = kClientCount;  // the client that stopped the script, if one did
  Listing refused;

  // The records at the reader that the fast lane takes, if any, before the next goes the
  // careful way. Where it takes none, it waits for more and more careful records before it
  // tries again, so that a file of texts it cannot take loses little to it.
  static constexpr bool kLane = kLevel > 0 && kHasLane;
  unsigned laneWait = 0;
  unsigned laneWaited = 0;
  void Lane(PlanReader& reader, std::size_t head) {
#if STMTPICK_NIBBLES
    if (laneWaited < laneWait) {
      ++laneWaited;
      return;
    }
    ScriptWriter::Run run;
    if (diagnostics.Enabled() || !script.BeginRun(count, &run)) return;
    const bool openToo = OpenIsAWarning();
    // A text that ends open stops the lane after it, for its number to be listed.
    for (bool endedOpen = true; endedOpen;) {
      endedOpen = false;
      const unsigned char* const start = reader.Data();
      const unsigned char* const end = start + reader.Buffered();
      reader.Consume(PlainLaneFor<kLevel>(head, start, end, run, openToo, &endedOpen));
      if (endedOpen) findings.open.Add(run.number);
    }
    const bool tookNone = run.number == count;
    laneWait = tookNone ? std::min(laneWait * 2 + 1, 63u) : 0;
    laneWaited = 0;
    count = run.number;
    script.EndRun(run);
#else
    (void)reader;
    (void)head;
#endif
  }

  // Whether a text that the look finds plain but for its open end (inside a string or a
  // parenthesis) comes to nothing but a number in the warning: no /x refuses it and no /d
  // tells where it opens. The full reading is then spared.
  bool OpenIsAWarning() const { return refusedFor == 0 && !diagnostics.Enabled(); }

  Ended operator()(std::uint64_t offset, const char* text, std::size_t length) {
    const std::uint64_t number = count + 1;
    // Most texts are plain at a glance; the others are read as each client reads them, but
    // for an open one where the warning is all that comes of it.
    const plain::Look look = LookAtText(text, length);
    if (look == plain::Look::Open && OpenIsAWarning()) {
      findings.open.Add(number);
    } else if (look != plain::Look::Plain) {
      const ClientCheck check = CheckStatementText(text, length);
      if (check.Any()) {
        if (check.Refused(refusedFor)) {
          refusedBy = FirstRefusing(check, refusedFor);
          refused.Add(number);
          return Ended::Refused;
        }
        Note(number, offset, text, length, check);
      }
    }
    const bool noZeroByte = look != plain::Look::Other;
    if (!script.WriteStatementBlock(number, text, length, noZeroByte)) return Ended::WriteFailed;
    count = number;
    // A text that lost bytes at a zero byte, or that is as long as a record allows. Both are
    // rare, so the common case is two tests.
    if (script.LastTextCut()) {
      findings.cutAtZero.Add(number);
      diagnostics.Loss(number, offset, "is cut short at a zero byte");
    }
    if (length == kLongestText) {
      findings.longest.Add(number);
      diagnostics.Loss(number, offset, "has 65535 bytes, the most a record holds");
    }
    return Ended::Done;
  }

  void Note(std::uint64_t number, std::uint64_t offset, const char* text, std::size_t length,
            const ClientCheck& check) {
    if (check.open) findings.open.Add(number);
    for (unsigned client = 0; client < kClientCount; ++client) {
      if (check.commands & (1u << client)) findings.commands[client].Add(number);
    }
    diagnostics.Clients(number, offset, text, length, check);
  }
};

// /x on a file that can be read twice: every text is checked before the first byte is
// written, so a refused script leaves no trace at all.
struct Precheck {
  explicit Precheck(unsigned refusedFor) : refusedFor(refusedFor) {}
  static constexpr bool kLane = false;

  unsigned refusedFor;
  std::uint64_t count = 0;
  Listing refused[kClientCount];

  Ended operator()(std::uint64_t, const char* text, std::size_t length) {
    ++count;
    if (IsPlainText(text, length)) return Ended::Done;
    const ClientCheck check = CheckStatementText(text, length);
    for (unsigned client = 0; client < kClientCount; ++client) {
      if (check.Refused(refusedFor & (1u << client))) refused[client].Add(count);
    }
    return Ended::Done;
  }
};

std::string Refusal(unsigned client, const Listing& numbers) {
  return messages::kRefusedBefore + std::string(ClientName(client)) + messages::kRefusedAfter +
         numbers.Text() + "\n";
}

// The warnings, in their order, each a line begun by a line feed.
std::string Warnings(const Findings& findings) {
  std::string text;
  const auto warn = [&text](const char* before, const Listing& numbers) {
    if (!numbers.Empty()) text += before + numbers.Text() + "\n";
  };
  warn(messages::kCutAtZeroBefore, findings.cutAtZero);
  warn(messages::kLongestBefore, findings.longest);
  if (findings.unfinishedRecord) {
    text += messages::kUnfinishedBefore + std::to_string(*findings.unfinishedRecord) +
            messages::kUnfinishedAfter;
  }
  warn(messages::kEndsOpenBefore, findings.open);
  for (unsigned client = 0; client < kClientCount; ++client) {
    warn(messages::kClientCommandsBefore[client], findings.commands[client]);
  }
  return text;
}

// How a loop that did not end well ends, in the extraction's words.
int Failed(Diagnostics& diagnostics, Ended ended) {
  return diagnostics.Fail(ended == Ended::ReadFailed ? messages::kCannotReadInput
                                                     : messages::kCannotWriteScript);
}

// Reads the header and, for /x on a file that can be read twice, checks every text before
// anything is written. Returns 0, the reader at the first record, or the status after a
// message.
int ReadUpToRecords(PlanReader& reader, const Input& input, const RunSettings& settings,
                    Diagnostics& diagnostics, bool* extensionBlock) {
  PlanFileHeader header;
  switch (ReadHeader(reader, &header)) {
    case HeaderRead::Error:
      diagnostics.ReadFailed(0, "the header", reader.failure().c_str());
      return diagnostics.Fail(messages::kCannotReadInput);
    case HeaderRead::Short:
      diagnostics.ShortHeader(reader.Peek(kHeaderSize));
      return diagnostics.Fail(messages::kShortHeader);
    case HeaderRead::Ok: break;
  }
  diagnostics.Header(header);
  if (!IsPlanFileHeader(header)) return diagnostics.Fail(messages::kNotPlanFile);
  *extensionBlock = HasExtensionBlock(header);

  // /x: a file that can be read again is checked whole before any file is touched. A pipe
  // cannot be; its script stops before the first refused statement instead.
  if (settings.refusedFor != 0 && input.id.kind == platform::FileKind::Regular) {
    Diagnostics quiet(false);
    std::optional<std::uint64_t> unfinished;
    Precheck precheck(settings.refusedFor);
    const Ended checked = ReadStatements(reader, *extensionBlock, quiet, &unfinished, precheck);
    if (checked != Ended::Done) return Failed(diagnostics, checked);
    for (unsigned client = 0; client < kClientCount; ++client) {
      if (!precheck.refused[client].Empty()) {
        return diagnostics.Fail(Refusal(client, precheck.refused[client]).c_str());
      }
    }
    if (!reader.Restart(kHeaderSize)) return diagnostics.Fail(messages::kCannotReadInput);
  }
  return 0;
}

// Every record as a block of the script, flushed at the end when flush says so. Returns 0
// with the warnings and the count, or the status after a message.
template <int kLevel>
int WriteBlocksWith(PlanReader& reader, bool extensionBlock, ScriptWriter& script,
                    const RunSettings& settings, Diagnostics& diagnostics, bool flush,
                    std::string* warnings, std::uint64_t* count) {
  Findings findings;
  Export<kLevel> exported(script, diagnostics, findings, settings.refusedFor);
  Ended ended =
      ReadStatements(reader, extensionBlock, diagnostics, &findings.unfinishedRecord, exported);
  // A script that did not reach its stream failed to be written, whatever the loop saw.
  if (flush ? !script.Flush() : script.Failed()) ended = Ended::WriteFailed;
  if (ended == Ended::Refused) {
    return diagnostics.Fail(Refusal(exported.refusedBy, exported.refused).c_str());
  }
  if (ended != Ended::Done) return Failed(diagnostics, ended);
  *warnings = Warnings(findings);
  *count = exported.count;
  return 0;
}

int WriteBlocks(PlanReader& reader, bool extensionBlock, ScriptWriter& script,
                const RunSettings& settings, Diagnostics& diagnostics, bool flush,
                std::string* warnings, std::uint64_t* count) {
  switch (QuickCopyLevel()) {
    case 2: return WriteBlocksWith<2>(reader, extensionBlock, script, settings, diagnostics,
                                      flush, warnings, count);
    case 1: return WriteBlocksWith<1>(reader, extensionBlock, script, settings, diagnostics,
                                      flush, warnings, count);
    default: return WriteBlocksWith<0>(reader, extensionBlock, script, settings, diagnostics,
                                       flush, warnings, count);
  }
}

std::string SeparatorLine(const RunSettings& settings) {
  return settings.separatorLine.empty() ? std::string(1, settings.separator)
                                        : settings.separatorLine;
}

}  // namespace

void ScriptToStandardOutput() {
  // The script writer buffers; a second buffer in stdio would only split its writes.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  platform::RaisePipeBuffer(stdout);
}

int ExtractStatements(Input input, const RunSettings& settings) {
  Diagnostics diagnostics(settings.debugMode);
  std::uint64_t count = 0;
  return ExtractStatements(std::move(input), settings, diagnostics, &count);
}

int ExtractStatements(Input input, const RunSettings& settings, Diagnostics& diagnostics,
                      std::uint64_t* count) {
  const platform::FileId& inputId = input.id;
  const bool toFile = !settings.outputPath.empty();
  // The output named as the input is refused before the input is read: that mistake, not
  // what the header says, is what the user hears of.
  if (toFile) {
    std::string reason;
    const OutputFile::Outcome checked = OutputFile::Check(settings.outputPath, inputId, &reason);
    if (checked == OutputFile::Outcome::IsInput) return diagnostics.Fail(messages::kOutputIsInput);
    if (checked == OutputFile::Outcome::Failed) {
      diagnostics.CannotOpen(settings.outputPath, reason);
      return diagnostics.Fail(messages::kCannotOpenExport);
    }
  } else {
    ScriptToStandardOutput();
  }

  PlanReader reader(input.stream.get());
  bool extensionBlock = false;
  if (const int status = ReadUpToRecords(reader, input, settings, diagnostics, &extensionBlock)) {
    return status;
  }

  // Only now that the input is known to be a plan file is an export file opened. Until
  // Commit, the old file stays as it was.
  OutputFile exportFile;
  std::FILE* scriptStream = stdout;
  if (toFile) {
    const OutputFile::Outcome opened =
        exportFile.Open(settings.outputPath, settings.appendMode, true, inputId);
    if (opened != OutputFile::Outcome::Done) {
      return FailToOpen(diagnostics, exportFile, opened, settings.outputPath, messages::kCannotOpenExport);
    }
    diagnostics.InPlace(settings.outputPath, exportFile.inPlaceReason(), exportFile.keptPath());
    scriptStream = exportFile.stream();
  }

  ScriptWriter script(scriptStream, SeparatorLine(settings), settings.sqlComments,
                      toFile ? &exportFile : nullptr);
  std::string warnings;
  // A failed run returns before Commit: exportFile then undoes what it wrote.
  if (const int status = WriteBlocks(reader, extensionBlock, script, settings, diagnostics, true,
                                     &warnings, count)) {
    return status;
  }
  if (toFile) {
    const OutputFile::Outcome committed = exportFile.Commit();
    if (committed != OutputFile::Outcome::Done) {
      return FailToCommit(diagnostics, exportFile, committed, settings.outputPath,
                          messages::kCannotWriteScript);
    }
  }

  // The script is where it belongs: nothing that befalls standard error now undoes the run.
  platform::OutputDelivered();
  diagnostics.Finish(warnings, *count);
  return 0;
}

ScriptWriter SharedScript(std::FILE* stream, const RunSettings& settings, OutputFile* file) {
  return ScriptWriter(stream, SeparatorLine(settings), settings.sqlComments, file);
}

int ExtractInto(Input input, const RunSettings& settings, ScriptWriter& script,
                Diagnostics& diagnostics, std::uint64_t* count) {
  PlanReader reader(input.stream.get());
  bool extensionBlock = false;
  if (const int status = ReadUpToRecords(reader, input, settings, diagnostics, &extensionBlock)) {
    return status;
  }
  std::string warnings;
  if (const int status = WriteBlocks(reader, extensionBlock, script, settings, diagnostics, false,
                                     &warnings, count)) {
    return status;
  }
  diagnostics.Finish(warnings, *count);
  return 0;
}

}  // namespace stmtpick
