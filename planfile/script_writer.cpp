#include "planfile/script_writer.h"

#include <charconv>
#include <cstring>

namespace stmtpick {

namespace {

constexpr char kBlockStart[] = "// Statement ";

}  // namespace

ScriptWriter::ScriptWriter(std::FILE* script, char separator, OutputFile* file)
    : ScriptWriter(script, std::string(1, separator), false, file) {}

ScriptWriter::ScriptWriter(std::FILE* script, const std::string& separatorLine, bool sqlComments,
                           OutputFile* file)
    : out_(script, kBufferSize, file), tail_("\n" + separatorLine + "\n") {
  std::memcpy(blockStart_, kBlockStart, sizeof blockStart_);
  if (sqlComments) blockStart_[0] = blockStart_[1] = '-';
  digits_[digitsStart_] = '0';
}

void ScriptWriter::NumberCarried(std::uint64_t number) {
  if (number == number_ + 1) {
    std::size_t at = sizeof digits_ - 1;
    while (at >= digitsStart_ && digits_[at] == '9') digits_[at--] = '0';
    if (at < digitsStart_) {
      digitsStart_ = at;
      digits_[at] = '1';
    } else {
      ++digits_[at];
    }
  } else {
    char text[24];
    char* end = std::to_chars(text, text + sizeof text, number).ptr;
    const std::size_t length = static_cast<std::size_t>(end - text);
    digitsStart_ = sizeof digits_ - length;
    std::memcpy(digits_ + digitsStart_, text, length);
  }
  number_ = number;
}

bool ScriptWriter::WriteStatementBlock(std::uint64_t number, const char* text,
                                       std::size_t length) {
  constexpr std::size_t kStartLength = sizeof kBlockStart - 1;
  const void* zero = std::memchr(text, 0, length);
  lastTextCut_ = false;
  if (zero) {
    const std::size_t kept = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
    // Zero bytes that only pad the end of a text lose nothing.
    for (std::size_t at = kept; at < length && !lastTextCut_; ++at) lastTextCut_ = text[at] != 0;
    length = kept;
  }
  Number(number);
  const std::size_t digits = sizeof digits_ - digitsStart_;
  const std::size_t tail = tail_.size();

  // The whole block in one piece of the buffer.
  const std::size_t size = kStartLength + digits + 1 + length + tail;
  if (char* at = out_.Reserve(size)) {
    std::memcpy(at, blockStart_, kStartLength);
    at += kStartLength;
    std::memcpy(at, digits_ + digitsStart_, digits);
    at += digits;
    *at++ = '\n';
    std::memcpy(at, text, length);
    at += length;
    std::memcpy(at, tail_.data(), tail);
    return true;
  }
  char line[kStartLength + 25];
  std::memcpy(line, blockStart_, kStartLength);
  std::memcpy(line + kStartLength, digits_ + digitsStart_, digits);
  line[kStartLength + digits] = '\n';
  return out_.Append(line, kStartLength + digits + 1) && out_.Append(text, length) &&
         out_.Append(tail_.data(), tail);
}

bool ScriptWriter::Flush() { return out_.Flush(); }

}  // namespace stmtpick
