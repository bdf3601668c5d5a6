// The options, one row each: the letter, its usage line, what it sets, and when it has no
// effect. The scan, the ignored-argument reasons, the letter checks and the usage text all
// read this table; adding an option is one row and its effect.
#pragma once

#include <cstddef>
#include <string>

#include "planfile/run_settings.h"

namespace stmtpick {

struct Option {
  // Options whose value decides one thing: only the leftmost of the group counts.
  enum class Group { None, OutputPath, Separator };
  static constexpr int kGroupCount = 3;

  char letter;            // lower case; the same letter in upper case is refused
  const char* usageLine;  // its line in the usage text
  Group group;
  bool takesValue;        // a value follows the letter; a flag given again adds nothing
  bool needsValue;        // with nothing after the letter it has no effect
  // Sets what the option sets. Options are applied from the right, so the leftmost wins.
  void (*apply)(const char* value, RunSettings& settings);
  // Why the option has no effect once every option is applied, or nullptr.
  const char* (*noEffect)(const RunSettings& settings);
};

// In the order of the usage text.
extern const Option kOptions[];
extern const std::size_t kOptionCount;

// The row of a lower-case letter, or nullptr.
const Option* FindOption(char letter);
// True when the letter is an option's letter in upper case.
bool IsUpperCaseOption(char letter);

// The usage text, its option lines from the table.
std::string UsageText();

}  // namespace stmtpick
