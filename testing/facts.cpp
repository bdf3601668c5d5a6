/*
 * Translates each line feed into kNewline, as a text stream would.
 */
#include "testing/facts.h"

namespace plantest {

std::string AsText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += kNewline;
    else out.push_back(c);
  }
  return out;
}

}  // namespace plantest
