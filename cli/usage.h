// The command line's own texts: the usage around its option lines, the driver's messages
// and the reasons an argument has no effect.
#pragma once

namespace stmtpick::usage {

// The usage text around its option lines, which come from the option table (options.h).
constexpr char kUsageHead[] =
    "\nUsage:  STMTPICK <QPF_File> [/options]\n"
    "This command parses Query Plan Viewer Files into SQL Statements.\n"
    "<QPF_File> is the Query Plan File Name to parse.\n";
constexpr char kUsageTail[] = "Option letters are lower case; a value follows its letter with no space.\n\n";

// "\nUnknown client for /x: VALUE (sqlite3, psql or sqlcmd).\n"
constexpr char kUnknownClientBefore[] = "\nUnknown client for /x: ";
constexpr char kUnknownClientAfter[] = " (sqlite3, psql or sqlcmd).\n";

// "\nIgnored argument: ARG (why)\n", for an argument that has no effect.
constexpr char kIgnoredBefore[] = "\nIgnored argument: ";
constexpr char kUpperCaseLetter[] = " (option letters are lower case)\n";
constexpr char kNoSuchOption[] = " (no such option)\n";
constexpr char kValueWithoutSpace[] = " (an option's value follows its letter with no space)\n";
constexpr char kOutputFurtherLeft[] = " (an option further left gives the output path)\n";
constexpr char kSeparatorFurtherLeft[] = " (an option further left gives the separator)\n";
constexpr char kNoValue[] = " (no value after the letter)\n";
constexpr char kNoExportFile[] = " (there is no export file to append to)\n";
constexpr char kOnePlanFile[] = " (one plan file per run; /m reads them all)\n";
constexpr char kRepairWritesNoScript[] = " (the repair writes no script)\n";
constexpr char kGivenAlready[] = " (given already)\n";
// "\nWarning: ARG turns on the repair, but an option further left gives the output path.\n":
// an /f that is not the leftmost output option still has that effect.
constexpr char kRepairFurtherRightBefore[] = "\nWarning: ";
constexpr char kRepairFurtherRightAfter[] =
    " turns on the repair, but an option further left gives the output path.\n";
// "\nWarning: the first argument is the plan file and is also read as an option: ARG\n"
constexpr char kFirstIsOption[] =
    "\nWarning: the first argument is the plan file and is also read as an option: ";

}  // namespace stmtpick::usage
