// A fixture for the tests that run the built tool: each test gets a fresh folder, which is
// the tool's working folder and is removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/plan_builder.h"
#include "testing/process.h"

namespace plantest {

// The plan most tests need: SELECT 1 and SELECT 2, with 5-byte trailers, and its script as a
// text stream writes it.
inline const std::string kTwoStatements = PlanFile(3101, {"SELECT 1", "SELECT 2"}, 5);
inline const std::string kTwoStatementsScript =
    AsText("// Statement 1\nSELECT 1\n;\n// Statement 2\nSELECT 2\n;\n");

class ToolTest : public ::testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args) { return Run(args, RunOptions()); }
  // With standard output sent to a file, and whatever else options say.
  RunResult Run(const std::vector<std::string>& args, RunOptions options) {
    return RunTool(args, Own(options));
  }
  RunningTool Start(const std::vector<std::string>& args, RunOptions options = {}) {
    return StartTool(args, Own(options));
  }
  // The test's folder, and a user's state folder of the test's own: nothing the tool keeps
  // aside lands in the home of whoever runs the tests.
  RunOptions Own(RunOptions options) const {
    if (options.workDir.empty()) options.workDir = dir_.str();
    if (options.stateHome.empty()) options.stateHome = state_.str();
    return options;
  }

  std::string Path(const std::string& name) const { return dir_ / name; }
  void Write(const std::string& name, const std::string& bytes) { WriteFile(Path(name), bytes); }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
  bool Has(const std::string& name) const { return Exists(Path(name)); }
  void MakeFolder(const std::string& name) { std::filesystem::create_directory(FsPath(Path(name))); }
  // The names in the folder, sorted: shows a file left behind.
  std::vector<std::string> Names(const std::string& folder = "") const {
    return NamesIn(Path(folder));
  }

  TempDir dir_;
  TempDir state_;
};

}  // namespace plantest
