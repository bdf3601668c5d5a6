// The header repair as a process: the new file, the failures, and the round trip.
#include <string>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/tool_test.h"

namespace {

using plantest::AsText;
namespace text = plantest::text;

class Repair : public plantest::ToolTest {};

TEST_F(Repair, NewHeaderThenEveryInputByte) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  // 3 MiB + 17 bytes is twelve full 256 KiB blocks and a 17-byte one, so the last read comes up
  // short, while the empty input ends at its first read.
  std::string large(3 * 1024 * 1024 + 17, '\0');
  // A pattern of period 251 does not line up with 262144-byte blocks, so a block copied twice or
  // out of order would show.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  const std::string inputs[] = {
      "", "x", binary + "\r\n\n\x1A", plantest::PlanFile(3102, {"SELECT 1"}), large,
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(std::to_string(input.size()) + " bytes");
    Write("damaged.qpf", input);
    // This older, longer file shows that the new one replaces it rather than writing over its
    // start.
    Write("fixed.qpf", "an older, longer file that must be replaced entirely");
    // /s# adds no message, so the only line on standard error is /a's.
    plantest::RunResult run = Run({"damaged.qpf", "/ffixed.qpf", "/a", "/s#"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // A repair writes no message; /a has nothing to append to, and says so.
    EXPECT_EQ(run.err, AsText(text::Ignored("/a", text::kNoExportFile)));
    // EXPECT_TRUE prints no operands on failure, where EXPECT_EQ would print megabytes.
    EXPECT_TRUE(Read("fixed.qpf") == text::kStandardHeader + input);
    EXPECT_EQ(Read("damaged.qpf"), input);
  }
}

TEST_F(Repair, OutputOptionsShareTheLeftmostRule) {
  Write("in.qpf", "abc");
  // /eout.qpf, the leftmost, gives the path, and the bare /f further right still asks for the
  // repair.
  EXPECT_EQ(Run({"in.qpf", "/eout.qpf", "/f"}).status, 0);
  EXPECT_EQ(Read("out.qpf"), text::kStandardHeader + "abc");
  EXPECT_EQ(Run({"in.qpf", "/fnew.qpf", "/eother.qpf"}).status, 0);
  EXPECT_EQ(Read("new.qpf"), text::kStandardHeader + "abc");
  // /eother.qpf, further right than /fnew.qpf, makes no file.
  EXPECT_FALSE(Has("other.qpf"));
}

TEST_F(Repair, RepairedFileIsReadFromTheOldFirstByte) {
  // The damaged file's first 8 bytes become the first record's fixed fields:
  // prefix "BAD!", trailerLength 2, textLength 3.
  std::string damaged = std::string("BAD!\x02\x00\x03\x00", 8) + "ONEtt";
  damaged += plantest::Record("SELECT 2", 0, false);
  Write("damaged.qpf", damaged);
  plantest::RunResult before = Run({"damaged.qpf"});
  EXPECT_EQ(before.status, 1);
  // The damaged header alone makes the run fail as not a plan file.
  EXPECT_EQ(before.err, AsText(text::kNotPlanFile));

  ASSERT_EQ(Run({"damaged.qpf", "/ffixed.qpf"}).status, 0);
  plantest::RunResult after = Run({"fixed.qpf"});
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.out, AsText("// Statement 1\nONE\n;\n// Statement 2\nSELECT 2\n;\n"));
  EXPECT_EQ(after.err, AsText(text::Done(2)));
}

// The output as the input, a full disk and a read error: OutputFile's tests.
TEST_F(Repair, OutputThatCannotBeMade) {
  const std::string input = plantest::PlanFile(3101, {"SELECT 1"});
  Write("in.qpf", input);
  MakeFolder("folder");
  // A bare /f is still the leftmost output option, so /enot-this.qpf is set aside and no output
  // path is left.
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"in.qpf", "/f"}, text::kMissingOutput},
      {{"in.qpf", "/f", "/enot-this.qpf"},
       text::Ignored("/enot-this.qpf", text::kOutputFurtherLeft) + text::kMissingOutput},
      {{"in.qpf", "/fmissing/new.qpf"}, text::kCannotCreateOutput},
      {{"in.qpf", "/ffolder"}, text::kCannotCreateOutput},
  };
  for (const auto& [args, message] : runs) {
    SCOPED_TRACE(testing::PrintToString(args));
    plantest::RunResult run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, AsText(message));
    // Each failing run leaves the input as it was.
    EXPECT_EQ(Read("in.qpf"), input);
  }
  EXPECT_FALSE(Has("not-this.qpf"));
  // The folder named as output is still a folder afterwards.
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
}

TEST_F(Repair, DebugReportsTheBytesCopied) {
  Write("in.qpf", std::string(1000, 'z'));
  plantest::RunResult run = Run({"in.qpf", "/ffixed.qpf", "/d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, AsText("debug: copied 1000 input bytes after the 8-byte header to fixed.qpf\n"));
  // That is 8 header bytes plus the 1000 copied.
  EXPECT_EQ(Read("fixed.qpf").size(), 1008u);
}

}  // namespace
