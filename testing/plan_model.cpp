#include "testing/plan_model.h"

#include <optional>
#include <string>

#include "testing/messages.h"

namespace plantest {

namespace {

unsigned Little16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

ModelResult ModelExtraction(std::string_view file, const std::string& separatorLine,
                            bool sqlComments) {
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
  long long cutAtZero = 0, longest = 0;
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
    if (zero != std::string_view::npos &&
        text.find_first_not_of(std::string_view("\0", 1), zero) != std::string_view::npos) {
      ++cutAtZero;
    }
    if (length == 65535) ++longest;
    text = text.substr(0, zero);
    ++result.count;
    result.script += (sqlComments ? "-- Statement " : "// Statement ") +
                     std::to_string(result.count) + "\n";
    result.script.append(text.data(), text.size());
    result.script += "\n" + separatorLine + "\n";
    at += length + trailer;
  }
  if (cutAtZero > 0) result.messages += text::CutAtZero(cutAtZero);
  if (longest > 0) result.messages += text::Longest(longest);
  if (unfinished) result.messages += text::Unfinished(*unfinished);
  result.messages += text::Done(result.count);
  return result;
}

}  // namespace plantest
