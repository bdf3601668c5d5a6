// What one run of the tool does. The command line fills it; the modes only read it.
#pragma once

#include <string>
#include <vector>

namespace stmtpick {

struct RunSettings {
  std::string inputPath;
  std::string outputPath;  // export file, or the repair's output; empty means none
  bool appendMode = false;
  bool repairMode = false;
  bool debugMode = false;
  bool sqlComments = false;   // /c: each block begins "-- Statement N"
  char separator = ';';
  std::string separatorLine;  // /t: the whole separator line, in place of separator
  unsigned refusedFor = 0;    // /x: a bit per client whose commands refuse the script
  std::string unknownClient;  // /x with a value that names no client
  bool manyFiles = false;     // /m: every plain argument is a plan file
  std::vector<std::string> planFiles;  // with /m: the plan files, in command-line order
};

}  // namespace stmtpick
