// The files a run writes, in both modes: never the input, and failures reported.
#include <filesystem>
#include <string>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/tool_test.h"

namespace {

using plantest::AsText;
namespace text = plantest::text;

const std::string kTwo = plantest::PlanFile(3101, {"SELECT 1", "SELECT 2"}, 5);

// The three ways to name an output file: replaced export, appended export, repair.
const std::vector<std::vector<std::string>> kOutputModes = {{"/e"}, {"/e", "/a"}, {"/f"}};

std::vector<std::string> Arguments(const std::string& input, const std::vector<std::string>& mode,
                                   const std::string& output) {
  std::vector<std::string> args{input, mode[0] + output};
  args.insert(args.end(), mode.begin() + 1, mode.end());
  return args;
}

class OutputFile : public plantest::ToolTest {};

TEST_F(OutputFile, TheInputUnderAnyNameIsRefused) {
  MakeFolder("sub");
  Write("plans.qpf", kTwo);
  std::filesystem::create_hard_link(Path("plans.qpf"), Path("hard.qpf"));
  std::vector<std::string> spellings = {"plans.qpf", "./plans.qpf", "sub/../plans.qpf", "hard.qpf",
                                        Path("plans.qpf")};
  if (plantest::kWindows) {
    // Windows names ignore case, and a backslash separates as well as a slash.
    spellings.insert(spellings.end(), {".\\plans.qpf", "PLANS.QPF", "sub\\..\\Plans.Qpf"});
  }
  std::error_code noLink;
  std::filesystem::create_symlink("plans.qpf", Path("soft.qpf"), noLink);
  if (!noLink) spellings.push_back("soft.qpf");
  for (const std::string& spelling : spellings) {
    for (const auto& mode : kOutputModes) {
      std::vector<std::string> args = Arguments("plans.qpf", mode, spelling);
      SCOPED_TRACE(testing::PrintToString(args));
      plantest::RunResult run = Run(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, AsText(text::kOutputIsInput));
      EXPECT_EQ(Read("plans.qpf"), kTwo);
    }
  }
  if (noLink) GTEST_SKIP() << "symbolic links cannot be made here: " << noLink.message();
}

// stmtpick plans.qpf >> plans.qpf
TEST_F(OutputFile, StandardOutputAppendedToTheInputIsRefused) {
  Write("plans.qpf", kTwo);
  plantest::RunOptions options;
  options.stdoutPath = Path("plans.qpf");
  options.stdoutAppend = true;
  plantest::RunResult run = Run({"plans.qpf"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, AsText(text::kOutputIsInput));
  EXPECT_EQ(Read("plans.qpf"), kTwo);
}

TEST_F(OutputFile, AnotherFileWithTheSameContentIsFine) {
  Write("plans.qpf", kTwo);
  Write("copy.qpf", kTwo);
  plantest::RunResult run = Run({"plans.qpf", "/ecopy.qpf"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Read("copy.qpf"), AsText("// Statement 1\nSELECT 1\n;\n// Statement 2\nSELECT 2\n;\n"));
}

// A full disk (/dev/full) in every place a run writes, and a read error (/proc/self/mem,
// which fails at offset 0 with an I/O error, unlike reaching an end).
TEST_F(OutputFile, FullDiskAndReadErrorAreReported) {
  if (plantest::kWindows) GTEST_SKIP() << "Windows has no /dev/full or /proc/self/mem";
  std::string large = plantest::Header(3101);
  for (int i = 0; i < 5000; ++i) large += plantest::Record("SELECT something FROM somewhere");
  Write("large.qpf", large);
  // A short script fails only at the final flush or close; that must be caught too.
  Write("small.qpf", kTwo);
  Write("data.bin", std::string(100000, 'z'));
  const struct {
    std::vector<std::string> args;
    bool stdoutFull;
    std::string message;
  } cases[] = {
      {{"large.qpf", "/e/dev/full"}, false, text::kCannotWriteScript},
      {{"large.qpf", "/e/dev/full", "/a"}, false, text::kCannotWriteScript},
      {{"large.qpf"}, true, text::kCannotWriteScript},
      {{"small.qpf", "/e/dev/full"}, false, text::kCannotWriteScript},
      {{"small.qpf", "/e/dev/full", "/a"}, false, text::kCannotWriteScript},
      {{"small.qpf"}, true, text::kCannotWriteScript},
      {{"data.bin", "/f/dev/full"}, false, text::kCannotWriteOutput},
      {{"/proc/self/mem", "/eout.sql"}, false, text::kCannotReadInput},
      {{"/proc/self/mem", "/fout.sql"}, false, text::kCannotReadInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    plantest::RunOptions options;
    if (c.stdoutFull) options.stdoutPath = "/dev/full";
    plantest::RunResult run = Run(c.args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(Has("out.sql"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  }
}

}  // namespace
