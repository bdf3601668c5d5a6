// Scripts that databases run as they are: /c and /t in every output mode, the warnings about
// text lost without a failure, and a script run through sqlite3 where it is installed.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/tool_test.h"

namespace {

using plantest::AsText;
namespace text = plantest::text;

const std::string& kPlan = plantest::kTwoStatements;

std::string Script(const std::string& start, const std::string& separator) {
  return AsText(start + " Statement 1\nSELECT 1\n" + separator + "\n" + start +
                " Statement 2\nSELECT 2\n" + separator + "\n");
}

class ScriptOptions : public plantest::ToolTest {};

// The header and the separator line, to standard output, to a new export file and appended
// to an old one; the leftmost of /s and /t decides, and the one further right is named.
TEST_F(ScriptOptions, CommentsAndSeparatorLines) {
  Write("plans.qpf", kPlan);
  const struct {
    std::vector<std::string> options;
    std::string start, separator, warnings;
  } cases[] = {
      {{}, "//", ";", ""},
      {{"/c"}, "--", ";", ""},
      {{"/cwhatever"}, "--", ";", ""},
      {{"/tGO"}, "//", "GO", ""},
      {{"/t/"}, "//", "/", ""},
      {{"/c", "/tGO"}, "--", "GO", ""},
      {{"/tEND OF BATCH", "/c"}, "--", "END OF BATCH", ""},
      {{"/tGO", "/s#"}, "//", "GO", text::Ignored("/s#", text::kSeparatorFurtherLeft)},
      {{"/s#", "/tGO"}, "//", "#", text::Ignored("/tGO", text::kSeparatorFurtherLeft)},
      {{"/t", "/s#"}, "//", "#", text::Ignored("/t", text::kNoValue)},
      {{"/s", "/tGO", "/c"}, "--", "GO", text::Ignored("/s", text::kNoValue)},
  };
  for (const auto& c : cases) {
    const std::string script = Script(c.start, c.separator);
    for (const char* output : {"", "/enew.sql", "/eold.sql"}) {
      std::vector<std::string> args{"plans.qpf"};
      if (*output) args.push_back(output);
      args.insert(args.end(), c.options.begin(), c.options.end());
      const bool append = std::string(output) == "/eold.sql";
      if (append) args.push_back("/a");
      SCOPED_TRACE(testing::PrintToString(args));
      Write("old.sql", "-- old\n");
      std::filesystem::remove(Path("new.sql"));
      plantest::RunResult run = Run(args);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, AsText(c.warnings + text::Done(2)));
      if (!*output) {
        EXPECT_EQ(run.out, script);
        continue;
      }
      EXPECT_EQ(Read(append ? "old.sql" : "new.sql"), append ? "-- old\n" + script : script);
    }
  }
}

// Text lost without a failure is named before the summary, with /d also statement by
// statement; the script and the status stay as they were. The repair names none of it.
TEST_F(ScriptOptions, LostTextIsNamed) {
  const std::string longest(65535, 'x');
  std::string file = plantest::Header(3101) + plantest::Record(std::string("S\0E\0L", 5)) +
                     plantest::Record(std::string("OK\0\0", 4)) + plantest::Record(longest) +
                     plantest::Record(std::string("a\0b", 3));
  const std::size_t cutRecordAt = file.size();
  file += plantest::Record("cut").substr(0, 10);
  Write("plans.qpf", file);
  const std::string script = AsText("// Statement 1\nS\n;\n// Statement 2\nOK\n;\n// Statement 3\n" +
                                    longest + "\n;\n// Statement 4\na\n;\n");
  const std::string warnings = text::CutAtZero("1, 4") + text::Longest("3") + text::Unfinished(cutRecordAt);

  plantest::RunResult plain = Run({"plans.qpf"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, script);
  EXPECT_EQ(plain.err, AsText(warnings + text::Done(4)));

  plantest::RunResult debug = Run({"plans.qpf", "/d"});
  EXPECT_EQ(debug.status, 0);
  EXPECT_EQ(debug.out, script);
  for (const char* line :
       {"debug: statement 1 at offset 8 is cut short at a zero byte\n",
        "debug: statement 3 at offset 33 has 65535 bytes, the most a record holds\n",
        "debug: statement 4 at offset 65576 is cut short at a zero byte\n"}) {
    EXPECT_NE(debug.err.find(AsText(line)), std::string::npos) << line;
  }
  const std::string tail = AsText(warnings + text::Done(4));
  ASSERT_GE(debug.err.size(), tail.size());
  EXPECT_EQ(debug.err.substr(debug.err.size() - tail.size()), tail);

  plantest::RunResult repair = Run({"plans.qpf", "/ffixed.qpf"});
  EXPECT_EQ(repair.status, 0);
  EXPECT_EQ(repair.err, "");
}

// A script made with /c runs in sqlite3 as it is, even with a text line that begins like a
// block's own first line.
TEST_F(ScriptOptions, SqliteRunsTheScript) {
  if (plantest::kWindows) GTEST_SKIP() << "sqlite3 is run on Linux";
  if (std::system("command -v sqlite3 >/dev/null") != 0) {
    GTEST_SKIP() << "needs sqlite3 (Debian's sqlite3)";
  }
  Write("plans.qpf",
        plantest::PlanFile(3102, {"CREATE TABLE t (id INTEGER, note TEXT)",
                                  "INSERT INTO t VALUES (1, 'first')",
                                  "INSERT INTO t VALUES (2, '\n// Statement 2 failed, retried')",
                                  "INSERT INTO t VALUES (3, '50% off; really')"}));
  ASSERT_EQ(Run({"plans.qpf", "/c", "/escript.sql"}).status, 0);
  const std::string command = "cd '" + dir_.str() +
                              "' && sqlite3 -bail test.db < script.sql && sqlite3 test.db "
                              "\"SELECT id || '|' || note FROM t ORDER BY id\" > rows.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(Read("rows.txt"), "1|first\n2|\n// Statement 2 failed, retried\n3|50% off; really\n");
}

}  // namespace
