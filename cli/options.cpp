/*
 * Holds the option table that the argument scan, the usage text and the letter checks all read,
 * and the lookups over it. The scan calls each row's apply from the rightmost argument to the
 * leftmost, so where two options set the same field, the leftmost call lands last and wins. The
 * noEffect functions run only after every option is applied, so they judge the final settings
 * rather than the order given.
 */
#include "cli/options.h"

#include <cctype>

#include "cli/usage.h"
#include "planfile/client_check.h"
#include "platform/platform.h"

namespace stmtpick {

namespace {

// /a has no effect when no export path is set, or when /f turned on the repair, which writes no
// script to append to.
const char* NoExportFile(const RunSettings& settings) {
  return settings.outputPath.empty() || settings.repairMode ? usage::kNoExportFile : nullptr;
}

const char* RepairWritesNoScript(const RunSettings& settings) {
  return settings.repairMode ? usage::kRepairWritesNoScript : nullptr;
}

}  // namespace

const Option kOptions[] = {
    {'e', "    /E<ExportFile> creates a SQL script file instead of writing to stdout.\n",
     Option::Group::OutputPath, true, false,
     [](const char* value, RunSettings& s) { s.outputPath = value; }, nullptr},
    {'a', "    /A Appends to an existing ExportFile (Default=Overwrite).\n", Option::Group::None, false,
     false, [](const char*, RunSettings& s) { s.appendMode = true; }, NoExportFile},
    {'s', "    /S<symbol> specifies the separator symbol in the export file. (Default=;)\n",
     Option::Group::Separator, true, true,
     [](const char* value, RunSettings& s) {
       // Clearing separatorLine lets an /s further left override a /t to its right, since the /s
       // is applied after the /t.
       s.separator = platform::SeparatorByte(value);
       s.separatorLine.clear();
     },
     nullptr},
    {'f', "    /F<FileName> fixes a damaged file header and writes to the new file.\n",
     Option::Group::OutputPath, true, false,
     [](const char* value, RunSettings& s) {
       // repairMode stays on even when an /e further left later overwrites outputPath, as in
       // "/eout.sql /fnew.qpf", which repairs into out.sql.
       s.repairMode = true;
       s.outputPath = value;
     },
     nullptr},
    {'c', "    /C Writes each header as an SQL comment: -- Statement N.\n", Option::Group::None, false,
     false, [](const char*, RunSettings& s) { s.sqlComments = true; }, nullptr},
    {'t', "    /T<text> specifies a whole separator line, such as GO.\n",
     Option::Group::Separator, true, true,
     [](const char* value, RunSettings& s) { s.separatorLine = value; }, nullptr},
    {'d', "    /D Enables Debugging Output.\n", Option::Group::None, false, false,
     [](const char*, RunSettings& s) { s.debugMode = true; }, nullptr},
    // Several /x add up; /x alone stands for every client.
    {'x', "    /X<client> refuses statements that sqlite3, psql or sqlcmd would run as commands.\n",
     Option::Group::None, true, false,
     [](const char* value, RunSettings& s) {
       // An empty /x means every client. A name that ClientNamed returns 0 for is kept, and run
       // fails on it outside repair mode.
       if (value[0] == '\0') {
         s.refusedFor |= kAllClients;
       } else if (const unsigned client = ClientNamed(value)) {
         s.refusedFor |= client;
       } else {
         s.unknownClient = value;
       }
     },
     RepairWritesNoScript},
    {'m', "    /M reads every plan file named, and * in /E or /F names one output for each.\n",
     Option::Group::None, false, false, [](const char*, RunSettings& s) { s.manyFiles = true; },
     nullptr},
};
// The scan sizes its per-flag seenAt table with this count, so it grows with the rows.
const std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

const Option* FindOption(char letter) {
  for (const Option& option : kOptions) {
    if (option.letter == letter) return &option;
  }
  return nullptr;
}

// "/E" gives 'E', whose lower case is a row, so the scan reports an upper-case letter; "/Y" gives
// false and is reported as unknown.
bool IsUpperCaseOption(char letter) {
  return std::isupper(static_cast<unsigned char>(letter)) &&
         FindOption(static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
}

std::string UsageText() {
  std::string text = usage::kUsageHead;
  for (const Option& option : kOptions) text += option.usageLine;
  return text + usage::kUsageTail;
}

}  // namespace stmtpick
