// What the tool must print, written out here once and independently of the tool's own
// constants, so that a changed message fails the tests instead of changing with them.
// Each text is as the tool writes it; compare through AsText() for the Windows line ends.
#pragma once

#include <string>

namespace plantest::text {

inline const std::string kUsage =
    "\nUsage:  STMTPICK <QPF_File> [/options]\n"
    "This command parses Query Plan Viewer Files into SQL Statements.\n"
    "<QPF_File> is the Query Plan File Name to parse.\n"
    "    /E<ExportFile> creates a SQL script file instead of writing to stdout.\n"
    "    /A Appends to an existing ExportFile (Default=Overwrite).\n"
    "    /S<symbol> specifies the separator symbol in the export file. (Default=;)\n"
    "    /F<FileName> fixes a damaged file header and writes to the new file.\n"
    "    /D Enables Debugging Output.\n\n";

inline const std::string kInvalidInput = "\nInvalid Input File!\n";
inline const std::string kShortHeader = "\nUnable to read file header.\n";
inline const std::string kNotPlanFile = "\nFile does not appear to be a Query Plan Viewer file.\n";
inline const std::string kCannotOpenExport = "\nUnable to open export file!\n";
inline const std::string kOutputIsInput = "\nThe output file is the input file!\n";
inline const std::string kCannotWriteScript = "\nUnable to write the SQL script!\n";
inline const std::string kCannotReadInput = "\nUnable to read input file!\n";
inline const std::string kMissingOutput = "\nMissing Output File!\n";
inline const std::string kCannotCreateOutput = "\nUnable to create output file!\n";
inline const std::string kCannotWriteOutput = "\nUnable to write output file!\n";

inline std::string Done(unsigned long long count) {
  return "\nDone.  Exported " + std::to_string(count) + " statements.\n";
}

// The 8 bytes the repair writes before the copy.
inline const std::string kStandardHeader("SPY\0\x1D\x0C\x01\x00", 8);

}  // namespace plantest::text
