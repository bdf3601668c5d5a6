// What writing a file says beyond the failure messages of the modes: a kept copy a stopped
// run left, an undo that could not be finished, a wait for another program's lock.
#pragma once

#include <string>

#include "platform/platform.h"

namespace stmtpick::output {

namespace messages {

constexpr char kForeignBefore[] = "\nAnother program wrote to ";
constexpr char kForeignAfter[] = " meanwhile, so this run's part was left in it.\n";

inline std::string KeptLeft(const std::string& file, const std::string& kept) {
  return "\nA stopped run left the old content of " + file + " in " + kept +
         ": copy it back over " + file + ", or delete it, then run again.\n";
}
inline std::string NotRestored(const std::string& file, const std::string& kept) {
  return "\nThe old content of " + file + " could not be put back; it is kept in " + kept + ".\n";
}
inline std::string NotCut(const std::string& file) {
  return "\nThis run's part of " + file + " could not be cut back, so it was left in it.\n";
}
// Why a name with a stream (out.sql:stream) is not written, for /d.
constexpr char kStreamName[] = "it names a stream of a file, which is not written";

inline std::string Waiting(const std::string& file) {
  return "Waiting: another program holds a lock on " + file + ".\n";
}

}  // namespace messages

// Words for the person who runs the tool: on Windows names go to a console as typed.
inline void Say(const std::string& text) { platform::WriteMessage(stderr, text.data(), text.size()); }

}  // namespace stmtpick::output
