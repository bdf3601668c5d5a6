/*
 * Turns one fuzz input into a run of the tool and judges that run. DecodeFuzzInput splits the
 * bytes into flags, a separator and the plan. FuzzArguments and FuzzOutputBefore give the command
 * line and the output file that exist before the run, and FuzzOutputAfter reads the folder back
 * afterwards. CheckFuzzRun compares status, captured messages and output file with
 * ModelExtraction, and hands /m runs to CheckManyRun. Each check returns a text naming the first
 * difference it finds, or an empty string when the run matches.
 */
#include "testing/fuzz/fuzz_case.h"

#include <algorithm>
#include <filesystem>

#include "testing/files.h"
#include "testing/messages.h"
#include "testing/plan_model.h"
#include "testing/facts.h"

namespace plantest {

// Bits 0-1 of the first byte give the mode and bits 2-7 one flag each; the second byte is the /s
// separator, 0 meaning none. Example: 0x85 then '#' gives ExportAppend with debug and many, and
// separator '#'. All remaining bytes, possibly none, are the plan.
bool DecodeFuzzInput(const unsigned char* data, std::size_t size, FuzzCase* fuzzCase) {
  if (size < 2) return false;
  fuzzCase->mode = static_cast<FuzzCase::Mode>(data[0] & 3);
  fuzzCase->debug = (data[0] & 4) != 0;
  fuzzCase->ignoredArgument = (data[0] & 8) != 0;
  fuzzCase->sqlComments = (data[0] & 16) != 0;
  fuzzCase->separatorLine = (data[0] & 32) != 0;
  fuzzCase->refuse = (data[0] & 64) != 0;
  fuzzCase->many = (data[0] & 128) != 0;
  fuzzCase->separator = static_cast<char>(data[1]);
  fuzzCase->plan.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
  return true;
}

// The options come in a fixed order that CheckFuzzRun's expected warnings depend on: /tGO stands
// left of any /s, so the /s is the one ignored. With many, the input path is named a second time
// after /m.
std::vector<std::string> FuzzArguments(const FuzzCase& fuzzCase, const std::string& inputPath,
                                       const std::string& outputPath) {
  std::vector<std::string> args{inputPath};
  args.push_back((fuzzCase.mode == FuzzCase::Mode::Repair ? "/f" : "/e") + outputPath);
  if (fuzzCase.separatorLine) args.push_back("/tGO");
  if (fuzzCase.separator != 0) args.push_back(std::string("/s") + fuzzCase.separator);
  if (fuzzCase.mode == FuzzCase::Mode::ExportAppend) args.push_back("/a");
  if (fuzzCase.debug) args.push_back("/d");
  if (fuzzCase.sqlComments) args.push_back("/c");
  if (fuzzCase.refuse) args.push_back("/x");
  if (fuzzCase.ignoredArgument) args.push_back("/E");
  if (fuzzCase.many) {
    args.push_back("/m");
    args.push_back(inputPath);
  }
  return args;
}

// Only ExportNew starts without an output file. The other modes start with a one-line older
// script, so a run that must not write can be told from one that overwrote, and ExportAppend's
// expected file begins with it.
OutputState FuzzOutputBefore(const FuzzCase& fuzzCase) {
  if (fuzzCase.mode == FuzzCase::Mode::ExportNew) return {};
  return {true, "-- an older script\n", {}};
}

// Any name in the folder other than the plan, the output and the captured messages is a stray,
// such as a temporary file the run left.
OutputState FuzzOutputAfter(const std::string& folder) {
  OutputState after;
  after.exists = Exists(folder + "/out");
  if (after.exists) after.bytes = ReadFile(folder + "/out");
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name != "in.qpf" && name != "out" && name != "messages.txt") after.strays.push_back(name);
  }
  return after;
}

namespace {

// The /d lines come first; what follows them must be the usual messages.
std::string WithoutDebugLines(std::string messages) {
  // Removes whole lines from the front only while each starts with "debug: "; a last line without
  // a line feed is taken to the end. Debug text further on is kept and so reaches the message
  // comparison.
  while (messages.compare(0, 7, "debug: ") == 0) {
    std::size_t end = messages.find('\n');
    messages.erase(0, end == std::string::npos ? messages.size() : end + 1);
  }
  return messages;
}

// The index comes from the four-iterator std::mismatch and stops at the shorter string. Expected
// "abc" with actual "abd" reports 3 bytes, got 3, first difference at 2; expected "ab" with actual
// "abc" reports it at 2.
std::string Mismatch(const char* what, const std::string& expected, const std::string& actual) {
  return std::string(what) + ": expected " + std::to_string(expected.size()) + " bytes, got " +
         std::to_string(actual.size()) + " (first difference at " +
         std::to_string(std::mismatch(expected.begin(), expected.end(), actual.begin(),
                                      actual.end()).first - expected.begin()) + ")";
}

// With /m each message is a line that begins with the plan file's name; /d's lines, and
// its count of each file's statements, are taken out.
std::string WithoutNamedDebugLines(const std::string& messages, const std::string& name) {
  // Works line by line, each kept with its line feed if it has one, and drops only the lines
  // starting with the name followed by ": debug: " or ": Exported ".
  std::string kept;
  std::size_t at = 0;
  while (at < messages.size()) {
    std::size_t end = messages.find('\n', at);
    end = end == std::string::npos ? messages.size() : end + 1;
    const std::string line = messages.substr(at, end - at);
    const auto begins = [&line](const std::string& start) {
      return line.compare(0, start.size(), start) == 0;
    };
    const bool debug = begins(name + ": debug: ") || begins(name + ": Exported ");
    if (!debug) kept += line;
    at = end;
  }
  return kept;
}

// What a /m run that names the plan file twice must do, given what a single run does.
std::string CheckManyRun(const FuzzCase& fuzzCase, int status, const std::string& messages,
                         const OutputState& after, const ModelResult& model,
                         const std::string& name) {
  const OutputState before = FuzzOutputBefore(fuzzCase);
  const std::string usual = WithoutNamedDebugLines(messages, name);
  if (!fuzzCase.debug && usual != messages) return "debug lines without /d";
  std::string expected;
  std::string script;
  // Each of the two readings is expected to print the single-run warnings as named lines; its
  // per-file Done line is not expected, because it was stripped as an Exported line. A total of
  // twice the count closes the messages. Done is cut from the end of model.messages, which works
  // because a successful model result always ends with it.
  if (model.status == 0) {
    const std::string done = text::Done(static_cast<unsigned long long>(model.count));
    const std::string warnings = model.messages.substr(0, model.messages.size() - done.size());
    expected = text::About(name, warnings) + text::About(name, warnings) +
               text::ManyDone(static_cast<unsigned long long>(model.count) * 2, 2);
    // A reading's block is a File line in the /c or default comment style, then the single-run
    // script. The statement numbering therefore starts again at 1 in the second block.
    const std::string block = (fuzzCase.sqlComments ? "-- File: " : "// File: ") + name + "\n" +
                              model.script;
    script = block + block;
  } else {
    expected = text::About(name, model.messages) + text::About(name, model.messages) +
               text::ManyFailed(2, 2, name + ", " + name) + text::ManyDone(0, 2);
  }
  if (status != model.status) {
    return "/m status " + std::to_string(status) + ", expected " + std::to_string(model.status);
  }
  if (usual != AsText(expected)) return Mismatch("/m messages", AsText(expected), usual);
  OutputState wanted = before;
  if (model.status == 0) {
    wanted.exists = true;
    wanted.bytes = (fuzzCase.mode == FuzzCase::Mode::ExportAppend ? before.bytes : "") +
                   AsText(script);
  }
  if (after.exists != wanted.exists) return after.exists ? "/m: export file created" : "/m: no export file";
  if (after.bytes != wanted.bytes) return Mismatch("/m export file", wanted.bytes, after.bytes);
  return "";
}

}  // namespace

std::string CheckFuzzRun(const FuzzCase& fuzzCase, int status, const std::string& messages,
                         const OutputState& after, const std::string& inputPath) {
  // A failed run leaves no temporary file behind, and a good one none either.
  if (!after.strays.empty()) return "left behind: " + after.strays.front();
  // Arguments without effect are named first, in their order, before any /d line or message.
  std::string warning;
  // The possible warnings are expected in this order: the /s overridden by /tGO, then /x in a
  // repair, then the upper-case /E.
  if (fuzzCase.separatorLine && fuzzCase.separator != 0) {
    warning += text::Ignored(std::string("/s") + fuzzCase.separator, text::kSeparatorFurtherLeft);
  }
  if (fuzzCase.refuse && fuzzCase.mode == FuzzCase::Mode::Repair) {
    warning += text::Ignored("/x", text::kRepairWritesNoScript);
  }
  if (fuzzCase.ignoredArgument) warning += text::Ignored("/E", text::kUpper);
  warning = AsText(warning);
  if (messages.compare(0, warning.size(), warning) != 0) return "no warning first";
  const std::string afterWarning = messages.substr(warning.size());
  // With /m the repair needs a * in its file name, and this one has none.
  if (fuzzCase.many && fuzzCase.mode == FuzzCase::Mode::Repair) {
    if (status != 1 || afterWarning != AsText(text::kRepairNeedsStar)) return "/m repair without *";
    const OutputState before = FuzzOutputBefore(fuzzCase);
    if (after.exists != before.exists || after.bytes != before.bytes) return "/m repair wrote";
    return "";
  }
  if (fuzzCase.many) {
    // This is the line the model writes after each text: GO whenever /tGO is given, else the /s
    // character, else a semicolon. A bare /x is modelled as refusing for all three clients, the
    // bits 1, 2 and 4 making 7.
    const std::string separatorLine = fuzzCase.separatorLine ? "GO"
                                      : fuzzCase.separator   ? std::string(1, fuzzCase.separator)
                                                             : ";";
    const ModelResult model = ModelExtraction(fuzzCase.plan, separatorLine,
                                              fuzzCase.sqlComments, fuzzCase.refuse ? 7u : 0u);
    return CheckManyRun(fuzzCase, status, afterWarning, after, model, inputPath);
  }
  const std::string usual = WithoutDebugLines(afterWarning);
  if (!fuzzCase.debug && usual != afterWarning) return "debug lines without /d";
  if (fuzzCase.mode == FuzzCase::Mode::Repair) {
    if (status != 0) return "repair status " + std::to_string(status);
    if (!usual.empty()) return "repair wrote a message";
    // A repair must exit 0 with no message and write the 8 header bytes followed by the whole plan
    // as the fuzz input gave it.
    std::string expected = std::string("SPY\0\x1D\x0C\x01\x00", 8) + fuzzCase.plan;
    if (!after.exists || after.bytes != expected) return Mismatch("repaired file", expected, after.bytes);
    return "";
  }
  const std::string separatorLine = fuzzCase.separatorLine ? "GO"
                                    : fuzzCase.separator   ? std::string(1, fuzzCase.separator)
                                                           : ";";
  ModelResult model = ModelExtraction(fuzzCase.plan, separatorLine, fuzzCase.sqlComments,
                                      fuzzCase.refuse ? 7u : 0u);
  if (status != model.status) {
    return "status " + std::to_string(status) + ", expected " + std::to_string(model.status);
  }
  if (usual != AsText(model.messages)) return Mismatch("messages", AsText(model.messages), usual);
  OutputState before = FuzzOutputBefore(fuzzCase);
  OutputState expected = before;
  // A failure leaves the starting output as it was. On success the script follows the older script
  // only for ExportAppend, so ExportReplace overwrites it and ExportNew creates the file.
  if (model.status == 0) {
    expected.exists = true;
    expected.bytes = (fuzzCase.mode == FuzzCase::Mode::ExportAppend ? before.bytes : "") +
                     AsText(model.script);
  }
  if (after.exists != expected.exists) return after.exists ? "export file created" : "no export file";
  if (after.bytes != expected.bytes) return Mismatch("export file", expected.bytes, after.bytes);
  return "";
}

}  // namespace plantest
