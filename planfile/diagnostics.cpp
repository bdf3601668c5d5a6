/*
 * Writes the /d lines, plus the failure and summary messages, to standard error or to a given
 * stream. Without /d, out_ is null and each reporting method returns at once. Otherwise each
 * formats one line through Line, which adds "about: " first when about_ is set, into a 64 KiB
 * OutputBuffer. Record and TrailerCut share endReported_, so only one line says where the input
 * ends. Fail and Finish flush the buffered lines before their own message, so the /d lines always
 * come first.
 */
#include "planfile/diagnostics.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "planfile/messages.h"
#include "platform/platform.h"

namespace stmtpick {

namespace {

// A line per record would otherwise be a write per record.
constexpr std::size_t kBufferSize = 64 * 1024;

// printf's %llu wants unsigned long long, which std::uint64_t need not be.
unsigned long long Llu(std::uint64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

// The buffer exists only with /d. Only a standard-error buffer is asked to flush on a stop signal,
// so a test stream is left alone.
Diagnostics::Diagnostics(bool enabled, std::FILE* lines, std::string about)
    : about_(std::move(about)),
      out_(enabled ? new OutputBuffer(lines, kBufferSize, nullptr, OutputBuffer::kMessages) : nullptr) {
  // A run stopped by a signal still shows what it read up to the stop.
  if (out_ && lines == stderr) out_->SayOnStop();
}

// Callers check out_ before calling, since Line itself writes through it unchecked.
void Diagnostics::Line(const char* format, ...) {
  char line[512];
  std::va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // A negative length is a formatting error: the whole line is dropped, including its about
  // prefix.
  if (length < 0) return;
  if (!about_.empty()) {
    out_->Append(about_.data(), about_.size());
    out_->Append(": ", 2);
  }
  // vsnprintf returns the full length even when it cuts the text. A 600-byte line fills 511 bytes
  // plus a NUL and returns 600, so it takes the second pass below.
  if (static_cast<std::size_t>(length) < sizeof line) {
    out_->Append(line, static_cast<std::size_t>(length));
    return;
  }
  // Only a line that names a long path gets here.
  std::string longLine(static_cast<std::size_t>(length) + 1, '\0');
  // The first vsnprintf used up args, so the list is started again. The 601-byte string holds the
  // NUL, and only the 600 text bytes are appended.
  va_start(args, format);
  std::vsnprintf(&longLine[0], longLine.size(), format, args);
  va_end(args);
  out_->Append(longLine.data(), static_cast<std::size_t>(length));
}

void Diagnostics::ReadFailed(std::uint64_t offset, const char* what, const char* failure) {
  if (!out_) return;
  Line("debug: the input ends at offset %llu, where reading %s failed: %s\n", Llu(offset), what,
       failure ? failure : "");
}

void Diagnostics::ShortHeader(std::size_t bytes) {
  if (!out_) return;
  Line("debug: the input holds %llu bytes, fewer than the 8-byte header\n", Llu(bytes));
}

void Diagnostics::Header(const PlanFileHeader& header) {
  if (!out_) return;
  Line("debug: header magic %02X %02X %02X %02X, formatVersion %u, extension block %s, "
       "headerTail %u\n",
       header.magic[0], header.magic[1], header.magic[2], header.magic[3],
       static_cast<unsigned>(header.formatVersion), HasExtensionBlock(header) ? "yes" : "no",
       static_cast<unsigned>(header.headerTail));
}

void Diagnostics::Record(const RecordRead& read, std::uint64_t endOffset) {
  if (!out_) return;
  // One line says where the input ends: after a record that said so, the empty read that
  // follows says nothing more.
  if (read.outcome == RecordOutcome::End && endReported_) return;
  // Only a record whose read ended inside a field sets the flag, and each later record clears it
  // again. So just the End read right after a cut is silent.
  endReported_ = read.endsIn.has_value();
  switch (read.outcome) {
    case RecordOutcome::End:
      Line("debug: the input ends at offset %llu\n", Llu(read.offset));
      return;
    case RecordOutcome::Error:
      ReadFailed(read.offset, "the record", read.failure);
      return;
    case RecordOutcome::Cut:
      // A cut inside the fields gets one line counting stray bytes. Example: a record at offset
      // 100 with input ending at 107 gives 7 stray bytes.
      if (!read.fieldsWhole) {
        Line("debug: the input ends at offset %llu inside the %s of a record at offset %llu: "
             "%llu stray bytes after the last whole record\n",
             Llu(endOffset), FieldName(*read.endsIn), Llu(read.offset),
             Llu(endOffset - read.offset));
        return;
      }
      // A cut after whole fields still prints the fields, then the "not exported" ending below.
      break;
    case RecordOutcome::Statement:
      break;
  }
  Line("debug: record at offset %llu: recordPrefix 0x%08" PRIX32
       ", trailerLength %u, textLength %u\n",
       Llu(read.offset), read.fields.recordPrefix,
       static_cast<unsigned>(read.fields.trailerLength),
       static_cast<unsigned>(read.fields.textLength));
  if (!read.endsIn) return;
  Line("debug: the input ends at offset %llu inside the %s of the record at offset %llu%s\n",
       Llu(endOffset), FieldName(*read.endsIn), Llu(read.offset),
       read.outcome == RecordOutcome::Statement ? "; its text is empty, so it is still exported"
                                                : "; that record is not exported");
}

// Setting the flag here keeps the End read that follows from printing a second end line.
void Diagnostics::TrailerCut(const RecordRead& read, std::uint64_t endOffset) {
  if (!out_) return;
  endReported_ = true;
  Line("debug: the input ends at offset %llu inside the trailer of the record at offset %llu; "
       "that record is exported\n",
       Llu(endOffset), Llu(read.offset));
}

void Diagnostics::Copy(std::uint64_t copied, const std::string& outputPath) {
  if (!out_) return;
  Line("debug: copied %llu input bytes after the 8-byte header to %s\n", Llu(copied),
       outputPath.c_str());
}

void Diagnostics::CannotOpen(const std::string& path, const std::string& reason) {
  if (!out_) return;
  Line("debug: cannot open %s: %s\n", path.c_str(), reason.c_str());
}

void Diagnostics::CannotWrite(const std::string& path, const std::string& reason) {
  if (!out_) return;
  Line("debug: cannot finish writing %s: %s\n", path.c_str(), reason.c_str());
}

void Diagnostics::Loss(std::uint64_t number, std::uint64_t offset, const char* what) {
  if (!out_) return;
  Line("debug: statement %llu at offset %llu %s\n", Llu(number), Llu(offset), what);
}

namespace {

// Lines are counted from 1 by the line feeds before at. For "a\nb" with at 2, the result is 2.
unsigned LineOf(const char* text, std::size_t at) {
  unsigned line = 1;
  for (std::size_t i = 0; i < at; ++i) line += text[i] == '\n';
  return line;
}

// The command as it stands, to the end of its line and at most 40 bytes; a control byte
// from a hostile text is not sent to a terminal as it is.
std::string Excerpt(const char* text, std::size_t length, std::size_t at) {
  std::string excerpt;
  for (std::size_t i = at; i < length && excerpt.size() < 40; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\0') break;
    // DEL (0x7F) is replaced as well as bytes below 0x20. The loop stops after 40 output bytes.
    excerpt += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  return excerpt;
}

}  // namespace

void Diagnostics::Clients(std::uint64_t number, std::uint64_t offset, const char* text,
                          std::size_t length, const ClientCheck& check) {
  if (!out_) return;
  // Each client whose finding has a command gets its own line, in client index order.
  for (const ClientFinding& finding : check.clients) {
    if (!finding.command) continue;
    Line("debug: statement %llu at offset %llu has %s, at line %u: %s\n", Llu(number),
         Llu(offset), finding.command, LineOf(text, finding.commandAt),
         Excerpt(text, length, finding.commandAt).c_str());
  }
  // One line for each thing left open, naming every client that reads it so.
  unsigned said = 0;
  // said keeps one bit per client, which limits kClientCount to 32. Clients whose open pointer and
  // openAt match are grouped, and the later ones are skipped. If clients 0 and 2 are open at the
  // same place, one line names both.
  for (unsigned client = 0; client < kClientCount; ++client) {
    const ClientFinding& finding = check.clients[client];
    if (!finding.open || (said & (1u << client))) continue;
    std::string readers;
    for (unsigned other = client; other < kClientCount; ++other) {
      const ClientFinding& same = check.clients[other];
      if (same.open != finding.open || same.openAt != finding.openAt) continue;
      said |= 1u << other;
      readers += (readers.empty() ? "" : ", ") + std::string(ClientName(other));
    }
    Line("debug: statement %llu at offset %llu ends inside %s begun at line %u (%s)\n",
         Llu(number), Llu(offset), finding.open, LineOf(text, finding.openAt), readers.c_str());
  }
}

void Diagnostics::InPlace(const std::string& path, const std::string& why,
                          const std::string& keptIn) {
  // An empty why means the file is not written in place, so nothing is said.
  if (!out_ || why.empty()) return;
  Line("debug: writing %s in place: %s%s%s%s\n", path.c_str(), why.c_str(),
       keptIn.empty() ? "" : "; its old content is kept in ", keptIn.c_str(),
       keptIn.empty() ? "" : " until the run ends");
}

void Diagnostics::KeptLeft(const std::string& path, const std::string& kept) {
  if (!out_) return;
  Line("debug: %s holds the old content of %s, left by a stopped run; %s is not written\n",
       kept.c_str(), path.c_str(), path.c_str());
}

void Diagnostics::Flush() {
  if (out_) out_->Flush();
}

// Each line feed ends a line, and empty lines are dropped. With about "x", the message "\nA\nB"
// becomes "x: A\nx: B\n".
std::string Diagnostics::About(const char* message) const {
  std::string text;
  for (const char* at = message; *at != '\0';) {
    const char* end = std::strchr(at, '\n');
    if (!end) end = at + std::strlen(at);
    if (end > at) text.append(about_).append(": ").append(at, end).append("\n");
    at = *end == '\0' ? end : end + 1;
  }
  return text;
}

// The flush comes first so the buffered /d lines stand before the message. The exit status is
// always 1.
int Diagnostics::Fail(const char* message) {
  Flush();
  if (!about_.empty()) {
    const std::string line = About(message);
    platform::WriteMessage(stderr, line.data(), line.size());
    return 1;
  }
  platform::WriteMessage(stderr, message, std::strlen(message));
  return 1;
}

void Diagnostics::Finish(const std::string& warnings, std::uint64_t count) {
  // For a single plan file, the warnings and the done summary go out together after the flush.
  if (about_.empty()) {
    Flush();
    const std::string summary =
        warnings + messages::kDoneBefore + std::to_string(count) + messages::kDoneAfter;
    std::fputs(summary.c_str(), stderr);
    return;
  }
  Flush();
  // For one plan file of several, only the prefixed warnings are written. The count line goes
  // through the buffer and is flushed at once, and only with /d.
  const std::string lines = About(warnings.c_str());
  if (!lines.empty()) platform::WriteMessage(stderr, lines.data(), lines.size());
  if (!out_) return;
  Line("Exported %llu statements.\n", Llu(count));
  Flush();
}

}  // namespace stmtpick
