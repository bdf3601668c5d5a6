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
  ScriptWriter(std::FILE* script, char separator, OutputFile* file = nullptr);
  // separatorLine: the whole line after each text; sqlComments: "-- Statement N" headers.
  ScriptWriter(std::FILE* script, const std::string& separatorLine, bool sqlComments,
               OutputFile* file = nullptr);

  // Writes "// Statement N\n" (or "-- Statement N\n"), the text up to its first zero byte,
  // "\n", the separator line and "\n". The text is data, never a format. Returns false once
  // a write has failed.
  bool WriteStatementBlock(std::uint64_t number, const char* text, std::size_t length);
  // The last block's text held a zero byte followed by more text, which it lost.
  bool LastTextCut() const { return lastTextCut_; }
  // Everything written so far reaches the stream; false when any write failed.
  bool Flush();

 private:
  // The statement number as decimal digits, kept right-aligned in digits_ and counted up
  // in place: numbers come one after another, and most steps change the last digit only.
  void Number(std::uint64_t number) {
    char& last = digits_[sizeof digits_ - 1];
    if (number == number_ + 1 && last != '9') {
      ++last;
      number_ = number;
      return;
    }
    NumberCarried(number);
  }
  void NumberCarried(std::uint64_t number);

  OutputBuffer out_;
  char blockStart_[14];
  std::string tail_;  // "\n", the separator line, "\n"
  bool lastTextCut_ = false;
  std::uint64_t number_ = 0;
  char digits_[24];
  std::size_t digitsStart_ = sizeof digits_ - 1;
};

}  // namespace stmtpick
