// The messages of the two modes, byte for byte.
#pragma once

namespace stmtpick::messages {

constexpr char kShortHeader[] = "\nUnable to read file header.\n";
constexpr char kNotPlanFile[] = "\nFile does not appear to be a Query Plan Viewer file.\n";
constexpr char kCannotOpenExport[] = "\nUnable to open export file!\n";
constexpr char kOutputIsInput[] = "\nThe output file is the input file!\n";
constexpr char kCannotWriteScript[] = "\nUnable to write the SQL script!\n";
constexpr char kCannotReadInput[] = "\nUnable to read input file!\n";
constexpr char kMissingOutput[] = "\nMissing Output File!\n";
constexpr char kCannotCreateOutput[] = "\nUnable to create output file!\n";
constexpr char kCannotWriteOutput[] = "\nUnable to write output file!\n";

// Warnings before the summary; a count or an offset follows each piece.
constexpr char kCutAtZeroBefore[] = "\nWarning: statements cut short at a zero byte: ";
constexpr char kLongestBefore[] =
    "\nWarning: statements of 65535 bytes, the most a record holds, perhaps cut when captured: ";
constexpr char kUnfinishedBefore[] = "\nWarning: the plan file ends inside the record at offset ";
constexpr char kUnfinishedAfter[] = ", which was not exported.\n";
// What a database client would misread, after the warnings above; statement numbers follow.
constexpr char kEndsOpenBefore[] =
    "\nWarning: statements that end inside a quote, a comment or a parenthesis, which takes in "
    "the statements after them: ";
constexpr const char* kClientCommandsBefore[] = {
    "\nWarning: statements with a line that sqlite3 runs as a command of its own: ",
    "\nWarning: statements with a backslash command or a variable that psql runs: ",
    ("\nWarning: statements with a line that sqlcmd runs as a command or a batch end, or a $( "
     "variable: "),
};
// "\nNo script written: statements that CLIENT would not read as they are: 3, 17\n"
constexpr char kRefusedBefore[] = "\nNo script written: statements that ";
constexpr char kRefusedAfter[] = " would not read as they are: ";

// Summary format: the count goes between these two pieces.
constexpr char kDoneBefore[] = "\nDone.  Exported ";
constexpr char kDoneAfter[] = " statements.\n";

}  // namespace stmtpick::messages
