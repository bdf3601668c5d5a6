/*
 * Checks the block format by writing through a real file and reading it back: numbers of every
 * width, texts with zero bytes, format characters and control bytes, the longest text, and a run
 * of blocks larger than the buffer.
 */
#include "planfile/script_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "testing/files.h"
#include "testing/facts.h"

namespace stmtpick {
namespace {

// Each call makes a fresh writer whose number line holds 0, so only number 1 is counted up and
// every other number is laid out anew.
std::string Block(std::uint64_t number, const std::string& text, char separator) {
  plantest::TempDir dir;
  std::string path = dir / "script.sql";
  FilePtr script = platform::OpenForWriting(path, false, true);
  ScriptWriter writer(script.get(), std::string(1, separator), false);
  EXPECT_TRUE(writer.WriteStatementBlock(number, text.data(), text.size()));
  EXPECT_TRUE(writer.Flush());
  EXPECT_TRUE(CloseChecked(script));
  return plantest::ReadFile(path);
}

// 4294967296 goes past 32 bits, and 18446744073709551615, the uint64 maximum, has 20 digits, which
// moves lineStart_ down to 6.
TEST(WriteStatementBlock, Format) {
  const struct {
    std::uint64_t number;
    std::string text;
    char separator;
    std::string block;
  } cases[] = {
      {1, "SELECT 1", ';', "// Statement 1\nSELECT 1\n;\n"},
      {10, "", ';', "// Statement 10\n\n;\n"},
      {4294967296ULL, "x", 'G', "// Statement 4294967296\nx\nG\n"},
      {18446744073709551615ULL, "max", ';', "// Statement 18446744073709551615\nmax\n;\n"},
      // A text is data: percent signs and backslashes pass unchanged.
      {7, "LIKE '%d%s%n' \\n", ';', "// Statement 7\nLIKE '%d%s%n' \\n\n;\n"},
      // Only the bytes before the first zero byte are written.
      {2, std::string("SELECT\0hidden", 13), ';', "// Statement 2\nSELECT\n;\n"},
      {3, std::string("\0\0\0", 3), '#', "// Statement 3\n\n#\n"},
      {5, "a\nb\r\nc\x1A\xFF", '/', "// Statement 5\na\nb\r\nc\x1A\xFF\n/\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Block(c.number, c.text, c.separator), plantest::AsText(c.block));
  }
}

// A 65535-byte text, the longest a record holds, arrives whole in one block.
TEST(WriteStatementBlock, LongestTextWhole) {
  std::string text(65535, 'q');
  EXPECT_EQ(Block(1, text, ';'), plantest::AsText("// Statement 1\n" + text + "\n;\n"));
}

// Blocks that fill the writer's buffer many times over arrive whole and in order.
TEST(WriteStatementBlock, ManyBlocksThroughTheBuffer) {
  plantest::TempDir dir;
  std::string path = dir / "script.sql";
  FilePtr script = platform::OpenForWriting(path, false, true);
  ScriptWriter writer(script.get(), ";", false);
  std::string expected;
  // Numbers 1 to 40 pass from 9 to 10, where CountUp gives up and NumberCarried adds a digit.
  for (std::uint64_t i = 1; i <= 40; ++i) {
    // Every seventh text is 65535 bytes and the others are i * 100, so 71,500 plus 5 * 65,535
    // gives 399,175 text bytes, more than the 262,144-byte buffer.
    std::string text(i % 7 == 0 ? 65535 : i * 100, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(writer.WriteStatementBlock(i, text.data(), text.size()));
    expected += "// Statement " + std::to_string(i) + "\n" + text + "\n;\n";
  }
  EXPECT_TRUE(writer.Flush());
  EXPECT_TRUE(CloseChecked(script));
  EXPECT_EQ(plantest::ReadFile(path), plantest::AsText(expected));
}

}  // namespace
}  // namespace stmtpick
