// Runs stopped from outside, runs that overlap, and a crash right after a run: every file is
// as it was before a stopped run, overlapping appends take turns, and a finished run is on
// the disk. Each run is stopped while it really waits: its plan file is a named pipe that
// the test has filled only half way.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/tool_test.h"

namespace {

using plantest::AsText;
namespace text = plantest::text;

// A plan whose script passes several of the tool's 256 KiB writes in each half.
struct Plan {
  std::string bytes;
  std::string script;
};

Plan MakePlan(const std::string& tag, int statements) {
  Plan plan{plantest::Header(3101), ""};
  for (int i = 1; i <= statements; ++i) {
    std::string statement = "SELECT " + tag + std::to_string(i) + " FROM t WHERE c = '" +
                            std::string(200, static_cast<char>('a' + i % 26)) + "'";
    plan.bytes += plantest::Record(statement, 3);
    plan.script += "// Statement " + std::to_string(i) + "\n" + statement + "\n;\n";
  }
  plan.script = AsText(plan.script);
  return plan;
}

// The half the pipe gets first ends inside a record, so the run cannot finish on it.
std::string FirstHalf(const Plan& plan) { return plan.bytes.substr(0, plan.bytes.size() / 2 + 5); }
std::string SecondHalf(const Plan& plan) { return plan.bytes.substr(plan.bytes.size() / 2 + 5); }

struct OutputMode {
  std::vector<std::string> options;  // the output option's letter first
  bool oldFile;
};

const OutputMode kModes[] = {
    {{"/e"}, true},  {{"/e"}, false}, {{"/e", "/a"}, true},
    {{"/e", "/a"}, false}, {{"/f"}, true},  {{"/f"}, false},
};

std::vector<std::string> Arguments(const std::string& input, const OutputMode& mode,
                                   const std::string& output) {
  std::vector<std::string> args{input, mode.options[0] + output};
  args.insert(args.end(), mode.options.begin() + 1, mode.options.end());
  return args;
}

const std::string kOld = "-- the script that was there before\n";

// Compares megabytes without printing them: where they part, and the sizes.
testing::AssertionResult Same(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                     << " were expected, first different at byte " << at;
}

class StoppedRun : public plantest::ToolTest {
 protected:
  // The folder holds what it held before the run: the old file as it was, or nothing.
  void ExpectAsBefore(bool oldFile) {
    if (oldFile) {
      EXPECT_EQ(Read("out"), kOld);
      EXPECT_EQ(Names(), std::vector<std::string>{"out"});
    } else {
      EXPECT_EQ(Names(), std::vector<std::string>{});
    }
  }
};

// SIGINT, SIGTERM, SIGHUP and SIGPIPE while the run waits for the rest of its plan: no
// temporary file, an append cut back, an old file whole, and the status of the signal.
TEST_F(StoppedRun, SignalsLeaveEveryFileAsItWas) {
  if (plantest::kWindows) GTEST_SKIP() << "POSIX signals";
  const Plan plan = MakePlan("s", 12000);
  for (int signal : {plantest::kInterrupt, plantest::kTerminate, plantest::kHangUp, plantest::kBrokenPipe}) {
    for (const OutputMode& mode : kModes) {
      std::vector<std::string> args = Arguments("pipe", mode, "out");
      SCOPED_TRACE("signal " + std::to_string(signal) + " " + testing::PrintToString(args) +
                   (mode.oldFile ? " over an old file" : " to a new file"));
      std::filesystem::remove(Path("out"));
      if (mode.oldFile) Write("out", kOld);
      const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
      ASSERT_FALSE(pipe.empty());
      plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, FirstHalf(plan));
      plantest::RunningTool tool = Start(args);
      writer.WaitUntilWritten();
      tool.WaitUntilBlocked();
      // An append has really written part of its script by now.
      if (mode.options.size() > 1) {
        EXPECT_GT(std::filesystem::file_size(Path("out")), (mode.oldFile ? kOld.size() : 0) + 262144);
      }
      tool.Stop(signal);
      EXPECT_EQ(tool.Wait().status, 128 + signal);
      writer.Finish();
      std::filesystem::remove(Path("pipe"));
      ExpectAsBefore(mode.oldFile);
    }
  }
}

// What /d has gathered reaches standard error before a stopped run ends: every record read
// up to the stop has its line.
TEST_F(StoppedRun, StoppedRunShowsItsDebugLines) {
  if (plantest::kWindows) GTEST_SKIP() << "POSIX signals";
  const Plan plan = MakePlan("d", 3000);
  const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
  plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, FirstHalf(plan));
  plantest::RunningTool tool = Start({pipe, "/eout", "/d"});
  writer.WaitUntilWritten();
  tool.WaitUntilBlocked();
  tool.Stop(plantest::kInterrupt);
  const plantest::RunResult run = tool.Wait();
  writer.Finish();
  EXPECT_EQ(run.status, 128 + plantest::kInterrupt);
  EXPECT_EQ(run.err.rfind("debug: header magic 53 50 59 00, formatVersion 3101", 0), 0u) << run.err.substr(0, 200);
  // Every record of the blocks read so far (the first 256 KiB at least) has its whole line.
  std::size_t lines = 0;
  for (std::size_t at = run.err.find("debug: record at offset"); at != std::string::npos;
       at = run.err.find("debug: record at offset", at + 1)) {
    ++lines;
  }
  EXPECT_GT(lines, 1000u);
  EXPECT_EQ(run.err.back(), '\n');
  EXPECT_FALSE(Has("out"));
}

// Under Wine the process is ended outright (TerminateProcess): a replacement never stays.
TEST_F(StoppedRun, EndedProcessLeavesNoTemporaryFile) {
  const Plan plan = MakePlan("w", 12000);
  for (const OutputMode& mode : {kModes[0], kModes[1], kModes[4], kModes[5]}) {
    std::vector<std::string> args = Arguments("", mode, "out");
    SCOPED_TRACE(testing::PrintToString(args) + (mode.oldFile ? " over an old file" : " new"));
    std::filesystem::remove(Path("out"));
    if (mode.oldFile) Write("out", kOld);
    const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
    if (pipe.empty()) GTEST_SKIP() << "no named pipes here";
    args[0] = pipe;
    plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, FirstHalf(plan));
    plantest::RunningTool tool = Start(args);
    writer.WaitUntilWritten();
    if (!plantest::kWindows) tool.WaitUntilBlocked();
    tool.Stop(plantest::kKill);
    tool.Wait();
    writer.Finish();
    std::error_code ignored;
    std::filesystem::remove(Path("pipe"), ignored);
    ExpectAsBefore(mode.oldFile);
  }
}

// A run that writes a hard-linked file in place, ended outright (kill -9; TerminateProcess
// on Windows): the old content is whole in the kept copy beside it, and the next run names
// the copy and changes nothing.
TEST_F(StoppedRun, EndedInPlaceRunLeavesItsKeptCopy) {
  const Plan plan = MakePlan("k", 12000);
  Write("linked.sql", kOld);
  std::error_code error;
  std::filesystem::create_hard_link(plantest::FsPath(Path("linked.sql")),
                                    plantest::FsPath(Path("other.sql")), error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
  if (pipe.empty()) GTEST_SKIP() << "no named pipes here";
  plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, FirstHalf(plan));
  plantest::RunningTool tool = Start({pipe, "/elinked.sql"});
  writer.WaitUntilWritten();
  if (!plantest::kWindows) tool.WaitUntilBlocked();
  tool.Stop(plantest::kKill);
  tool.Wait();
  writer.Finish();
  std::filesystem::remove(plantest::FsPath(Path("pipe")), error);
  const std::string kept = ".linked.sql.stmtpick-kept";
  ASSERT_TRUE(Has(kept));
  EXPECT_EQ(Read(kept), kOld);
  const std::string damaged = Read("linked.sql");
  Write("plans.qpf", plantest::kTwoStatements);
  const plantest::RunResult run = Run({"plans.qpf", "/elinked.sql"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, AsText(text::KeptLeft("linked.sql", kept)));
  EXPECT_EQ(Read("linked.sql"), damaged);
  EXPECT_EQ(Read(kept), kOld);
}

// Another program holding a lock on the export file: the run says once that it waits, then
// goes on when the lock comes.
TEST_F(StoppedRun, HeldLockIsSaidThenWaitedFor) {
  if (plantest::kWindows || std::system("command -v flock >/dev/null") != 0) {
    GTEST_SKIP() << "needs flock(1) (util-linux)";
  }
  Write("plans.qpf", plantest::kTwoStatements);
  Write("all.sql", kOld);
  // The lock is held for two seconds from a shell in the background.
  ASSERT_EQ(std::system(("cd '" + dir_.str() + "' && { flock all.sql sleep 2 & } && sleep 0.3").c_str()), 0);
  const plantest::RunResult run = Run({"plans.qpf", "/eall.sql", "/a"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, text::Waiting("all.sql") + AsText(text::Done(2)));
  EXPECT_EQ(Read("all.sql"), kOld + plantest::kTwoStatementsScript);
}

// A file-size limit with SIGXFSZ at its default action is a failed write, not a death.
TEST_F(StoppedRun, FileSizeLimitIsAFailedWrite) {
  if (plantest::kWindows) GTEST_SKIP() << "file-size limits are POSIX only";
  Write("plans.qpf", MakePlan("x", 3000).bytes);
  for (const OutputMode& mode : kModes) {
    std::vector<std::string> args = Arguments("plans.qpf", mode, "out");
    SCOPED_TRACE(testing::PrintToString(args) + (mode.oldFile ? " over an old file" : " new"));
    std::filesystem::remove(Path("out"));
    if (mode.oldFile) Write("out", kOld);
    plantest::RunOptions options;
    options.fileSizeLimit = 100000;
    plantest::RunResult run = Run(args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, mode.options[0] == "/f" ? text::kCannotWriteOutput : text::kCannotWriteScript);
    EXPECT_EQ(Names(), (mode.oldFile ? std::vector<std::string>{"out", "plans.qpf"}
                                     : std::vector<std::string>{"plans.qpf"}));
    if (mode.oldFile) {
      EXPECT_EQ(Read("out"), kOld);
    }
  }
}

// Standard error a pipe that nobody reads: /d's lines end the run as SIGPIPE would end any
// program, with the append undone; without /d the output is in place before the summary,
// which then cannot change the status.
TEST_F(StoppedRun, ClosedStandardError) {
  if (plantest::kWindows) GTEST_SKIP() << "POSIX pipes";
  const Plan plan = MakePlan("e", 3000);
  Write("plans.qpf", plan.bytes);
  for (bool early : {false, true}) {
    for (const OutputMode& mode : {kModes[2], kModes[0], kModes[4]}) {
      std::vector<std::string> args = Arguments("plans.qpf", mode, "out");
      SCOPED_TRACE(testing::PrintToString(args) + (early ? ", reader gone after 200 bytes" : ""));
      // Standard error: a pipe whose reader takes 200 bytes and goes, or none at all.
      auto runClosed = [&](const std::vector<std::string>& args) {
        plantest::RunOptions options;
        options.stderrNoReader = !early;
        if (!early) return Run(args, options).status;
        options.stderrPath = plantest::PipePath(dir_.str(), "err");
        plantest::FifoPeer reader = plantest::FifoPeer::Reader(options.stderrPath, 200);
        int status = Run(args, options).status;
        reader.Finish();
        std::filesystem::remove(Path("err"));
        return status;
      };
      Write("out", kOld);
      EXPECT_EQ(runClosed(args), 0);
      const bool repair = mode.options[0] == "/f";
      const std::string expected = repair                   ? text::kStandardHeader + plan.bytes
                                   : mode.options.size() > 1 ? kOld + plan.script
                                                             : plan.script;
      EXPECT_TRUE(Same(Read("out"), expected));

      // The repair's one /d line comes once the output is in place.
      Write("out", kOld);
      args.push_back("/d");
      EXPECT_EQ(runClosed(args), repair ? 0 : 128 + plantest::kBrokenPipe);
      EXPECT_TRUE(Same(Read("out"), repair ? expected : kOld));
      EXPECT_EQ(Names(), (std::vector<std::string>{"out", "plans.qpf"}));
    }
  }
}

// The scripts of runs that appended to one file, each whole: true when rest is made of them
// in some order.
bool WholeScriptsInSomeOrder(std::string rest, std::vector<std::string> scripts) {
  while (!scripts.empty()) {
    auto next = std::find_if(scripts.begin(), scripts.end(), [&](const std::string& script) {
      return rest.compare(0, script.size(), script) == 0;
    });
    if (next == scripts.end()) return false;
    rest.erase(0, next->size());
    scripts.erase(next);
  }
  return rest.empty();
}

// Four runs appending to one file at once take turns: every script arrives whole.
TEST_F(StoppedRun, OverlappingAppendsTakeTurns) {
  if (plantest::kWindows) GTEST_SKIP() << "watching a running tool needs /proc";
  std::vector<Plan> plans;
  for (const char* tag : {"p", "q", "r", "s"}) plans.push_back(MakePlan(tag, 3000));
  std::vector<std::string> scripts;
  for (const Plan& plan : plans) scripts.push_back(plan.script);
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "to an existing file" : "to a new file");
    std::filesystem::remove(Path("all.sql"));
    if (exists) Write("all.sql", kOld);
    std::vector<plantest::FifoPeer> writers;
    std::vector<plantest::RunningTool> tools;
    for (std::size_t i = 0; i < plans.size(); ++i) {
      const std::string pipe = plantest::PipePath(dir_.str(), "pipe" + std::to_string(i));
      writers.push_back(plantest::FifoPeer::HeldWriter(pipe, FirstHalf(plans[i])));
      tools.push_back(Start({pipe, "/eall.sql", "/a"}));
    }
    // All four are under way: one waits for its plan, the others for their turn (their
    // pipes stay full meanwhile). A run may sleep in its first read before it asks for the
    // lock: the test goes on once three wait for the lock itself.
    for (plantest::RunningTool& tool : tools) tool.WaitUntilBlocked();
    for (int tries = 0; tries < 60000; ++tries) {
      int locked = 0;
      for (plantest::RunningTool& tool : tools) locked += tool.WaitsForALock() ? 1 : 0;
      if (locked >= 3) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::size_t i = 0; i < plans.size(); ++i) writers[i].Send(SecondHalf(plans[i]));
    // The three that waited past a second said so once, then went on.
    int waited = 0;
    for (plantest::RunningTool& tool : tools) {
      plantest::RunResult run = tool.Wait();
      EXPECT_EQ(run.status, 0);
      const std::string waiting = text::Waiting("all.sql");
      if (run.err.compare(0, waiting.size(), waiting) == 0) {
        ++waited;
        run.err.erase(0, waiting.size());
      }
      EXPECT_EQ(run.err, AsText(text::Done(3000)));
    }
    EXPECT_EQ(waited, 3);
    const std::string all = Read("all.sql");
    const std::string old = exists ? kOld : "";
    ASSERT_EQ(all.compare(0, old.size(), old), 0);
    EXPECT_TRUE(WholeScriptsInSomeOrder(all.substr(old.size()), scripts)) << all.size() << " bytes";
    for (std::size_t i = 0; i < plans.size(); ++i) {
      writers[i].Finish();
      std::filesystem::remove(Path("pipe" + std::to_string(i)));
    }
  }
}

// Another program appending lines while a run appends its script: every line arrives whole,
// written over by nothing (on Windows the run's handle may only add at the end).
TEST_F(StoppedRun, AnotherProgramsAppendsStayWhole) {
  if (plantest::UnderWine()) {
    GTEST_SKIP() << "Wine's appends from two processes overwrite each other, the tool's or not";
  }
  const Plan plan = MakePlan("a", 12000);
  Write("all.sql", kOld);
  const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
  if (pipe.empty()) GTEST_SKIP() << "no named pipes here";
  plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, FirstHalf(plan));
  plantest::RunningTool tool = Start({pipe, "/eall.sql", "/a"});
  writer.WaitUntilWritten();
  if (!plantest::kWindows) tool.WaitUntilBlocked();
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) lines.push_back("-- line " + std::to_string(i) + " of another program\n");
  std::thread other([&] {
    for (const std::string& line : lines) plantest::AppendAsAnotherProgram(Path("all.sql"), line);
  });
  writer.Send(SecondHalf(plan));
  other.join();
  const plantest::RunResult run = tool.Wait();
  writer.Finish();
  EXPECT_EQ(run.status, 0) << run.err;
  std::string all = Read("all.sql");
  ASSERT_EQ(all.compare(0, kOld.size(), kOld), 0);
  std::size_t kept = 0;
  for (const std::string& line : lines) {
    const std::size_t at = all.find(line);
    if (at == std::string::npos) continue;
    ++kept;
    all.erase(at, line.size());
  }
  EXPECT_EQ(kept, lines.size());
  // Without the lines, the run's script is whole after the old content.
  EXPECT_TRUE(Same(all, kOld + plan.script));
}

// A symbolic link to a file that does not exist yet: an append makes that file (the link
// stays a link), and a stopped append removes it again, not the link.
TEST_F(StoppedRun, AppendThroughALinkToNothing) {
  std::error_code error;
  std::filesystem::create_symlink("made.sql", plantest::FsPath(Path("link.sql")), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  EXPECT_EQ(Run({"good.qpf", "/elink.sql", "/a"}).status, 1);  // no plan file: nothing made
  Write("good.qpf", plantest::kTwoStatements);
  EXPECT_EQ(Run({"good.qpf", "/elink.sql", "/a"}).status, 0);
  EXPECT_EQ(Read("made.sql"), plantest::kTwoStatementsScript);
  EXPECT_TRUE(std::filesystem::is_symlink(plantest::FsPath(Path("link.sql"))));
  if (plantest::kWindows) return;

  std::filesystem::remove(Path("made.sql"));
  const Plan plan = MakePlan("l", 3000);
  const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
  plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, FirstHalf(plan));
  plantest::RunningTool tool = Start({pipe, "/elink.sql", "/a"});
  writer.WaitUntilWritten();
  tool.WaitUntilBlocked();
  EXPECT_TRUE(Has("made.sql"));
  tool.Stop(plantest::kInterrupt);
  EXPECT_EQ(tool.Wait().status, 128 + plantest::kInterrupt);
  writer.Finish();
  EXPECT_FALSE(Has("made.sql"));
  EXPECT_TRUE(std::filesystem::is_symlink(plantest::FsPath(Path("link.sql"))));
}

// A run that fails while another appends cuts back its own bytes only.
TEST_F(StoppedRun, FailedAppendKeepsAnotherRunsBlocks) {
  if (plantest::kWindows) GTEST_SKIP() << "watching a running tool needs /proc";
  const Plan failing = MakePlan("f", 3000);
  Write("good.qpf", plantest::kTwoStatements);
  Write("all.sql", kOld);
  const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
  plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, FirstHalf(failing));
  // It fails past 600,000 bytes, after it wrote part of its script.
  plantest::RunOptions limited;
  limited.fileSizeLimit = 600000;
  plantest::RunningTool bad = Start({pipe, "/eall.sql", "/a"}, limited);
  writer.WaitUntilWritten();
  bad.WaitUntilBlocked();
  plantest::RunningTool good = Start({"good.qpf", "/eall.sql", "/a"});
  good.WaitUntilBlocked();
  writer.Send(SecondHalf(failing));
  EXPECT_EQ(bad.Wait().status, 1);
  EXPECT_EQ(good.Wait().status, 0);
  EXPECT_EQ(Read("all.sql"), kOld + plantest::kTwoStatementsScript);
}

// A crash right after a run: a file system that stops where it stands (XFS's shutdown,
// which keeps its journal and drops whatever data was not yet written) still has the new
// file in full.
TEST_F(StoppedRun, FinishedRunSurvivesACrash) {
  if (!plantest::RunAsRoot()) GTEST_SKIP() << "mounting a file system needs root (and Linux)";
  const std::string mount = Path("mnt");
  MakeFolder("mnt");
  plantest::CrashableXfs xfs(Path("xfs.img"), mount);
  if (!xfs.why().empty()) GTEST_SKIP() << xfs.why();

  const Plan plan = MakePlan("c", 3000);
  Write("plans.qpf", plan.bytes);
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"plans.qpf", "/e" + mount + "/replaced.sql"}, plan.script},
      {{"plans.qpf", "/e" + mount + "/appended.sql", "/a"}, kOld + plan.script},
      {{"plans.qpf", "/f" + mount + "/repaired.qpf"}, text::kStandardHeader + plan.bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const std::string output = c.args[1].substr(2);
    plantest::WriteFile(output, kOld);
    ASSERT_EQ(std::system(("sync -f '" + output + "'").c_str()), 0);
    ASSERT_EQ(Run(c.args).status, 0);
    ASSERT_TRUE(xfs.Crash());
    EXPECT_TRUE(Same(plantest::ReadFile(output), c.expected));
  }
}

}  // namespace
