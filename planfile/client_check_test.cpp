// The client check, in-process: what each client runs as a command of its own, what it reads
// as an ordinary statement, and where a text leaves it inside a quote, a comment or a
// parenthesis. Each case was tried against the real client where one is installed here.
#include "planfile/client_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace stmtpick {
namespace {

constexpr unsigned S = 1u << kSqlite3, P = 1u << kPsql, C = 1u << kSqlcmd;

ClientCheck Check(const std::string& text) { return CheckStatementText(text.data(), text.size()); }

TEST(ClientCheck, CommandsEachClientRuns) {
  const struct {
    const char* text;
    unsigned commands;
  } cases[] = {
      // sqlite3: a dot in the first column where the statement so far is empty or complete.
      {".shell touch M", S},
      {"SELECT 1;\n.system touch M", S},
      {".once '|cmd'", S},
      {"SELECT 1; -- done\n.output FILE", S},
      {"SELECT 1; /* done */\n.load x.so", S},
      {"/* first */\n.read FILE", S},
      {"SELECT 1;\r\n.exit 0\r\n", S},
      {"SELECT 1;\n\n  \n.open other.db", S},
      {";\n.import '|cmd' t", S},
      // psql: a backslash outside quotes, comments and dollar bodies; a variable.
      {"\\! touch M", P},
      {"SELECT 1 \\! touch M", P},
      {"SELECT 1;\n\\o |cmd", P},
      {"SELECT 'a\\' \\! cmd", P},
      {"SELECT E'\\'' \\! cmd", P},
      {"SELECT xe'a\\' \\! cmd", P},
      {"SELECT a$q$ \\! cmd", P},
      {"SELECT 1$$ \\! cmd $$", 0},
      // Found by the clients themselves: a closing tag is no identifier, 1E' no E-string.
      {"SELECT $q$$q$$$ \\! cmd $$", 0},
      {"SELECT 1E'\\''--', \\! cmd", P},
      {"SELECT :x", P},
      {"SELECT :'x'", P},
      {"SELECT :\"x\"", P},
      {"SELECT 1:::x", P},
      // sqlcmd: a command word first on a line, in any letter case; $( anywhere.
      {"GO", C},
      {"SELECT 1\ngo 1000", C},
      {"SELECT 1\r\n  GO\r\n", C},
      {":r FILE", C | P},  // psql reads :word as a variable
      {":OUT FILE", C | P},
      {"!! cmd", C},
      {":!! cmd", C},
      {":on error ignore", C | P},
      {":setvar x 1", C | P},
      {"Exit(SELECT 1)", C},
      {"SELECT 1\nquit", C},
      {"SELECT '$(secret)'", C},
      {"SELECT 1 -- $(x)", C},
      {"SELECT 'a\nGO\n'", C},
      // Several clients at once.
      {".shell x\n\\! y\nGO", S | P | C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ClientCheck check = Check(c.text);
    EXPECT_EQ(check.commands, c.commands);
    for (unsigned client = 0; client < kClientCount; ++client) {
      EXPECT_EQ(check.clients[client].command != nullptr, (c.commands >> client & 1) != 0);
    }
  }
}

// Texts of real SQL that look like commands but are not, to the client that reads them.
TEST(ClientCheck, OrdinarySqlIsNotFlagged) {
  for (const char* text : {
           "SELECT E'a\\\\b'",
           "SELECT 'a\\b'",
           "SELECT x::int, y::text[]",
           "SELECT $$ \\! touch M $$",
           "SELECT $q$ \\! touch M\n$q$",
           "SELECT $f$ a $$ b $f$",
           "SELECT 1 -- \\! in a comment",
           "SELECT 1 /* \\! /* nested */ \\! */",
           "SELECT \"a\\!b\"",
           "SELECT ':x', \":y\"",
           "SELECT a\n.5",
           "SELECT 1 -- x;\n.shell touch M",
           "SELECT 1 /* ; */\n.shell touch M",
           "SELECT '\n.shell touch M\n'",
           "  .shell touch M",
           "SELECT 'GO', [GO]",
           "GOTO done",
           "go_table",
           "SELECT 1 GO",
           "SELECT $1, a$b",
           "UPDATE t SET a = 1\r\nWHERE b = 2;\r\n",
           "INSERT INTO audit (note) VALUES ('100% done')",
       }) {
    SCOPED_TRACE(text);
    const ClientCheck check = Check(text);
    EXPECT_EQ(check.commands, 0u);
    EXPECT_EQ(check.open, 0u);
  }
}

// Where each client is left at the end of the text, and what the finding says.
TEST(ClientCheck, TextsThatEndInsideSomething) {
  const struct {
    const char* text;
    unsigned open;
    const char* what;  // for the first client that finds it
    std::size_t at;
  } cases[] = {
      {"SELECT 'abc", S | P | C, "a string", 7},
      {"SELECT 'a\nb", S | P | C, "a string", 7},
      {"SELECT \"abc", S | P | C, "a double-quoted name", 7},
      {"SELECT [abc", S | C, "a bracketed name", 7},
      {"SELECT `abc", S, "a backtick-quoted name", 7},
      {"SELECT $$abc", P, "a dollar-quoted body", 7},
      {"SELECT $q$abc$$", P, "a dollar-quoted body", 7},
      {"SELECT 1 /* abc", S | P | C, "a block comment", 9},
      {"SELECT 1 /* /* */", P | C, "a block comment", 9},
      {"SELECT (1", P, "a parenthesis", 7},
      {"SELECT (1))(", P, "a parenthesis", 11},
      {"SELECT E'\\''", S | C, "a string", 8},
      {"SELECT e'\\'", P, "a string", 7},
      {"SELECT 'it''s'", 0, nullptr, 0},
      {"SELECT 1 -- 'x", 0, nullptr, 0},
      {"SELECT [a]]b]", 0, nullptr, 0},
      {"SELECT `a``b`", 0, nullptr, 0},
      {"SELECT f(g(1), 2)", 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ClientCheck check = Check(c.text);
    EXPECT_EQ(check.open, c.open);
    if (!c.what) continue;
    unsigned first = 0;
    while (!(c.open >> first & 1)) ++first;
    EXPECT_STREQ(check.clients[first].open, c.what);
    EXPECT_EQ(check.clients[first].openAt, c.at);
  }
}

// A byte that matters is seen at any place in a long text: the check reads plain code in
// blocks, and reads the last block again.
TEST(ClientCheck, EveryByteThatMattersIsSeenWhereverItStands) {
  const struct {
    const char* piece;
    unsigned commands, open;
  } cases[] = {
      {"'", 0, S | P | C},  {"\"", 0, S | P | C}, {"`", 0, S},       {"[", 0, S | C},
      {" $$", 0, P},        {"(", 0, P},           {"\\", P, 0},     {":x", P, 0},
      {"$(x)", C, 0},       {"/*", 0, S | P | C},  {"--'", 0, 0},      {";\n.x", S, 0},
      {"\nGO", C, 0},       {"a)(", 0, P},
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before <= 40; ++before) {
      for (std::size_t after : {0, 1, 15, 16, 17}) {
        const std::string text = std::string(before, 'a') + c.piece + std::string(after, ' ');
        SCOPED_TRACE(testing::PrintToString(text));
        const ClientCheck check = Check(text);
        EXPECT_EQ(check.commands, c.commands);
        EXPECT_EQ(check.open, c.open);
      }
    }
    // A zero byte hides what follows it, wherever it stands.
    for (std::size_t before = 0; before <= 40; ++before) {
      const std::string text = std::string(before, 'a') + std::string(1, '\0') + c.piece;
      EXPECT_FALSE(Check(text).Any()) << before << " " << c.piece;
    }
  }
}

// The quick look calls plain only what the full reading finds nothing in and what holds no
// zero byte; and it does call the common text plain, wherever its quotes and parentheses
// stand against the blocks it reads.
TEST(ClientCheck, PlainTextsAtAGlance) {
  const auto plain = [](const std::string& text) { return IsPlainText(text.data(), text.size()); };
  const auto sound = [](const std::string& text) {
    return !Check(text).Any() && text.find('\0') == std::string::npos;
  };
  const std::string common = "SELECT a, f(b) FROM t WHERE c = 'it''s' AND d / 2 > -1";
  if (!plain(common)) GTEST_SKIP() << "no quick look on this processor";
  for (std::size_t before = 0; before <= 70; ++before) {
    for (const char* piece : {"'x'", "''", "'it''s'", "(1)", "f(g(1), 2)", "a - b", "a / b", "a]",
                              "'(' ", "' -- '", "'a\\b'", "x*y"}) {
      const std::string text = "SELECT " + std::string(before, 'a') + " " + piece + " FROM t";
      EXPECT_TRUE(plain(text)) << testing::PrintToString(text);
      EXPECT_TRUE(sound(text)) << testing::PrintToString(text);
    }
  }
  // Plain but for their end: no client finds a command in them, and some read them as
  // unfinished.
  const auto open = [](const std::string& text) {
    return LookAtText(text.data(), text.size()) == plain::Look::Open;
  };
  const auto unfinished = [](const std::string& text) {
    const ClientCheck check = Check(text);
    return check.commands == 0 && check.open != 0 && text.find('\0') == std::string::npos;
  };
  for (std::size_t before = 10; before <= 70; ++before) {  // the look takes 16 bytes or more
    for (const char* end : {"'x", "'", "'it''s", "f(1", "((1)", "'(' || f(", "'a\\"}) {
      const std::string text = "SELECT " + std::string(before, 'a') + " " + end;
      EXPECT_TRUE(open(text)) << testing::PrintToString(text);
      EXPECT_TRUE(unfinished(text)) << testing::PrintToString(text);
    }
  }
  // Random texts of the bytes that matter: never plain where the full reading finds
  // something, never open where it finds a command or nothing.
  const std::string often = "aeE'()-/*]";
  const std::string seldom = std::string("\n$.:\\\";G `[-/", 14) + std::string(1, '\0');
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % range;
  };
  std::size_t plainCount = 0;
  std::size_t openCount = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = 16 + next(140);
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint32_t pick = next(100);
      text += pick < 20 ? often[next(static_cast<std::uint32_t>(often.size()))]
              : pick < 22 ? seldom[next(static_cast<std::uint32_t>(seldom.size()))]
                          : 'k';
    }
    if (open(text)) {
      ++openCount;
      EXPECT_TRUE(unfinished(text)) << testing::PrintToString(text);
    }
    if (!plain(text)) continue;
    ++plainCount;
    EXPECT_TRUE(sound(text)) << testing::PrintToString(text);
  }
  EXPECT_GT(plainCount, 100u);
  EXPECT_GT(openCount, 100u);
}

TEST(ClientCheck, NamesAndWhereACommandBegins) {
  EXPECT_EQ(ClientNamed("sqlite3"), S);
  EXPECT_EQ(ClientNamed("psql"), P);
  EXPECT_EQ(ClientNamed("sqlcmd"), C);
  EXPECT_EQ(ClientNamed("PSQL"), 0u);
  EXPECT_EQ(ClientNamed(""), 0u);
  const ClientCheck check = Check("SELECT 1;\n.shell x\nSELECT 2 \\! y\n  :r z");
  EXPECT_EQ(check.clients[kSqlite3].commandAt, 10u);
  EXPECT_EQ(check.clients[kPsql].commandAt, 28u);
  EXPECT_EQ(check.clients[kSqlcmd].commandAt, 35u);
  EXPECT_TRUE(check.Refused(P));
  EXPECT_FALSE(Check("SELECT 1").Any());
  EXPECT_FALSE(Check("").Any());
  // The script holds a text up to its first zero byte, and so does the check.
  EXPECT_FALSE(CheckStatementText("SELECT 1\0'\n.shell x", 19).Any());
  EXPECT_EQ(CheckStatementText("SELECT '\0'", 10).open, S | P | C);
}

}  // namespace
}  // namespace stmtpick
