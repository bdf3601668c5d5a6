// One fuzz input as a run of the tool: the first two bytes choose the options, the rest is
// the plan file. Shared by the fuzzer and by the test that replays its corpus.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace plantest {

struct FuzzCase {
  enum class Mode { ExportNew, ExportAppend, Repair, ExportReplace };
  Mode mode = Mode::ExportNew;
  bool debug = false;
  bool ignoredArgument = false;  // adds "/E", which only earns a warning
  bool sqlComments = false;      // adds "/c"
  bool separatorLine = false;    // adds "/tGO" left of any /s, which then earns a warning
  bool refuse = false;           // adds "/x": a script any client would misread is refused
  bool many = false;             // adds "/m" and names the plan file twice: read twice
  char separator = 0;  // 0: no /s option
  std::string plan;
};

// Fewer than two bytes give no case.
bool DecodeFuzzInput(const unsigned char* data, std::size_t size, FuzzCase* fuzzCase);

// The arguments after the tool's name.
std::vector<std::string> FuzzArguments(const FuzzCase& fuzzCase, const std::string& inputPath,
                                       const std::string& outputPath);

// What the output file holds before the run; empty with exists false for a new file.
struct OutputState {
  bool exists = false;
  std::string bytes;
  std::vector<std::string> strays;  // after the run: files in the folder that should not be
};
OutputState FuzzOutputBefore(const FuzzCase& fuzzCase);

// The output file in folder after a run, with whatever else the run left there.
OutputState FuzzOutputAfter(const std::string& folder);

// Compares a finished run with the model; returns what is wrong, or an empty string.
// inputPath: the plan file as the arguments name it.
std::string CheckFuzzRun(const FuzzCase& fuzzCase, int status, const std::string& messages,
                         const OutputState& after, const std::string& inputPath);

}  // namespace plantest
