// A file written in place keeps its old content in a named copy on the disk until the run
// ends, so that nothing that ends the run loses it: a caught signal puts it back, and kill -9
// leaves the copy, which the next run names and waits on the user for. An append is cut
// back only while it holds nothing but the run's own bytes. Each run is stopped while it
// really waits: its plan file is a named pipe that the test has filled only half way.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/tool_test.h"

namespace {

namespace text = plantest::text;

// A plan whose script passes several of the tool's 256 KiB writes before the pipe runs dry.
std::string LargePlan() {
  std::string plan = plantest::Header(3101);
  for (int i = 0; i < 12000; ++i) {
    plan += plantest::Record("SELECT k" + std::to_string(i) + " FROM t WHERE c = '" +
                             std::string(200, 'k') + "'");
  }
  return plan;
}

// Old content larger than what the run writes before it waits: a copy that came back short
// would show.
const std::string kOld = [] {
  std::string old;
  for (int i = 0; old.size() < 3000000; ++i) old += "-- old line " + std::to_string(i) + "\n";
  return old;
}();

// Users of the test's own; no account needs to exist for them.
constexpr unsigned kAlice = 41301, kBob = 41302;

std::string Hex(unsigned long long value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%llx", value);
  return digits;
}

class KeptCopy : public plantest::ToolTest {
 protected:
  // A file that is written in place, and where its old content waits meanwhile.
  struct InPlace {
    std::string name;
    std::string file;  // as the tool is given it
    std::string kept;  // as the tool names it
    plantest::RunOptions options;
    bool needsRoot;
  };

  std::vector<InPlace> Cases() {
    std::vector<InPlace> cases;
    // Two names for one file: a rename would part them.
    cases.push_back({"a hard link", "linked.sql", ".linked.sql.stmtpick-kept", {}, false});
    if (!plantest::RunAsRoot()) return cases;
    plantest::RunOptions bob;
    bob.asUser = true;
    bob.user = {kBob, kBob, {}};
    // alice's file in a sticky folder, which bob may write but not rename over.
    InPlace sticky{"another user's file in a sticky folder", Path("sticky/shared.sql"),
                   Path("sticky/.shared.sql.stmtpick-kept"), bob, true};
    cases.push_back(sticky);
    // A folder bob may not write, holding a file he may: the copy goes to his state folder.
    InPlace readOnly{"a writable file in a read-only folder", Path("ro/out.sql"), "", bob, true};
    readOnly.options.stateHome = Path("bobstate");
    cases.push_back(readOnly);
    return cases;
  }

  // The file as the case needs it, with its old content.
  void Prepare(InPlace& c) {
    if (c.name == "a hard link") {
      Write("linked.sql", kOld);
      std::filesystem::create_hard_link(Path("linked.sql"), Path("other.sql"));
    } else if (c.file == Path("sticky/shared.sql")) {
      MakeFolder("sticky");
      ASSERT_EQ(chmod(Path("sticky").c_str(), 01777), 0);
      Write("sticky/shared.sql", kOld);
      ASSERT_EQ(chown(c.file.c_str(), kAlice, kAlice), 0);
      ASSERT_EQ(chmod(c.file.c_str(), 0666), 0);
    } else {
      MakeFolder("ro");
      MakeFolder("bobstate");
      ASSERT_EQ(chown(Path("bobstate").c_str(), kBob, kBob), 0);
      Write("ro/out.sql", kOld);
      ASSERT_EQ(chown(c.file.c_str(), kBob, kBob), 0);
      ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
      struct stat info = {};
      ASSERT_EQ(stat(c.file.c_str(), &info), 0);
      c.kept = Path("bobstate") + "/stmtpick/" + Hex(info.st_dev) + "-" + Hex(info.st_ino) +
               ".stmtpick-kept";
    }
  }

  void CleanUp() {
    std::error_code ignored;
    std::filesystem::permissions(Path("ro"), std::filesystem::perms::owner_all, ignored);
    for (const char* name : {"linked.sql", "other.sql", ".linked.sql.stmtpick-kept", "sticky",
                             "ro", "bobstate", "pipe"}) {
      std::filesystem::remove_all(Path(name), ignored);
    }
  }

  std::string ReadPath(const std::string& path) const {
    return plantest::ReadFile(path[0] == '/' ? path : Path(path));
  }
  bool Exists(const std::string& path) const {
    return std::filesystem::exists(path[0] == '/' ? path : Path(path));
  }

  // A run that writes the file in place, stopped by the signals given while it waits for the
  // rest of its plan; its status.
  int StoppedRun(const InPlace& c, const std::vector<int>& signals) {
    const std::string large = LargePlan();
    const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
    plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, large.substr(0, large.size() / 2));
    plantest::RunningTool tool = Start({pipe, "/e" + c.file}, c.options);
    writer.WaitUntilWritten();
    tool.WaitUntilBlocked();
    // The copy is on the disk while the file is being written.
    EXPECT_TRUE(Exists(c.kept)) << c.kept;
    EXPECT_NE(ReadPath(c.file).substr(0, 100), kOld.substr(0, 100));
    for (int signal : signals) tool.Stop(signal);
    const int status = tool.Wait().status;
    writer.Finish();
    std::filesystem::remove(Path("pipe"));
    return status;
  }
};

// kill -9 mid-run: the old content is in the named copy, whole; the next run changes
// nothing and says where it is; copied back as the README says, the file is as it was.
TEST_F(KeptCopy, KilledRunLeavesTheOldContentForTheNextRun) {
  if (plantest::kWindows) GTEST_SKIP() << "POSIX signals";
  Write("plans.qpf", plantest::kTwoStatements);
  for (InPlace c : Cases()) {
    SCOPED_TRACE(c.name);
    Prepare(c);
    EXPECT_EQ(StoppedRun(c, {plantest::kKill}), 128 + plantest::kKill);
    EXPECT_EQ(ReadPath(c.kept), kOld);
    const std::string damaged = ReadPath(c.file);
    EXPECT_NE(damaged, kOld);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"plans.qpf", "/e" + c.file},
          std::vector<std::string>{"plans.qpf", "/e" + c.file, "/a"},
          std::vector<std::string>{"plans.qpf", "/f" + c.file}}) {
      SCOPED_TRACE(testing::PrintToString(args));
      plantest::RunResult run = Run(args, c.options);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, text::KeptLeft(c.file, c.kept));
      EXPECT_EQ(ReadPath(c.file), damaged);
      EXPECT_EQ(ReadPath(c.kept), kOld);
    }
    // The README's way back: copy it over the file, then delete it.
    const std::string cd = "cd '" + dir_.str() + "' && ";
    ASSERT_EQ(std::system((cd + "cp '" + c.kept + "' '" + c.file + "' && rm '" + c.kept + "'").c_str()), 0);
    EXPECT_EQ(ReadPath(c.file), kOld);
    if (c.name == "a hard link") {
      EXPECT_EQ(Read("other.sql"), kOld);
    }
    plantest::RunResult run = Run({"plans.qpf", "/e" + c.file}, c.options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadPath(c.file), plantest::kTwoStatementsScript);
    EXPECT_FALSE(Exists(c.kept));
    CleanUp();
  }
}

// Signals the tool used to die of, and a second signal while the first one's undo runs: the
// old content is back, nothing is left beside it, and the status is the last signal's own.
TEST_F(KeptCopy, EverySignalPutsTheOldContentBack) {
  if (plantest::kWindows) GTEST_SKIP() << "POSIX signals";
  const std::vector<std::vector<int>> endings = {
      {plantest::kQuit},
      {plantest::kUser1},
      {plantest::kUser2},
      {plantest::kAlarm},
      {plantest::kInterrupt, plantest::kQuit},
      {plantest::kTerminate, plantest::kUser1},
  };
  for (const std::vector<int>& signals : endings) {
    for (InPlace c : Cases()) {
      SCOPED_TRACE(c.name + ", signals " + testing::PrintToString(signals));
      Prepare(c);
      const int status = StoppedRun(c, signals);
      // Whichever signal the tool takes first ends it; the other waits until it has.
      EXPECT_TRUE(status == 128 + signals.front() || status == 128 + signals.back()) << status;
      EXPECT_EQ(ReadPath(c.file), kOld);
      EXPECT_FALSE(Exists(c.kept));
      CleanUp();
    }
  }
}

// An append whose file another program wrote to meanwhile keeps that program's bytes, and
// says so; a file it made and another program replaced is not removed.
TEST_F(KeptCopy, AppendUndoesOnlyItsOwnBytes) {
  if (plantest::kWindows) GTEST_SKIP() << "POSIX signals";
  const std::string large = LargePlan();
  const std::string kSmall = "-- before\n", kLine = "-- another writer's line\n";
  struct Case {
    const char* name;
    bool oldFile;
    int signal;
    unsigned long long limit;  // a file-size limit: the run fails on its own
  };
  for (const Case& c : {Case{"a >> writer, then SIGINT", true, plantest::kInterrupt, 0},
                        Case{"a >> writer, then a failed write", true, 0, 2000000},
                        Case{"a new file replaced by another program's, then SIGTERM", false,
                             plantest::kTerminate, 0}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("all.sql"));
    std::filesystem::remove(Path("moved.sql"));
    if (c.oldFile) Write("all.sql", kSmall);
    const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
    plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, large.substr(0, large.size() / 2));
    plantest::RunOptions options;
    options.fileSizeLimit = c.limit;
    plantest::RunningTool tool = Start({pipe, "/eall.sql", "/a"}, options);
    writer.WaitUntilWritten();
    tool.WaitUntilBlocked();
    if (c.oldFile) {
      // A plain writer with no lock, as a shell's >> is.
      std::ofstream(Path("all.sql"), std::ios::binary | std::ios::app) << kLine;
    } else {
      std::filesystem::rename(Path("all.sql"), Path("moved.sql"));
      Write("all.sql", kLine);
    }
    if (c.signal) {
      tool.Stop(c.signal);
    } else {
      writer.Send(large.substr(large.size() / 2));
    }
    plantest::RunResult run = tool.Wait();
    writer.Finish();
    std::filesystem::remove(Path("pipe"));
    EXPECT_EQ(run.status, c.signal ? 128 + c.signal : 1);
    const std::string all = Read("all.sql");
    if (c.oldFile) {
      EXPECT_NE(run.err.find(text::Foreign("all.sql")), std::string::npos) << run.err;
      EXPECT_EQ(all.compare(0, kSmall.size(), kSmall), 0);
      // The line among the run's own bytes, which are left around it.
      EXPECT_NE(all.find(kLine), std::string::npos);
      EXPECT_GT(all.size(), kSmall.size() + kLine.size());
    } else {
      EXPECT_EQ(all, kLine);
      EXPECT_EQ(Read("moved.sql"), "");
    }
  }
}

// A full disk: where the copy does not fit, the run fails before the file is touched; where
// another program fills the disk while the run writes in place, the old content goes back
// all the same, since it goes over bytes the file already has.
TEST_F(KeptCopy, FullDiskLosesNothing) {
  if (!plantest::RunAsRoot()) GTEST_SKIP() << "mounting a file system needs root (and Linux)";
  MakeFolder("mnt");
  const std::string mount = Path("mnt");
  plantest::UnmountAtEnd unmount(mount);
  if (std::system(("mount -t tmpfs -o size=8m tmpfs '" + mount + "'").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const std::string out = mount + "/out.sql", link = mount + "/link.sql";
  const std::string old = kOld.substr(0, 2000000);
  const std::string large = LargePlan();
  Write("large.qpf", large);

  // No room for a second copy of 5 MB.
  plantest::WriteFile(out, std::string(5000000, 'o'));
  std::filesystem::create_hard_link(out, link);
  plantest::RunResult run = Run({"large.qpf", "/e" + out}, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(plantest::ReadFile(out), std::string(5000000, 'o'));
  EXPECT_FALSE(std::filesystem::exists(mount + "/.out.sql.stmtpick-kept"));

  // Room for the copy; the disk is filled while the run waits for the rest of its plan.
  plantest::WriteFile(out, old);
  const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
  plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, large.substr(0, large.size() / 2));
  plantest::RunningTool tool = Start({pipe, "/e" + out});
  writer.WaitUntilWritten();
  tool.WaitUntilBlocked();
  ASSERT_NE(std::system(("cat /dev/zero > '" + mount + "/filler' 2>/dev/null").c_str()), 0);
  writer.Send(large.substr(large.size() / 2));
  run = tool.Wait();
  writer.Finish();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, text::kCannotWriteScript);
  EXPECT_EQ(plantest::ReadFile(out), old);
  EXPECT_FALSE(std::filesystem::exists(mount + "/.out.sql.stmtpick-kept"));
}

// A crash in the middle of an in-place write: a file system that stops where it stands
// (XFS's shutdown, which keeps its journal and drops whatever data was not yet written) has
// the old content in the file or in its kept copy, and the next run names the copy.
TEST_F(KeptCopy, CrashDuringAnInPlaceWriteKeepsTheOldContent) {
  if (!plantest::RunAsRoot()) GTEST_SKIP() << "mounting a file system needs root (and Linux)";
  const std::string mount = Path("mnt");
  MakeFolder("mnt");
  plantest::CrashableXfs xfs(Path("xfs.img"), mount);
  if (!xfs.why().empty()) GTEST_SKIP() << xfs.why();

  const std::string out = mount + "/out.sql", kept = mount + "/.out.sql.stmtpick-kept";
  plantest::WriteFile(out, kOld);
  std::filesystem::create_hard_link(out, mount + "/link.sql");
  ASSERT_EQ(std::system(("sync -f '" + out + "'").c_str()), 0);
  const std::string large = LargePlan();
  const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
  plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, large.substr(0, large.size() / 2));
  plantest::RunningTool tool = Start({pipe, "/e" + out});
  writer.WaitUntilWritten();
  tool.WaitUntilBlocked();
  // The file system stops where it stands; the process goes down with the machine.
  tool.Stop(plantest::kKill);
  tool.Wait();
  writer.Finish();
  ASSERT_TRUE(xfs.Crash());

  const bool inFile = plantest::ReadFile(out) == kOld;
  const bool inCopy = std::filesystem::exists(kept) && plantest::ReadFile(kept) == kOld;
  EXPECT_TRUE(inFile || inCopy);
  if (inCopy) {
    Write("plans.qpf", plantest::kTwoStatements);
    plantest::RunResult run = Run({"plans.qpf", "/e" + out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, text::KeptLeft(out, kept));
  }
}

}  // namespace
