// Writes the SQL script: one numbered block per statement, closed by the separator line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
  // A run of blocks that the caller's own loop writes straight into the buffer, with every
  // piece of state in its hands: the number line, counted up in place, the room left and
  // the separator line. A block is the kLineCopy bytes at line (lineLength of them meant),
  // the text, and the kTailCopy bytes at tail (tailLength meant); copies of those fixed
  // sizes may run on past the room by up to OutputBuffer::kSlack bytes.
  static constexpr std::size_t kLineCopy = 48;
  static constexpr std::size_t kTailCopy = 16;
  struct Run {
    char* at = nullptr;   // where the next block goes
    char* end = nullptr;  // where the room ends
    char* line = nullptr;
    std::size_t lineLength = 0;
    const char* tail = nullptr;
    std::size_t tailLength = 0;
    std::uint64_t number = 0;  // the number the line holds: the last block's
  };
  // Begins a run after block number last: false when none can be had (the line holds
  // another number, a separator line too long for a fixed copy, a write that failed).
  bool BeginRun(std::uint64_t last, Run* run) {
    if (last != number_ || tail_.size() > kTailCopy || out_.Failed()) return false;
    run->at = out_.FreeRoom(&run->end);
    run->line = line_ + lineStart_;
    run->lineLength = kLineEnd - lineStart_;
    run->tail = shortTail_;
    run->tailLength = tail_.size();
    run->number = number_;
    return true;
  }
  // Counts the number line's digits up by one in place, the last at last: the carry walks
  // left through the nines, and the space before the digits stops it. False, with nothing
  // changed, when the number needs one more digit. CountDown undoes it.
  static bool CountUp(char* last) {
    char* digit = last;
    while (*digit == '9') --digit;
    if (*digit == ' ') return false;
    ++*digit;
    while (digit != last) *++digit = '0';
    return true;
  }
  static void CountDown(char* last) {
    char* digit = last;
    while (*digit == '0') *digit-- = '9';
    --*digit;
  }
  // Takes back what the run wrote and the number it reached.
  void EndRun(const Run& run) {
    out_.FilledUpTo(run.at);
    number_ = run.number;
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
  void Number(std::uint64_t number) {
    if (number == number_ + 1 && CountUp(line_ + kLineEnd - 2)) {
      number_ = number;
      return;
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
