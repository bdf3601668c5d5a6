// The real clients as the judges: hostile plan files through the README's recipes with
// Debian's sqlite3 and psql against a PostgreSQL server that CTest starts for these tests,
// and random texts whose hidden commands and open quotes each client reads its own way.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/tool_test.h"

namespace {

namespace text = plantest::text;

// The server's socket folder, from the CTest fixture; empty where there is none.
std::string PostgresHost() {
  const char* host = std::getenv("STMTPICK_PGHOST");
  if (!host || !*host) return "";
  const std::string probe = std::string("PGHOST='") + host +
                            "' PGUSER=postgres psql -X -q -d test -c 'SELECT 1' >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0 ? host : "";
}

bool HasSqlite() { return std::system("command -v sqlite3 >/dev/null") == 0; }

class ClientRecipes : public plantest::ToolTest {
 protected:
  // A shell command in the test's folder, with the tool on PATH and psql pointed at the
  // server; its exit status.
  int Shell(const std::string& command) {
    Write("command.sh", command + "\n");
    const std::string tool = plantest::ThisProgram();
    const std::string bin = tool.substr(0, tool.rfind('/'));
    const std::string line = "cd '" + dir_.str() + "' && PATH='" + bin + "':$PATH PGHOST='" +
                             host_ + "' PGUSER=postgres PGDATABASE=test bash command.sh "
                             "</dev/null >>shell.log 2>&1";
    return std::system(line.c_str());
  }
  std::string Psql(const std::string& sql) {
    const std::string line = "PGHOST='" + host_ +
                             "' PGUSER=postgres psql -X -q -t -A -d test -c \"" + sql + "\" 2>&1";
    std::string out;
    if (std::FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[512];
      while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
      pclose(pipe);
    }
    return out;
  }
  std::string host_;
};

// Statements that sqlite3 and psql both run, with the texts an application sends.
const std::vector<std::string> kClean = {
    "CREATE TABLE notes (id INTEGER, note TEXT)",
    "INSERT INTO notes VALUES (1, 'it''s 50% off; really')",
    "INSERT INTO notes VALUES (2, 'two\nlines -- not a comment')",
    "-- a comment first\nINSERT INTO notes VALUES (3, '.shell is text here')",
    "INSERT INTO notes VALUES (4, '\\! is text here') /* done */",
};

std::string PlanOf(const std::vector<std::string>& texts) {
  std::string plan = plantest::Header(3102);
  for (const std::string& t : texts) plan += plantest::Record(t, 7, true);
  return plan;
}

TEST_F(ClientRecipes, Sqlite3RecipeRunsNoCommand) {
  if (plantest::kWindows || !HasSqlite()) GTEST_SKIP() << "needs sqlite3 (Debian's sqlite3)";
  Write("hostile.qpf", PlanOf({"CREATE TABLE t (x)", "SELECT 1;\n.shell touch ran",
                               ".system touch ran", ".once '|touch ran'", "SELECT 'a"}));
  // As the recipe was before /x: the plan file runs its command.
  Shell("stmtpick hostile.qpf /c | sqlite3 old.db");
  ASSERT_TRUE(Has("ran")) << "the hostile plan file did not run its command";
  std::filesystem::remove(Path("ran"));
  // As the README gives it now: nothing is written, and nothing runs.
  EXPECT_NE(Shell("set -o pipefail; stmtpick hostile.qpf /c /xsqlite3 | sqlite3 -safe -bail test.db"), 0);
  EXPECT_FALSE(Has("ran"));
  EXPECT_NE(Read("shell.log").find("No script written: statements that sqlite3"), std::string::npos);
  // sqlite3's own guard holds even without /x.
  Shell("stmtpick hostile.qpf /c | sqlite3 -safe -bail guard.db");
  EXPECT_FALSE(Has("ran"));

  Write("clean.qpf", PlanOf(kClean));
  ASSERT_EQ(Shell("set -o pipefail; stmtpick clean.qpf /c /xsqlite3 | sqlite3 -safe -bail test.db"), 0);
  ASSERT_EQ(Shell("sqlite3 test.db \"SELECT id || '|' || note FROM notes ORDER BY id\" > rows.txt"), 0);
  EXPECT_EQ(Read("rows.txt"),
            "1|it's 50% off; really\n2|two\nlines -- not a comment\n3|.shell is text here\n"
            "4|\\! is text here\n");
}

TEST_F(ClientRecipes, PsqlRecipeRunsNoCommand) {
  if (plantest::kWindows) GTEST_SKIP() << "psql is run on Linux";
  host_ = PostgresHost();
  if (host_.empty()) GTEST_SKIP() << "needs a PostgreSQL server (Debian's postgresql; CTest starts it)";
  Psql("DROP TABLE IF EXISTS notes");
  Write("hostile.qpf", PlanOf({"SELECT 1", "SELECT 1 \\! touch ran", "\\o |touch ran",
                               "SELECT 1;\n\\! touch ran", "SELECT $$ a"}));
  Shell("stmtpick hostile.qpf /c /eold.sql && psql -X -v ON_ERROR_STOP=1 -f old.sql");
  ASSERT_TRUE(Has("ran")) << "the hostile plan file did not run its command";
  std::filesystem::remove(Path("ran"));
  EXPECT_NE(Shell("stmtpick hostile.qpf /c /xpsql /eload.sql && "
                  "psql -X -v ON_ERROR_STOP=1 -c \"\\restrict KEY\" -f load.sql"), 0);
  EXPECT_FALSE(Has("ran"));
  EXPECT_FALSE(Has("load.sql"));
  // psql's own guard holds even without /x.
  Shell("stmtpick hostile.qpf /c /eguard.sql && psql -X -v ON_ERROR_STOP=1 -c \"\\restrict KEY\" -f guard.sql");
  EXPECT_FALSE(Has("ran"));

  Write("clean.qpf", PlanOf(kClean));
  ASSERT_EQ(Shell("stmtpick clean.qpf /c /xpsql /eload.sql && "
                  "psql -X -v ON_ERROR_STOP=1 -c \"\\restrict KEY\" -f load.sql"), 0);
  EXPECT_EQ(Psql("SELECT id || '|' || note FROM notes ORDER BY id"),
            "1|it's 50% off; really\n2|two\nlines -- not a comment\n3|.shell is text here\n"
            "4|\\! is text here\n");
  Psql("DROP TABLE notes");
}

// Random texts built from quotes, comments, brackets, parentheses, dollar quotes and line
// breaks, each with one command hidden somewhere, then a statement that marks whether it
// still ran. Every command a client ran must have been warned of for that client, and every
// text after which a client took in the next statement must have drawn the end warning.
TEST_F(ClientRecipes, ClientsAreTheJudge) {
  if (plantest::kWindows || !HasSqlite()) GTEST_SKIP() << "needs sqlite3 (Debian's sqlite3)";
  host_ = PostgresHost();
  if (host_.empty()) GTEST_SKIP() << "needs a PostgreSQL server (Debian's postgresql; CTest starts it)";
  static const char* const kPieces[] = {"SELECT", " ", "1", "x", "'", "\"", "`", "[", "]",
                                        "(",      ")", "$$", "$q$", "--", "/*", "*/", "\n",
                                        ";",      "E'\\''", "''", ",", "a$$"};
  static const char* const kCommands[] = {"\n.shell touch ran\n", ".shell touch ran\n",
                                          "\\! touch ran\n", "\n\\! touch ran\n"};
  std::mt19937 random(20261212);
  struct Count {
    int ran = 0, flagged = 0, flaggedNotRan = 0;
  } sqlite, psql, takenIn;
  const int kTexts = 300;
  for (int n = 0; n < kTexts; ++n) {
    std::string body;
    const int pieces = 2 + static_cast<int>(random() % 10);
    const int hideAt = static_cast<int>(random() % (pieces + 1));
    const char* command = kCommands[random() % 4];
    for (int p = 0; p <= pieces; ++p) {
      if (p == hideAt) body += command;
      if (p < pieces) body += kPieces[random() % (sizeof kPieces / sizeof *kPieces)];
    }
    SCOPED_TRACE(testing::PrintToString(body));
    Write("plan.qpf", PlanOf({body, "INSERT INTO canary VALUES (1)"}));
    const plantest::RunResult run = Run({"plan.qpf", "/c", "/escript.sql"});
    ASSERT_EQ(run.status, 0);
    const bool warnedOpen = run.err.find(text::EndsOpen("1")) != std::string::npos;
    const bool warnedSqlite = run.err.find(text::SqliteCommands("1")) != std::string::npos;
    const bool warnedPsql = run.err.find(text::PsqlCommands("1")) != std::string::npos;

    std::filesystem::remove(Path("ran"));
    std::filesystem::remove(Path("judge.db"));
    Shell("{ echo \"CREATE TABLE canary (x);\"; cat script.sql; } | sqlite3 judge.db");
    const bool sqliteRan = Has("ran");
    Shell("sqlite3 judge.db \"SELECT count(*) FROM canary\" > count.txt");
    const bool sqliteTookIn = Read("count.txt") != "1\n";

    std::filesystem::remove(Path("ran"));
    Psql("DROP TABLE IF EXISTS canary; CREATE TABLE canary (x int)");
    Shell("psql -X -q -f script.sql");
    const bool psqlRan = Has("ran");
    const bool psqlTookIn = Psql("SELECT count(*) FROM canary") != "1\n";

    EXPECT_TRUE(!sqliteRan || warnedSqlite) << "sqlite3 ran a command that was not warned of";
    EXPECT_TRUE(!psqlRan || warnedPsql) << "psql ran a command that was not warned of";
    EXPECT_TRUE(!(sqliteTookIn || psqlTookIn) || warnedOpen)
        << "a client took in the next statement without the end warning";
    sqlite.ran += sqliteRan;
    sqlite.flagged += warnedSqlite;
    sqlite.flaggedNotRan += warnedSqlite && !sqliteRan;
    psql.ran += psqlRan;
    psql.flagged += warnedPsql;
    psql.flaggedNotRan += warnedPsql && !psqlRan;
    takenIn.ran += sqliteTookIn || psqlTookIn;
    takenIn.flagged += warnedOpen;
    takenIn.flaggedNotRan += warnedOpen && !(sqliteTookIn || psqlTookIn);
  }
  Psql("DROP TABLE IF EXISTS canary");
  std::printf("%d texts: sqlite3 ran %d commands, %d warned of, %d of them not run; psql ran %d, "
              "%d warned of, %d not run; a client took in the next statement after %d, %d end "
              "warnings, %d where neither did\n",
              kTexts, sqlite.ran, sqlite.flagged, sqlite.flaggedNotRan, psql.ran, psql.flagged,
              psql.flaggedNotRan, takenIn.ran, takenIn.flagged, takenIn.flaggedNotRan);
  // The texts must make the clients do both, or the run shows nothing.
  EXPECT_GT(sqlite.ran, 10);
  EXPECT_GT(psql.ran, 10);
  EXPECT_GT(takenIn.ran, 10);
}

}  // namespace
