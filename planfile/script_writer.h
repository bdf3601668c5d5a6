// Writes the SQL script: one numbered block per statement, closed by the separator line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "planfile/output_buffer.h"

namespace stmtpick {

class ScriptWriter {
 public:
  // Large enough for the longest block (a 65535-byte text) several times over.
  static constexpr std::size_t kBufferSize = 256 * 1024;

  // With file, the script goes to that file; else to script.
  // separatorLine: the whole line after each text; sqlComments: "-- Statement N" headers.
  ScriptWriter(std::FILE* script, const std::string& separatorLine, bool sqlComments,
               OutputFile* file = nullptr);

  // Writes "// Statement N\n" (or "-- Statement N\n"), the text up to its first zero byte,
  // "\n", the separator line and "\n". The text is data, never a format. Returns false once
  // a write has failed. noZeroByte: the text is known to hold none.
  bool WriteStatementBlock(std::uint64_t number, const char* text, std::size_t length,
                           bool noZeroByte = false);
  // The block of a text that copy(to, text, length) copies and finds fit to be written as
  // it is, in one pass: false, with nothing written, when copy says otherwise or the block
  // does not fit in one piece of the buffer. WriteStatementBlock then takes the text.
  template <typename Copy>
  bool WriteBlockIf(std::uint64_t number, const char* text, std::size_t length,
                                    Copy copy) {
    Number(number);
    const std::size_t line = kLineEnd - lineStart_;
    const std::size_t size = line + length + tail_.size();
    char* at = tail_.size() <= kTailCopy ? out_.Reserve(size) : nullptr;
    if (!at) return false;
    // The line first: its copy of a fixed size runs on into where the text goes.
    std::memcpy(at, line_ + lineStart_, kLineCopy);
    if (!copy(at + line, text, length)) {
      out_.Unreserve(size);
      return false;
    }
    std::memcpy(at + line + length, shortTail_, kTailCopy);
    lastTextCut_ = false;
    return true;
  }
  // The last block's text held a zero byte followed by more text, which it lost.
  bool LastTextCut() const { return lastTextCut_; }
  // Everything written so far reaches the stream; false when any write failed.
  bool Flush();
  bool Failed() const { return out_.Failed(); }
  // Several plan files in one script (/m): a line of its own between blocks.
  bool WriteLine(const std::string& line) { return out_.Append(line.data(), line.size()); }
  // Where the script stands, before a part that may have to be taken back: half the buffer
  // is left free for it, so that a small part is still held when it is.
  std::uint64_t Mark() {
    out_.KeepRoom(kBufferSize / 2);
    return out_.Appended();
  }
  // Drops what was written after mark: false when some of it has reached the stream.
  bool TakeBack(std::uint64_t mark) { return out_.TakeBack(mark); }

 private:
  // The block's first line ("// Statement N\n") lies in line_, ending at kLineEnd, with the
  // number's digits counted up in place: numbers come one after another, and a step adds a
  // digit only at 10, 100, ... Copies of it and of a short tail are of a fixed size, which
  // the output buffer's slack allows.
  static constexpr std::size_t kLineEnd = 40;
  static constexpr std::size_t kLineCopy = 48;
  static constexpr std::size_t kTailCopy = 16;
  void Number(std::uint64_t number) {
    if (number == number_ + 1) {
      // The carry runs left through the nines; the space before the digits stops it.
      char* digit = line_ + kLineEnd - 2;
      while (*digit == '9') *digit-- = '0';
      if (*digit != ' ') {
        ++*digit;
        number_ = number;
        return;
      }
    }
    NumberCarried(number);
  }
  void NumberCarried(std::uint64_t number);

  OutputBuffer out_;
  char blockStart_[14];
  std::string tail_;  // "\n", the separator line, "\n"
  char shortTail_[kTailCopy] = {};
  bool lastTextCut_ = false;
  std::uint64_t number_ = 0;
  char line_[kLineEnd + kLineCopy] = {};
  std::size_t lineStart_ = 0;
};

}  // namespace stmtpick
