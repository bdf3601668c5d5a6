/*
 * Builds each statement block from a number line, the text and the separator tail, and writes it
 * through an OutputBuffer. NumberCarried lays out the number line in line_, and Number counts it
 * up in place while numbers follow one after another. Each block then goes into room from Reserve,
 * or through three Appends.
 */
#include "planfile/script_writer.h"

#include <charconv>
#include <cstring>

namespace stmtpick {

namespace {

constexpr char kBlockStart[] = "// Statement ";

}  // namespace

ScriptWriter::ScriptWriter(std::FILE* script, const std::string& separatorLine, bool sqlComments,
                           OutputFile* file)
    : out_(script, kBufferSize, file), tail_("\n" + separatorLine + "\n") {
  std::memcpy(blockStart_, kBlockStart, sizeof blockStart_);
  if (sqlComments) blockStart_[0] = blockStart_[1] = '-';
  // A tail longer than kTailCopy leaves shortTail_ all zero and is copied at its own length.
  if (tail_.size() <= kTailCopy) std::memcpy(shortTail_, tail_.data(), tail_.size());
  NumberCarried(0);
}

void ScriptWriter::NumberCarried(std::uint64_t number) {
  constexpr std::size_t kStartLength = sizeof kBlockStart - 1;
  char digits[24];
  const std::size_t length =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
  // The line always ends at kLineEnd. For 7, lineStart_ = 40 - 1 - 1 - 13 = 25, so bytes 25 to 39
  // hold "// Statement 7\n".
  lineStart_ = kLineEnd - 1 - length - kStartLength;
  std::memcpy(line_ + lineStart_, blockStart_, kStartLength);
  std::memcpy(line_ + kLineEnd - 1 - length, digits, length);
  line_[kLineEnd - 1] = '\n';
  number_ = number;
}

bool ScriptWriter::WriteStatementBlock(std::uint64_t number, const char* text,
                                       std::size_t length, bool noZeroByte) {
  const void* zero = noZeroByte ? nullptr : std::memchr(text, 0, length);
  lastTextCut_ = false;
  if (zero) {
    const std::size_t kept = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
    // Zero bytes that only pad the end of a text lose nothing.
    for (std::size_t at = kept; at < length && !lastTextCut_; ++at) lastTextCut_ = text[at] != 0;
    length = kept;
  }
  Number(number);
  const std::size_t line = kLineEnd - lineStart_;
  const std::size_t tail = tail_.size();

  // The whole block in one piece of the buffer.
  const std::size_t size = line + length + tail;
  if (char* at = out_.Reserve(size)) {
    // This is a fixed 48-byte copy: the bytes past the line are written over by the text and tail,
    // or land in the buffer's slack.
    std::memcpy(at, line_ + lineStart_, kLineCopy);
    at += line;
    std::memcpy(at, text, length);
    at += length;
    if (tail <= kTailCopy) {
      std::memcpy(at, shortTail_, kTailCopy);
    } else {
      std::memcpy(at, tail_.data(), tail);
    }
    return true;
  }
  // This is reached when Reserve gives no room for the whole block, and the chain stops at the
  // first Append that returns false.
  return out_.Append(line_ + lineStart_, line) && out_.Append(text, length) &&
         out_.Append(tail_.data(), tail);
}

bool ScriptWriter::Flush() { return out_.Flush(); }

}  // namespace stmtpick
