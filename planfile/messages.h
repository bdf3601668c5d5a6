// The messages of the two modes, byte for byte.
#pragma once

namespace stmtpick::messages {

constexpr char kInvalidInput[] = "\nInvalid Input File!\n";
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

// Several plan files in one run (/m).
constexpr char kRepairNeedsStar[] =
    "\nWith /m, the repair's file name needs a * for each plan file's name.\n";
constexpr char kSameOutput[] = "\nThe output file is also the output of another plan file.\n";
constexpr char kOutputIsAPlanFile[] = "\nThe output file is one of the plan files.\n";
constexpr char kNameRefused[] =
    "\nNot written: a client would read the plan file's name as a command.\n";
// "\nF of K plan files could not be read: NAME, NAME\n", then
// "\nDone.  Exported N statements from K plan files.\n"
constexpr char kFilesFailedMiddle[] = " of ";
constexpr char kFilesFailedAfter[] = " plan files could not be read: ";
constexpr char kManyDoneMiddle[] = " statements from ";
constexpr char kManyDoneAfter[] = " plan files.\n";

}  // namespace stmtpick::messages
