/*
 * Reads a plan file as plainly as possible to predict the tool's exit status, script and messages.
 * The file needs 8 header bytes beginning "SPY\0"; a 16-bit value of 3102 at offset 4 adds a
 * 32-byte block after each record's 8-byte head. The head holds a trailer length at +4 and a text
 * length at +6. The text is exported up to its first zero byte and the trailer is skipped, and
 * warnings are gathered while reading and written only at the end.
 */
#include "testing/plan_model.h"

#include <optional>
#include <string>
#include <vector>

#include "planfile/client_check.h"
#include "testing/messages.h"

namespace plantest {

namespace {

// Low byte first; both at and at + 1 must lie inside bytes.
unsigned Little16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// "3, 17", or the first ten and "and N more".
std::string List(const std::vector<long long>& numbers) {
  // Twelve numbers 1 to 12 give "1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more"; no numbers give an
  // empty text.
  std::string list;
  for (std::size_t i = 0; i < numbers.size() && i < 10; ++i) {
    list += (i ? ", " : "") + std::to_string(numbers[i]);
  }
  if (numbers.size() > 10) list += " and " + std::to_string(numbers.size() - 10) + " more";
  return list;
}

}  // namespace

ModelResult ModelExtraction(std::string_view file, const std::string& separatorLine,
                            bool sqlComments, unsigned refusedFor) {
  ModelResult result;
  if (file.size() < 8) {
    result.status = 1;
    result.messages = text::kShortHeader;
    return result;
  }
  if (file.substr(0, 4) != std::string_view("SPY\0", 4)) {
    result.status = 1;
    result.messages = text::kNotPlanFile;
    return result;
  }
  const bool extended = Little16(file, 4) == 3102;
  std::size_t at = 8;
  // What a client makes of a text is the client check's to say (it has tests of its own
  // against the real clients); the model keeps the numbering, the order and the refusal.
  std::vector<long long> cutAtZero, longest, open, commands[3], refused[3];
  std::optional<std::size_t> unfinished;  // a record the file ends in, not exported
  while (at < file.size()) {
    const std::size_t start = at;
    if (at + 8 > file.size()) {
      unfinished = start;
      break;
    }
    std::size_t trailer = Little16(file, at + 4);
    std::size_t length = Little16(file, at + 6);
    at += 8;
    if (extended) {
      // A block cut off by the file's end stops reading only when text is due. With a length of 0,
      // the block is clamped to the end and the record still counts, with an empty text.
      if (at + 32 > file.size() && length > 0) {
        unfinished = start;
        break;
      }
      at = at + 32 > file.size() ? file.size() : at + 32;
    }
    if (at + length > file.size()) {
      unfinished = start;
      break;
    }
    std::string_view text = file.substr(at, length);
    const std::size_t zero = text.find('\0');
    const long long number = result.count + 1;
    // A zero byte counts as a cut only if a nonzero byte follows it: "a\0b" is warned of and
    // "ab\0\0" is not, and both export what stands before the first zero.
    if (zero != std::string_view::npos &&
        text.find_first_not_of(std::string_view("\0", 1), zero) != std::string_view::npos) {
      cutAtZero.push_back(number);
    }
    if (length == 65535) longest.push_back(number);
    text = text.substr(0, zero);
    const stmtpick::ClientCheck check = stmtpick::CheckStatementText(text.data(), text.size());
    if (check.open) open.push_back(number);
    for (unsigned client = 0; client < 3; ++client) {
      if (check.commands >> client & 1) commands[client].push_back(number);
      // A statement is refused for a client when refusedFor holds that client's bit and the check
      // set that bit in commands or open.
      if (((check.commands | check.open) & refusedFor) >> client & 1) refused[client].push_back(number);
    }
    ++result.count;
    result.script += (sqlComments ? "-- Statement " : "// Statement ") +
                     std::to_string(result.count) + "\n";
    result.script.append(text.data(), text.size());
    result.script += "\n" + separatorLine + "\n";
    at += length + trailer;
  }
  // A refused script is refused whole, before a byte is written.
  static const char* const kClients[] = {"sqlite3", "psql", "sqlcmd"};
  // The first client in sqlite3, psql, sqlcmd order with a refused statement decides the result,
  // which is replaced whole: status 1, no script, a count of 0 and only its Refused message.
  for (unsigned client = 0; client < 3; ++client) {
    if (refused[client].empty()) continue;
    result = ModelResult();
    result.status = 1;
    result.messages = text::Refused(kClients[client], List(refused[client]));
    return result;
  }
  if (!cutAtZero.empty()) result.messages += text::CutAtZero(List(cutAtZero));
  if (!longest.empty()) result.messages += text::Longest(List(longest));
  if (unfinished) result.messages += text::Unfinished(*unfinished);
  if (!open.empty()) result.messages += text::EndsOpen(List(open));
  if (!commands[0].empty()) result.messages += text::SqliteCommands(List(commands[0]));
  if (!commands[1].empty()) result.messages += text::PsqlCommands(List(commands[1]));
  if (!commands[2].empty()) result.messages += text::SqlcmdCommands(List(commands[2]));
  result.messages += text::Done(result.count);
  return result;
}

}  // namespace plantest
