// The run driver as a process: usage, the input path, and which mode runs.
#include <string>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/tool_test.h"

namespace {

using plantest::AsText;
namespace text = plantest::text;

const std::string kPlan = plantest::PlanFile(3101, {"SELECT 1"});
const std::string kScript = AsText("// Statement 1\nSELECT 1\n;\n");

class Main : public plantest::ToolTest {};

TEST_F(Main, NoArgumentsPrintsUsageToStandardError) {
  plantest::RunResult run = Run({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, AsText(text::kUsage));
}

TEST_F(Main, HelpPrintsUsageToStandardOutput) {
  for (const char* help : {"/?", "-?", "-h", "--help"}) {
    SCOPED_TRACE(help);
    plantest::RunResult run = Run({help, "/eout.sql"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, AsText(text::kUsage));
    EXPECT_EQ(run.err, "");
  }
  EXPECT_FALSE(Has("out.sql"));
}

TEST_F(Main, InputThatCannotBeRead) {
  MakeFolder("folder");
  const std::vector<std::vector<std::string>> runs = {
      {"", "/eout.sql"},
      {"missing.qpf", "/eout.sql"},
      {"missing.qpf", "/fnew.qpf"},
      {"folder", "/eout.sql"},
      {"folder", "/fnew.qpf"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(testing::PrintToString(args));
    plantest::RunResult run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, AsText(text::kInvalidInput));
  }
  EXPECT_FALSE(Has("out.sql"));
  EXPECT_FALSE(Has("new.qpf"));
}

// A runtime that expanded wildcards would turn *.qpf into plans.qpf and succeed.
TEST_F(Main, WildcardsReachTheToolAsTyped) {
  Write("plans.qpf", kPlan);
  for (const char* pattern : {"*.qpf", "plan?.qpf", "*"}) {
    SCOPED_TRACE(pattern);
    plantest::RunResult run = Run({pattern});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, AsText(text::kInvalidInput));
  }
  plantest::RunResult run = Run({"plans.qpf", "/e*.sql"});
  EXPECT_EQ(run.status, plantest::kWindows ? 1 : 0);
  if (!plantest::kWindows) {
    EXPECT_EQ(Read("*.sql"), kScript);
  }
}

TEST_F(Main, UpperCaseLettersAndPlainWordsAreIgnored) {
  Write("plans.qpf", kPlan);
  plantest::RunResult run = Run({"plans.qpf", "/E", "out.sql", "/F", "/D"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kScript);
  EXPECT_EQ(run.err, AsText(text::Done(1)));
  EXPECT_FALSE(Has("out.sql"));
}

TEST_F(Main, LeftmostOutputOptionChoosesTheFile) {
  Write("plans.qpf", kPlan);
  EXPECT_EQ(Run({"plans.qpf", "/eout.sql", "/ewrong.sql"}).status, 0);
  EXPECT_EQ(Read("out.sql"), kScript);
  EXPECT_FALSE(Has("wrong.sql"));
  // An empty leftmost value means standard output.
  plantest::RunResult run = Run({"plans.qpf", "/e", "/eother.sql"});
  EXPECT_EQ(run.out, kScript);
  EXPECT_FALSE(Has("other.sql"));
}

TEST_F(Main, FirstArgumentIsAlwaysTheInput) {
  Write("-a.qpf", kPlan);
  Write("-", kPlan);
  for (const char* name : {"-a.qpf", "-"}) {
    SCOPED_TRACE(name);
    plantest::RunResult run = Run({name});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kScript);
  }
  // Also scanned as an option: -eout.sql is the input, and out.sql the export file.
  Write("-eout.sql", kPlan);
  plantest::RunResult run = Run({"-eout.sql"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Read("out.sql"), kScript);
  EXPECT_EQ(Read("-eout.sql"), kPlan);
}

TEST_F(Main, AbsolutePathAsFirstArgumentIsNoOption) {
  // /tmp/.../srv.qpf must not be read as the options /t... or /s...
  if (plantest::kWindows) GTEST_SKIP() << "Windows paths do not begin with a slash";
  Write("srv.qpf", kPlan);
  plantest::RunResult run = Run({Path("srv.qpf")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kScript);
  EXPECT_EQ(run.err, AsText(text::Done(1)));
}

TEST_F(Main, LongPathsAreUsedWhole) {
  std::string folder(200, 'd');
  MakeFolder(folder);
  std::string input = folder + "/" + std::string(100, 'i') + ".qpf";
  std::string output = folder + "/" + std::string(100, 'o') + ".sql";
  Write(input, kPlan);
  plantest::RunResult run = Run({input, "/e" + output});
  if (run.status == 1 && run.err == AsText(text::kInvalidInput) && plantest::kWindows) {
    GTEST_SKIP() << "this file system refuses paths of over 260 characters";
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Read(output), kScript);
}

}  // namespace
