// Statement texts that a database client would misread: the warnings that name them, the
// /d lines, and /x, which refuses the script in every output mode.
#include <filesystem>
#include <string>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/plan_model.h"
#include "testing/tool_test.h"

namespace {

using plantest::AsText;
namespace text = plantest::text;

// A plan of one record per text, and the offset of each record.
struct Plan {
  std::string bytes = plantest::Header(3101);
  std::vector<std::size_t> offsets;
  explicit Plan(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      offsets.push_back(bytes.size());
      bytes += plantest::Record(text, 3);
    }
  }
};

std::string ScriptOf(const std::string& plan, const std::string& separatorLine = ";") {
  return AsText(plantest::ModelExtraction(plan, separatorLine).script);
}

class ClientScript : public plantest::ToolTest {};

// Each warning names its statements, in a fixed order after the warnings about lost text,
// at most ten of them; the script is what it would be without them.
TEST_F(ClientScript, WarningsNameTheStatements) {
  std::vector<std::string> texts = {"SELECT 1",    ".shell touch M", "SELECT 'abc",
                                    "SELECT 1 \\! touch M", "GO 1000", "SELECT (1"};
  for (int i = 0; i < 11; ++i) texts.push_back("SELECT 'x" + std::to_string(i));
  texts.push_back(std::string("SELECT 'a\0junk", 14));
  const Plan plan(texts);
  Write("plans.qpf", plan.bytes);
  const std::string warnings =
      text::CutAtZero("18") + text::EndsOpen("3, 6, 7, 8, 9, 10, 11, 12, 13, 14 and 4 more") +
      text::SqliteCommands("2") + text::PsqlCommands("4") + text::SqlcmdCommands("5");

  for (const char* output : {"", "/enew.sql"}) {
    std::vector<std::string> args{"plans.qpf", "/c"};
    if (*output) args.push_back(output);
    SCOPED_TRACE(testing::PrintToString(args));
    const plantest::RunResult run = Run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, AsText(warnings + text::Done(18)));
    const std::string script = AsText(plantest::ModelExtraction(plan.bytes, ";", true).script);
    EXPECT_EQ(*output ? Read("new.sql") : run.out, script);
  }
  EXPECT_FALSE(Has("M"));

  // With /d, a line for each finding, where it stands in the text.
  const plantest::RunResult debug = Run({"plans.qpf", "/d"});
  EXPECT_EQ(debug.status, 0);
  EXPECT_EQ(debug.out, ScriptOf(plan.bytes));
  const auto at = [&plan](std::size_t number) { return std::to_string(plan.offsets[number - 1]); };
  for (const std::string& line : {
           "debug: statement 2 at offset " + at(2) +
               " has a line that sqlite3 runs as a command, at line 1: .shell touch M\n",
           "debug: statement 3 at offset " + at(3) +
               " ends inside a string begun at line 1 (sqlite3, psql, sqlcmd)\n",
           "debug: statement 4 at offset " + at(4) +
               " has a backslash command that psql runs, at line 1: \\! touch M\n",
           "debug: statement 5 at offset " + at(5) +
               " has a line that sqlcmd runs as a command or a batch end, at line 1: GO 1000\n",
           "debug: statement 6 at offset " + at(6) +
               " ends inside a parenthesis begun at line 1 (psql)\n",
       }) {
    EXPECT_NE(debug.err.find(AsText(line)), std::string::npos) << line;
  }
  const std::string tail = AsText(warnings + text::Done(18));
  ASSERT_GE(debug.err.size(), tail.size());
  EXPECT_EQ(debug.err.substr(debug.err.size() - tail.size()), tail);
}

// /x refuses a script that the chosen clients would misread, and then no file changes: the
// plan file is read through before a byte is written.
TEST_F(ClientScript, RefusedScriptsLeaveEveryFileAsItWas) {
  const Plan plan({"SELECT 1", ".shell touch M", "SELECT 1 \\! touch M", "SELECT (1", "GO"});
  Write("plans.qpf", plan.bytes);
  const struct {
    std::vector<std::string> options;
    std::string client, numbers;
  } cases[] = {
      {{"/xsqlite3"}, "sqlite3", "2"},
      {{"/xpsql"}, "psql", "3, 4"},
      {{"/xsqlcmd"}, "sqlcmd", "5"},
      {{"/x"}, "sqlite3", "2"},
      {{"/xsqlcmd", "/xpsql"}, "psql", "3, 4"},
      {{"/c", "/tGO", "/xsqlcmd", "/d"}, "sqlcmd", "5"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& output :
         {std::vector<std::string>{}, {"/enew.sql"}, {"/eold.sql"}, {"/eold.sql", "/a"}}) {
      std::vector<std::string> args{"plans.qpf"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.insert(args.end(), output.begin(), output.end());
      SCOPED_TRACE(testing::PrintToString(args));
      Write("old.sql", "-- old\n");
      const plantest::RunResult run = Run(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      const std::string message = AsText(text::Refused(c.client, c.numbers));
      ASSERT_GE(run.err.size(), message.size());
      EXPECT_EQ(run.err.substr(run.err.size() - message.size()), message);
      EXPECT_EQ(Read("old.sql"), "-- old\n");
      EXPECT_EQ(Names(), (std::vector<std::string>{"old.sql", "plans.qpf"}));
    }
  }

  // A script that no chosen client would misread is written as ever, warnings and all.
  const Plan clean({"SELECT 1", "SELECT 1 \\! touch M"});
  Write("clean.qpf", clean.bytes);
  const plantest::RunResult run = Run({"clean.qpf", "/xsqlite3", "/xsqlcmd"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, ScriptOf(clean.bytes));
  EXPECT_EQ(run.err, AsText(text::PsqlCommands("2") + text::Done(2)));
}

// A value /x does not know ends the run before any file is opened; the repair has no script
// to refuse, and says so.
TEST_F(ClientScript, UnknownClientsAndTheRepair) {
  const Plan plan({".shell touch M"});
  Write("plans.qpf", plan.bytes);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"plans.qpf", "/xmysql", "/enew.sql"},
        {"plans.qpf", "/xpsql", "/xSQLITE3"},
        {"missing.qpf", "/xmysql"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const plantest::RunResult run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, AsText(text::UnknownClient(args.back() == "/enew.sql" ? "mysql"
                                                  : args.back().substr(2))));
    EXPECT_FALSE(Has("new.sql"));
  }
  for (const char* option : {"/xpsql", "/xmysql", "/x"}) {
    const plantest::RunResult repair = Run({"plans.qpf", "/ffixed.qpf", option});
    EXPECT_EQ(repair.status, 0);
    EXPECT_EQ(repair.err, AsText(text::Ignored(option, text::kRepairWritesNoScript)));
    EXPECT_EQ(Read("fixed.qpf"), text::kStandardHeader + plan.bytes);
  }
}

// A plan file that cannot be read twice (a pipe): the script stops before the first refused
// statement, which the message names; an export file stays as it was.
TEST_F(ClientScript, RefusalOnAPipeStopsBeforeTheStatement) {
  const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
  if (pipe.empty()) GTEST_SKIP() << "no named pipes here";
  const Plan plan({"SELECT 1", "SELECT 2", "SELECT 1 \\! touch M", "SELECT 4", "SELECT :x"});
  {
    plantest::FifoPeer writer = plantest::FifoPeer::Writer(pipe, plan.bytes);
    const plantest::RunResult run = Run({pipe, "/xpsql"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, ScriptOf(Plan({"SELECT 1", "SELECT 2"}).bytes));
    EXPECT_EQ(run.err, AsText(text::Refused("psql", "3")));
    writer.Finish();
  }
  for (const std::vector<std::string>& output :
       {std::vector<std::string>{"/eold.sql"}, {"/eold.sql", "/a"}}) {
    Write("old.sql", "-- old\n");
    plantest::FifoPeer writer = plantest::FifoPeer::Writer(pipe, plan.bytes);
    std::vector<std::string> args{pipe, "/x"};
    args.insert(args.end(), output.begin(), output.end());
    const plantest::RunResult run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, AsText(text::Refused("psql", "3")));
    EXPECT_EQ(Read("old.sql"), "-- old\n");
    writer.Finish();
  }
}

}  // namespace
