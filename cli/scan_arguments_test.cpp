#include "cli/scan_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/facts.h"

namespace stmtpick {
namespace {

RunSettings Scan(std::vector<std::string> args) {
  std::vector<const char*> argv{"stmtpick"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ScanArguments(static_cast<int>(argv.size()), argv.data());
}

struct ScanCase {
  std::vector<std::string> args;
  std::string outputPath;
  bool repairMode;
  bool appendMode;
  char separator;
};

TEST(ScanArguments, LeftmostValueWinsAndFlagsStick) {
  const ScanCase cases[] = {
      {{"p.qpf"}, "", false, false, ';'},
      {{"p.qpf", "/eout.sql", "/ewrong.sql"}, "out.sql", false, false, ';'},
      {{"p.qpf", "/e", "/eout.sql"}, "", false, false, ';'},
      {{"p.qpf", "-eout.sql"}, "out.sql", false, false, ';'},
      {{"p.qpf", "/fnew.qpf", "/eout.sql"}, "new.qpf", true, false, ';'},
      {{"p.qpf", "/eout.sql", "/fnew.qpf"}, "out.sql", true, false, ';'},
      {{"p.qpf", "/eout.sql", "/f"}, "out.sql", true, false, ';'},
      {{"p.qpf", "/f"}, "", true, false, ';'},
      {{"p.qpf", "/s/", "/s#"}, "", false, false, '/'},
      {{"p.qpf", "/s"}, "", false, false, ';'},
      {{"p.qpf", "/s", "/s#"}, "", false, false, '#'},
      {{"p.qpf", "/sep"}, "", false, false, 'e'},
      {{"p.qpf", "/a"}, "", false, true, ';'},
      {{"p.qpf", "/a", "/anything", "/eout.sql"}, "out.sql", false, true, ';'},
      // Upper-case letters, bare markers and plain words are not options.
      {{"p.qpf", "/E", "out.sql", "/F", "/A", "/SX", "/", "-"}, "", false, false, ';'},
      {{"-a.qpf"}, "", false, true, ';'},
      {{"-eout.sql", "p.qpf"}, "out.sql", false, false, ';'},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunSettings settings = Scan(c.args);
    EXPECT_EQ(settings.inputPath, c.args[0]);
    EXPECT_EQ(settings.outputPath, c.outputPath);
    EXPECT_EQ(settings.repairMode, c.repairMode);
    EXPECT_EQ(settings.appendMode, c.appendMode);
    EXPECT_EQ(settings.separator, c.separator);
    EXPECT_FALSE(settings.debugMode);
  }
}

// With /m every plain word is a plan file, in order, the first argument too unless it is
// an option; a path that begins at a folder of the root is a word where paths begin so.
TEST(ScanArguments, ManyPlanFiles) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> planFiles;
    std::string outputPath;
  } cases[] = {
      {{"a.qpf", "b.qpf", "/m", "a.qpf", "/e*.sql"}, {"a.qpf", "b.qpf", "a.qpf"}, "*.sql"},
      {{"-m", "a.qpf", "-eall.sql", "b.qpf"}, {"a.qpf", "b.qpf"}, "all.sql"},
      {{"/m", "a.qpf"}, {"a.qpf"}, ""},
      {{"/m", "/eout.sql"}, {}, "out.sql"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunSettings settings = Scan(c.args);
    EXPECT_TRUE(settings.manyFiles);
    EXPECT_EQ(settings.planFiles, c.planFiles);
    EXPECT_EQ(settings.outputPath, c.outputPath);
  }
  EXPECT_FALSE(Scan({"a.qpf", "b.qpf"}).manyFiles);
  if (plantest::kWindows) return;
  // /tmp names a folder at the root: no separator "mp/...", and no /m from /mnt.
  const RunSettings paths = Scan({"/tmp/a.qpf", "/tmp/b.qpf", "/mnt/c.qpf", "/sbin/x", "/m"});
  EXPECT_EQ(paths.planFiles, (std::vector<std::string>{"/tmp/a.qpf", "/tmp/b.qpf", "/mnt/c.qpf", "/sbin/x"}));
  EXPECT_EQ(paths.separator, ';');
  EXPECT_TRUE(paths.separatorLine.empty());
  const RunSettings single = Scan({"a.qpf", "/tmp/b.qpf", "/e/tmp/out.sql", "//srv/c.qpf"});
  EXPECT_FALSE(single.manyFiles);
  EXPECT_EQ(single.outputPath, "/tmp/out.sql");
  EXPECT_TRUE(single.separatorLine.empty());
}

TEST(ScanArguments, PathsAreKeptWhole) {
  std::string longName(300, 'x');
  RunSettings settings = Scan({longName, "/e" + longName});
  EXPECT_EQ(settings.inputPath, longName);
  EXPECT_EQ(settings.outputPath, longName);
}

// POSIX takes the byte after s as it is. Windows arguments come from the wide command line
// as UTF-8, and the separator is the character after s in the ANSI code page, as before.
TEST(ScanArguments, SeparatorIsOneByte) {
  const struct {
    const char* argument;
    char posix;
    char codePage1252;
  } cases[] = {
      {"/s ", ' ', ' '},
      {"/s\xC2\xA7", '\xC2', '\xA7'},          // section sign
      {"/s\xE2\x82\xAC", '\xE2', '\x80'},      // euro sign
      {"/s\xC3\xA9tc", '\xC3', '\xE9'},         // e acute, then more
  };
  if (plantest::kWindows && plantest::AnsiCodePage() != 1252) {
    GTEST_SKIP() << "expected bytes are those of code page 1252";
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(Scan({"p.qpf", c.argument}).separator, plantest::kWindows ? c.codePage1252 : c.posix);
  }
  if (!plantest::kWindows) {
    EXPECT_EQ(Scan({"p.qpf", "/s\xE9"}).separator, '\xE9');
  }
}

TEST(ScanArguments, DebugOption) {
  EXPECT_TRUE(Scan({"p.qpf", "/d"}).debugMode);
  EXPECT_TRUE(Scan({"p.qpf", "-d"}).debugMode);
  EXPECT_FALSE(Scan({"p.qpf", "/D"}).debugMode);
}

TEST(ScanArguments, FirstArgumentWithSlashIsAnOptionOnlyOnWindows) {
  RunSettings settings = Scan({"/eout.sql", "p.qpf"});
  EXPECT_EQ(settings.inputPath, "/eout.sql");
  // On POSIX it is an absolute path: /srv/plans.qpf must not set the separator to r.
  EXPECT_EQ(settings.outputPath, plantest::kWindows ? "out.sql" : "");
  EXPECT_EQ(Scan({"/srv/plans.qpf"}).separator, plantest::kWindows ? 'r' : ';');
}

TEST(ScanArguments, HelpRequests) {
  for (const char* help : {"/?", "-?", "-h", "--help"}) EXPECT_TRUE(IsHelpRequest(help)) << help;
  for (const char* other : {"-H", "/h", "--HELP", "-help", "?", "p.qpf", ""}) {
    EXPECT_FALSE(IsHelpRequest(other)) << other;
  }
}

}  // namespace
}  // namespace stmtpick
