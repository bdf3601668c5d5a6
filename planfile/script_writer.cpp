#include "planfile/script_writer.h"

#include <charconv>
#include <cstring>

namespace stmtpick {

namespace {

constexpr char kBlockStart[] = "// Statement ";

}  // namespace

ScriptWriter::ScriptWriter(std::FILE* script, char separator, OutputFile* file)
    : out_(script, kBufferSize, file), separator_(separator) {}

bool ScriptWriter::WriteStatementBlock(std::uint64_t number, const char* text,
                                       std::size_t length) {
  constexpr std::size_t kStartLength = sizeof kBlockStart - 1;
  char line[kStartLength + 24];
  std::memcpy(line, kBlockStart, kStartLength);
  char* end = std::to_chars(line + kStartLength, line + sizeof line - 1, number).ptr;
  *end++ = '\n';

  const void* zero = std::memchr(text, 0, length);
  if (zero) length = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
  const char tail[3] = {'\n', separator_, '\n'};
  return out_.Append(line, static_cast<std::size_t>(end - line)) && out_.Append(text, length) &&
         out_.Append(tail, sizeof tail);
}

bool ScriptWriter::Flush() { return out_.Flush(); }

}  // namespace stmtpick
