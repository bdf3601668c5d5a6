/*
 * Reads a plan file through one reusable buffer. PlanReader keeps the unread bytes between begin_
 * and end_, and a refill moves them to the front before reading on, so a Peek of up to the
 * buffer's size sees its bytes in one piece. ReadHeader and ReadRecord peek at a whole field,
 * parse it from Data() and only then consume it. A caller reads the header once, then calls
 * ReadRecord for each record and SkipTrailer after each Statement, until some other outcome comes
 * back.
 */
#include "planfile/reader.h"

#include "platform/platform.h"

#include <cstring>

namespace stmtpick {

PlanReader::PlanReader(std::FILE* input, std::size_t bufferSize)
    : input_(input), size_(bufferSize), buffer_(new unsigned char[bufferSize]) {
  // The reader does its own buffering; a second stdio buffer would only copy twice.
  std::setvbuf(input_, nullptr, _IONBF, 0);
}

void PlanReader::Fill() {
  if (begin_ > 0) {
    // Unread bytes move to the front so that a refill can make up to size_ bytes contiguous;
    // otherwise a field near the buffer's end could never be peeked whole.
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (!exhausted_ && end_ < size_) {
    std::size_t got = std::fread(buffer_.get() + end_, 1, size_ - end_, input_);
    end_ += got;
    // fread may return fewer bytes than asked, as from a pipe, so the loop reads again until the
    // buffer is full; a zero count, end of file or error stops all reading until Restart.
    if (got == 0 || std::feof(input_) || std::ferror(input_)) {
      exhausted_ = true;
      failed_ = std::ferror(input_) != 0;
      if (failed_) failure_ = platform::LastError();
    }
  }
}

std::size_t PlanReader::Peek(std::size_t n) {
  if (end_ - begin_ < n && !exhausted_) Fill();
  std::size_t have = end_ - begin_;
  return have < n ? have : n;
}

std::uint64_t PlanReader::Skip(std::uint64_t n) {
  std::uint64_t skipped = 0;
  while (skipped < n) {
    std::uint64_t want = n - skipped;
    // Each round asks for at most size_ bytes, the most Peek can hold.
    std::size_t have = Peek(want < size_ ? static_cast<std::size_t>(want) : size_);
    if (have == 0) break;
    Consume(have);
    skipped += have;
  }
  return skipped;
}

bool PlanReader::Restart(std::size_t offset) {
  // exhausted_ must be cleared here, because Peek fills only while it is false.
  begin_ = end_ = 0;
  offset_ = 0;
  exhausted_ = failed_ = false;
  if (std::fseek(input_, 0, SEEK_SET) != 0 || Peek(offset) < offset) return false;
  Consume(offset);
  return true;
}

HeaderRead ReadHeader(PlanReader& reader, PlanFileHeader* header) {
  std::size_t got = reader.Peek(kHeaderSize);
  // The error is checked before the length, so that a failed read is not reported as a short file.
  if (reader.Failed()) return HeaderRead::Error;
  if (got < kHeaderSize) return HeaderRead::Short;
  *header = ParseHeader(reader.Data());
  reader.Consume(kHeaderSize);
  return HeaderRead::Ok;
}

const char* FieldName(RecordField field) {
  switch (field) {
    case RecordField::Prefix: return "recordPrefix";
    case RecordField::TrailerLength: return "trailerLength";
    case RecordField::TextLength: return "textLength";
    case RecordField::ExtensionBlock: return "extensionBlock";
    case RecordField::Text: return "statementText";
    case RecordField::Trailer: return "trailer";
  }
  return "?";
}

namespace {

RecordRead EndedIn(RecordRead read, RecordField field, const PlanReader& reader) {
  read.outcome = reader.Failed() ? RecordOutcome::Error : RecordOutcome::Cut;
  if (reader.Failed()) read.failure = reader.failure().c_str();
  read.endsIn = field;
  return read;
}

}  // namespace

RecordRead ReadRecord(PlanReader& reader, bool extensionBlock) {
  RecordRead read;
  read.offset = reader.Offset();
  std::size_t got = reader.Peek(kRecordFixedSize);
  if (got < kRecordFixedSize) {
    // The partial bytes are consumed so that Offset() ends at the input's end, and Failed is
    // checked before got == 0 so that an error is not taken for End. The prefix takes 4 bytes, the
    // trailer length 2 and the text length 2: with 5 bytes the cut is in TrailerLength.
    reader.Consume(got);
    if (reader.Failed()) return EndedIn(read, RecordField::Prefix, reader);
    if (got == 0) return read;  // End
    RecordField field = got < 4 ? RecordField::Prefix
                        : got < 6 ? RecordField::TrailerLength
                                  : RecordField::TextLength;
    return EndedIn(read, field, reader);
  }
  read.fields = ParseRecordFields(reader.Data());
  read.fieldsWhole = true;
  reader.Consume(kRecordFixedSize);

  if (extensionBlock && reader.Skip(kExtensionBlockSize) < kExtensionBlockSize) {
    // An empty text needs no bytes, so such a record still counts.
    if (read.fields.textLength > 0 || reader.Failed()) {
      return EndedIn(read, RecordField::ExtensionBlock, reader);
    }
    read.endsIn = RecordField::ExtensionBlock;
  }

  std::size_t length = read.fields.textLength;
  std::size_t have = reader.Peek(length);
  if (have < length) {
    reader.Consume(have);
    return EndedIn(read, RecordField::Text, reader);
  }
  // The text points into the buffer and holds only until the next Peek moves it; the trailer is
  // left for SkipTrailer.
  read.text = reinterpret_cast<const char*>(reader.Data());
  reader.Consume(length);
  read.outcome = RecordOutcome::Statement;
  return read;
}

bool SkipTrailer(PlanReader& reader, const PlanRecord& fields) {
  return reader.Skip(fields.trailerLength) == fields.trailerLength;
}

}  // namespace stmtpick
