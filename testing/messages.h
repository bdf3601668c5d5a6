// What the tool must print, written out here once and independently of the tool's own
// constants, so that a changed message fails the tests instead of changing with them.
// Each text is as the tool writes it; compare through AsText() for the Windows line ends.
#pragma once

#include <string>

namespace plantest::text {

// Starts with a line feed and ends with two, so a blank line sets it off from the output around
// it.
inline const std::string kUsage =
    "\nUsage:  STMTPICK <QPF_File> [/options]\n"
    "This command parses Query Plan Viewer Files into SQL Statements.\n"
    "<QPF_File> is the Query Plan File Name to parse.\n"
    "    /E<ExportFile> creates a SQL script file instead of writing to stdout.\n"
    "    /A Appends to an existing ExportFile (Default=Overwrite).\n"
    "    /S<symbol> specifies the separator symbol in the export file. (Default=;)\n"
    "    /F<FileName> fixes a damaged file header and writes to the new file.\n"
    "    /C Writes each header as an SQL comment: -- Statement N.\n"
    "    /T<text> specifies a whole separator line, such as GO.\n"
    "    /D Enables Debugging Output.\n"
    "    /X<client> refuses statements that sqlite3, psql or sqlcmd would run as commands.\n"
    "    /M reads every plan file named, and * in /E or /F names one output for each.\n"
    "Option letters are lower case; a value follows its letter with no space.\n\n";

// Each fixed message starts and ends with a line feed, so it follows a blank line even right after
// other output. About drops the empty line this makes.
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

// Two spaces follow "Done."; a count of 5 gives "\nDone.  Exported 5 statements.\n". The model
// ends every successful result with it, and CheckManyRun cuts it off again by its length.
inline std::string Done(unsigned long long count) {
  return "\nDone.  Exported " + std::to_string(count) + " statements.\n";
}

// The warnings name statement numbers as "3, 17", or "1, 2, ..., 10 and 5 more".
inline std::string CutAtZero(const std::string& numbers) {
  return "\nWarning: statements cut short at a zero byte: " + numbers + "\n";
}
// 65535 is the largest value a 16-bit length holds; the model warns for a text of exactly that
// length.
inline std::string Longest(const std::string& numbers) {
  return "\nWarning: statements of 65535 bytes, the most a record holds, perhaps cut when "
         "captured: " + numbers + "\n";
}
inline std::string EndsOpen(const std::string& numbers) {
  return "\nWarning: statements that end inside a quote, a comment or a parenthesis, which "
         "takes in the statements after them: " + numbers + "\n";
}
// The three client warnings are used in the order sqlite3, psql, sqlcmd, which is also the bit
// order of the /x clients in the model.
inline std::string SqliteCommands(const std::string& numbers) {
  return "\nWarning: statements with a line that sqlite3 runs as a command of its own: " +
         numbers + "\n";
}
inline std::string PsqlCommands(const std::string& numbers) {
  return "\nWarning: statements with a backslash command or a variable that psql runs: " +
         numbers + "\n";
}
inline std::string SqlcmdCommands(const std::string& numbers) {
  return "\nWarning: statements with a line that sqlcmd runs as a command or a batch end, or a "
         "$( variable: " + numbers + "\n";
}
// This stands in for every other message: a refused script gets this text alone, naming the first
// client with a refused statement. For example, psql and statement 2 give "\nNo script written:
// statements that psql would not read as they are: 2\n".
inline std::string Refused(const std::string& client, const std::string& numbers) {
  return "\nNo script written: statements that " + client + " would not read as they are: " +
         numbers + "\n";
}
inline std::string KeptLeft(const std::string& file, const std::string& kept) {
  return "\nA stopped run left the old content of " + file + " in " + kept +
         ": copy it back over " + file + ", or delete it, then run again.\n";
}
inline std::string NotRestored(const std::string& file, const std::string& kept) {
  return "\nThe old content of " + file + " could not be put back; it is kept in " + kept + ".\n";
}
inline std::string Foreign(const std::string& file) {
  return "\nAnother program wrote to " + file + " meanwhile, so this run's part was left in it.\n";
}
// Unlike the others it has no leading line feed, so it starts a line of its own only when the
// output before it ended one.
inline std::string Waiting(const std::string& file) {
  return "Waiting: another program holds a lock on " + file + ".\n";
}
inline std::string UnknownClient(const std::string& value) {
  return "\nUnknown client for /x: " + value + " (sqlite3, psql or sqlcmd).\n";
}
// offset is where the unfinished record starts, counted from the start of the plan file. 40 gives
// "...inside the record at offset 40, which was not exported."
inline std::string Unfinished(unsigned long long offset) {
  return "\nWarning: the plan file ends inside the record at offset " + std::to_string(offset) +
         ", which was not exported.\n";
}
// argument is the option as given and why is one of the reason texts below. Ignored("/E", kUpper)
// gives "\nIgnored argument: /E (option letters are lower case)\n".
inline std::string Ignored(const std::string& argument, const std::string& why) {
  return "\nIgnored argument: " + argument + " (" + why + ")\n";
}
inline std::string FirstIsOption(const std::string& argument) {
  return "\nWarning: the first argument is the plan file and is also read as an option: " +
         argument + "\n";
}
// These are the reason texts for Ignored; they hold no line feeds because Ignored puts them inside
// parentheses on one line.
inline const std::string kUpper = "option letters are lower case";
inline const std::string kUnknown = "no such option";
inline const std::string kSpace = "an option's value follows its letter with no space";
inline const std::string kOutputFurtherLeft = "an option further left gives the output path";
inline const std::string kGivenAlready = "given already";
// A complete warning, not a reason for Ignored: argument is the repair option that came after the
// output path was already given.
inline std::string RepairFurtherRight(const std::string& argument) {
  return "\nWarning: " + argument +
         " turns on the repair, but an option further left gives the output path.\n";
}
inline const std::string kSeparatorFurtherLeft = "an option further left gives the separator";
inline const std::string kNoValue = "no value after the letter";
inline const std::string kNoExportFile = "there is no export file to append to";
inline const std::string kOnePlanFile = "one plan file per run; /m reads them all";
inline const std::string kRepairWritesNoScript = "the repair writes no script";

// With /m: a message about one plan file is a line that names it.
inline std::string About(const std::string& name, const std::string& message) {
  std::string text;
  std::size_t at = 0;
  while (at < message.size()) {
    std::size_t end = message.find('\n', at);
    if (end == std::string::npos) end = message.size();
    if (end > at) text += name + ": " + message.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return text;
}
// ManyDone(6, 2) gives "\nDone.  Exported 6 statements from 2 plan files.\n"; the plural wording
// stays the same for any count.
inline std::string ManyDone(unsigned long long count, unsigned long long files) {
  return "\nDone.  Exported " + std::to_string(count) + " statements from " +
         std::to_string(files) + " plan files.\n";
}
// names arrives already joined by the caller, as "a, a" when one plan file is named twice.
inline std::string ManyFailed(unsigned long long failed, unsigned long long files,
                              const std::string& names) {
  return "\n" + std::to_string(failed) + " of " + std::to_string(files) +
         " plan files could not be read: " + names + "\n";
}
inline const std::string kRepairNeedsStar =
    "\nWith /m, the repair's file name needs a * for each plan file's name.\n";
inline const std::string kSameOutput =
    "\nThe output file is also the output of another plan file.\n";
inline const std::string kOutputIsAPlanFile = "\nThe output file is one of the plan files.\n";
inline const std::string kNameRefused =
    "\nNot written: a client would read the plan file's name as a command.\n";

// The 8 bytes the repair writes before the copy.
inline const std::string kStandardHeader("SPY\0\x1D\x0C\x01\x00", 8);

}  // namespace plantest::text
