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

using text::Ignored;
using text::kSpace;
using text::kUnknown;
using text::kUpper;

// An argument that does nothing is named on standard error, in command-line order, before
// anything else; the status, the script and every file stay as they would be without it.
TEST_F(Main, ArgumentsWithoutEffectAreNamed) {
  Write("plans.qpf", kPlan);
  const std::string header =
      "debug: header magic 53 50 59 00, formatVersion 3101, extension block no, headerTail 1\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      // An /e with no value, alone, leaves the script where it was: most likely the value
      // was meant to be the next word, whether that names a file or not.
      {{"plans.qpf", "-e", "out.sql"}, 0, kScript,
       Ignored("-e", text::kNoValue) + Ignored("out.sql", kSpace) + text::Done(1)},
      {{"plans.qpf", "/e", "bad.qpf"}, 0, kScript,
       Ignored("/e", text::kNoValue) + Ignored("bad.qpf", kSpace) + text::Done(1)},
      // /a, /c and /d given again add nothing; several /x add up.
      {{"plans.qpf", "/c", "/d", "/c", "/xpsql", "/xsqlite3"}, 0,
       AsText("-- Statement 1\nSELECT 1\n;\n"), Ignored("/c", text::kGivenAlready) + header +
           "debug: record at offset 8: recordPrefix 0x12345678, trailerLength 0, textLength 8\n"
           "debug: the input ends at offset 24\n" + text::Done(1)},
      {{"plans.qpf", "/Eout.sql"}, 0, kScript, Ignored("/Eout.sql", kUpper) + text::Done(1)},
      {{"plans.qpf", "/E", "out.sql", "/F", "/D", "/A", "/S#"},
       0,
       kScript,
       Ignored("/E", kUpper) + Ignored("out.sql", kSpace) + Ignored("/F", kUpper) +
           Ignored("/D", kUpper) + Ignored("/A", kUpper) + Ignored("/S#", kUpper) + text::Done(1)},
      {{"plans.qpf", "/y", "/", "-", "-?", "word"},
       0,
       kScript,
       Ignored("/y", kUnknown) + Ignored("/", kUnknown) + Ignored("-", kUnknown) +
           Ignored("-?", kUnknown) + Ignored("word", kSpace) + text::Done(1)},
      // Options that lose their effect are named too: the leftmost value decides.
      {{"plans.qpf", "/e", "/eother.sql", "-s#", "/s", "/a", "/fnot.qpf"},
       1,
       "",
       Ignored("/eother.sql", text::kOutputFurtherLeft) + Ignored("/s", text::kNoValue) +
           Ignored("/a", text::kNoExportFile) + text::RepairFurtherRight("/fnot.qpf") +
           text::kMissingOutput},
      {{"plans.qpf", "/X", "/d"}, 0, kScript, Ignored("/X", kUpper) + header +
           "debug: record at offset 8: recordPrefix 0x12345678, trailerLength 0, textLength 8\n"
           "debug: the input ends at offset 24\n" + text::Done(1)},
      {{"missing.qpf", "/X"}, 1, "", Ignored("/X", kUpper) + text::kInvalidInput},
      // A shell pattern that matched two plan files: only the first is read.
      {{"plans.qpf", "bad.qpf"}, 0, kScript, Ignored("bad.qpf", text::kOnePlanFile) + text::Done(1)},
      // A plan file named like an option is read as both, and said to be.
      {{"-cplans.qpf", "/s#"}, 0, AsText("-- Statement 1\nSELECT 1\n#\n"),
       text::FirstIsOption("-cplans.qpf") + text::Done(1)},
      {{"-tGO.qpf", "/s#"}, 0, AsText("// Statement 1\nSELECT 1\nGO.qpf\n"),
       text::FirstIsOption("-tGO.qpf") + Ignored("/s#", text::kSeparatorFurtherLeft) +
           text::Done(1)},
      {{"./-cplans.qpf"}, 0, kScript, text::Done(1)},
      {{"bad.qpf", "word"}, 1, "", Ignored("word", kSpace) + text::kShortHeader},
      // Nothing is named when the first argument is empty or asks for help or the version.
      {{"", "/X"}, 1, "", text::kInvalidInput},
      {{"--help", "/X"}, 0, AsText(text::kUsage), ""},
      {{"--version", "/X"}, 0, AsText(std::string("stmtpick ") + STMTPICK_VERSION + "\n"), ""},
      // The first argument is the input, whatever it looks like.
      {{"-X"}, 1, "", text::kInvalidInput},
  };
  Write("bad.qpf", "SPY");
  Write("-cplans.qpf", kPlan);
  Write("-tGO.qpf", kPlan);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    plantest::RunResult run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, AsText(c.err));
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"-cplans.qpf", "-tGO.qpf", "bad.qpf", "plans.qpf"}));
}

TEST_F(Main, VersionGoesToStandardOutput) {
  plantest::RunResult run = Run({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, AsText(std::string("stmtpick ") + STMTPICK_VERSION + "\n"));
  EXPECT_EQ(run.err, "");
}

// With /d a file that cannot be opened is named with the system's reason, before the message.
TEST_F(Main, DebugSaysWhyAnOpenFailed) {
  Write("plans.qpf", kPlan);
  MakeFolder("folder");
  const std::string header =
      "debug: header magic 53 50 59 00, formatVersion 3101, extension block no, headerTail 1\n";
  const struct {
    std::vector<std::string> args;
    std::string before;  // debug lines before the one that says why
    std::string path;
    std::string posixReason;
    std::string message;
  } cases[] = {
      {{"missing.qpf", "/d"}, "", "missing.qpf", "No such file or directory", text::kInvalidInput},
      {{"folder", "/d"}, "", "folder", "Is a directory", text::kInvalidInput},
      {{"plans.qpf", "/emissing/out.sql", "/d"}, header, "missing/out.sql",
       "No such file or directory", text::kCannotOpenExport},
      {{"plans.qpf", "/fmissing/new.qpf", "/d"}, "", "missing/new.qpf",
       "No such file or directory", text::kCannotCreateOutput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    plantest::RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    const std::string start = AsText(c.before + "debug: cannot open " + c.path + ": ");
    const std::string end = AsText("\n" + c.message);
    ASSERT_GT(run.err.size(), start.size() + end.size());
    EXPECT_EQ(run.err.substr(0, start.size()), start);
    EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end);
    const std::string reason =
        run.err.substr(start.size(), run.err.size() - start.size() - end.size());
    if (!plantest::kWindows) {
      EXPECT_EQ(reason, c.posixReason);
    }
    EXPECT_EQ(reason.find('\n'), std::string::npos);
    // Without /d the message alone.
    std::vector<std::string> plain(c.args.begin(), c.args.end() - 1);
    EXPECT_EQ(Run(plain).err, AsText(c.message));
  }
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
