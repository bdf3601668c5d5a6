// OutputFile in this process: what the folder holds before and after Commit, what an
// unfinished run leaves, and appends that take turns.
#include "output/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/process.h"

namespace {

using stmtpick::OutputFile;

class OutputFileInProcess : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::vector<std::string> Names() const { return plantest::NamesIn(dir_.str()); }
  static void Put(OutputFile& file, const std::string& bytes) {
    ASSERT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
  }

  plantest::TempDir dir_;
  const stmtpick::platform::FileId noInput_;
};

TEST_F(OutputFileInProcess, ReplacedFileChangesOnlyAtCommit) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "dropped");
    plantest::WriteFile(Path("out"), "old");
    {
      OutputFile file;
      ASSERT_EQ(file.Open(Path("out"), false, false, noInput_), OutputFile::Outcome::Done);
      Put(file, "new bytes");
      EXPECT_EQ(plantest::ReadFile(Path("out")), "old");
      if (commit) {
        EXPECT_EQ(file.Commit(), OutputFile::Outcome::Done);
      }
    }
    EXPECT_EQ(plantest::ReadFile(Path("out")), commit ? "new bytes" : "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"out"});
  }
}

// A file system that gives no FileIdInfo (FAT32, exFAT, WinFsp on Windows): files are told
// apart by the volume serial and the 64-bit index, so the input is still refused as the
// output, and a file written once is written again.
TEST_F(OutputFileInProcess, IdentityWithoutFileIdInfo) {
  namespace platform = stmtpick::platform;
  struct Restore {
    ~Restore() { platform::UseFileIdInfo(true); }
  } restore;
  platform::UseFileIdInfo(false);
  plantest::WriteFile(Path("in"), "plan");
  plantest::WriteFile(Path("other"), "plan");
  platform::FileId input, again, other;
  ASSERT_EQ(platform::IdOfPath(Path("in"), &input), platform::PathState::Found);
  ASSERT_EQ(platform::IdOfPath(Path("in"), &again), platform::PathState::Found);
  ASSERT_EQ(platform::IdOfPath(Path("other"), &other), platform::PathState::Found);
  EXPECT_TRUE(input.known);
  EXPECT_TRUE(platform::SameFile(input, again));
  EXPECT_FALSE(platform::SameFile(input, other));

  std::string reason;
  EXPECT_EQ(OutputFile::Check(Path("in"), input, &reason), OutputFile::Outcome::IsInput);
  {
    OutputFile file;
    EXPECT_EQ(file.Open(Path("in"), false, false, input), OutputFile::Outcome::IsInput);
  }
  EXPECT_EQ(plantest::ReadFile(Path("in")), "plan");
  for (const char* bytes : {"first", "second"}) {
    OutputFile file;
    ASSERT_EQ(file.Open(Path("out"), false, false, input), OutputFile::Outcome::Done);
    Put(file, bytes);
    EXPECT_EQ(file.Commit(), OutputFile::Outcome::Done);
    EXPECT_EQ(plantest::ReadFile(Path("out")), bytes);
  }
}

TEST_F(OutputFileInProcess, UnfinishedAppendIsCutBackAndAFileItMadeGoes) {
  plantest::WriteFile(Path("old"), "old");
  for (const char* name : {"old", "new"}) {
    SCOPED_TRACE(name);
    OutputFile file;
    ASSERT_EQ(file.Open(Path(name), true, false, noInput_), OutputFile::Outcome::Done);
    Put(file, "appended");
    // An append is written in place as it goes.
    EXPECT_EQ(plantest::ReadFile(Path(name)), std::string(name) == "old" ? "oldappended" : "appended");
  }
  EXPECT_EQ(plantest::ReadFile(Path("old")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"old"});
}

// Another program shortened the file meanwhile (a log rotation): the cut-back never
// makes it longer.
TEST_F(OutputFileInProcess, CutBackNeverLengthensAFile) {
  plantest::WriteFile(Path("log"), "0123456789");
  {
    OutputFile file;
    ASSERT_EQ(file.Open(Path("log"), true, false, noInput_), OutputFile::Outcome::Done);
    Put(file, "more");
    std::filesystem::resize_file(Path("log"), 3);
  }
  EXPECT_EQ(plantest::ReadFile(Path("log")), "012");
}

// What Open refuses, with the system's reason, before anything is written: a folder, a name
// in a folder that does not exist, and the input under another name.
TEST_F(OutputFileInProcess, OpenRefusesWhatItCannotWrite) {
  plantest::WriteFile(Path("input"), "plan");
  std::filesystem::create_directory(plantest::FsPath(Path("folder")));
  stmtpick::platform::FileId input;
  ASSERT_EQ(stmtpick::platform::IdOfPath(Path("input"), &input),
            stmtpick::platform::PathState::Found);
  const struct {
    std::string path;
    bool append;
    OutputFile::Outcome outcome;
  } cases[] = {
      {Path("folder"), false, OutputFile::Outcome::Failed},
      {Path("folder"), true, OutputFile::Outcome::Failed},
      {Path("none") + "/out", false, OutputFile::Outcome::Failed},
      {Path("none") + "/out", true, OutputFile::Outcome::Failed},
      {Path("folder") + "/../input", false, OutputFile::Outcome::IsInput},
      {Path("input"), true, OutputFile::Outcome::IsInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.append ? " appended" : " replaced"));
    OutputFile file;
    EXPECT_EQ(file.Open(c.path, c.append, false, input), c.outcome);
    if (c.outcome == OutputFile::Outcome::Failed) {
      EXPECT_FALSE(file.reason().empty());
    }
  }
  EXPECT_EQ(plantest::ReadFile(Path("input")), "plan");
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "input"}));
}

// A device that takes no byte (/dev/full, a full disk): the failed write is reported, and
// Commit fails with the system's reason.
TEST_F(OutputFileInProcess, FailedWriteIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  OutputFile file;
  ASSERT_EQ(file.Open("/dev/full", false, false, noInput_), OutputFile::Outcome::Done);
  EXPECT_EQ(file.inPlaceReason(), "it is a device");
  const std::string bytes = "lost";
  EXPECT_LT(file.Write(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(file.Commit(), OutputFile::Outcome::Failed);
}

// Some file systems report a failed write only when the file is closed: the run then fails
// and undoes its writes, whatever the file was.
TEST_F(OutputFileInProcess, CloseThatReportsAFailureUndoesTheRun) {
  // A close that failed, as CloseWritten leaves it: the file still open.
  const OutputFile::Closer failingClose = [](stmtpick::FilePtr*) {
    errno = EIO;
    return false;
  };
  struct Case {
    const char* name;
    bool append;
    bool linked;  // a second link: written in place with its old content kept aside
  };
  for (const Case& c : {Case{"old", true, false}, Case{"new", true, false}, Case{"linked", false, true}}) {
    SCOPED_TRACE(c.name);
    const bool existed = std::string(c.name) != "new";
    if (existed) plantest::WriteFile(Path(c.name), "old");
    if (c.linked) std::filesystem::create_hard_link(Path(c.name), Path("other link"));
    {
      OutputFile file(failingClose);
      ASSERT_EQ(file.Open(Path(c.name), c.append, false, noInput_), OutputFile::Outcome::Done);
      if (c.linked) {
        EXPECT_FALSE(file.keptPath().empty());
      }
      Put(file, "new bytes");
      EXPECT_EQ(file.Commit(), OutputFile::Outcome::Failed);
      EXPECT_EQ(file.reason(), std::strerror(EIO));
    }
    EXPECT_EQ(std::filesystem::exists(Path(c.name)), existed);
    if (existed) {
      EXPECT_EQ(plantest::ReadFile(Path(c.name)), "old");
    }
    std::filesystem::remove(Path(c.name));
    std::filesystem::remove(Path("other link"));
  }
}

// A second append waits in Open until the first is done: its bytes follow the first's.
TEST_F(OutputFileInProcess, AppendsTakeTurns) {
  for (bool firstCommits : {true, false}) {
    SCOPED_TRACE(firstCommits ? "first committed" : "first dropped");
    plantest::WriteFile(Path("all"), "old;");
    auto first = std::make_unique<OutputFile>();
    ASSERT_EQ(first->Open(Path("all"), true, false, noInput_), OutputFile::Outcome::Done);
    Put(*first, "first;");
    std::future<std::string> second = std::async(std::launch::async, [&] {
      OutputFile file;
      if (file.Open(Path("all"), true, false, noInput_) != OutputFile::Outcome::Done) return std::string("open");
      const std::string bytes = "second;";
      if (file.Write(bytes.data(), bytes.size()) != bytes.size()) return std::string("write");
      return file.Commit() == OutputFile::Outcome::Done ? std::string("done") : std::string("commit");
    });
    // The second run cannot get past its Open while the first holds the file.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    Put(*first, "more;");
    if (firstCommits) {
      EXPECT_EQ(first->Commit(), OutputFile::Outcome::Done);
    }
    first.reset();
    EXPECT_EQ(second.get(), "done");
    EXPECT_EQ(plantest::ReadFile(Path("all")),
              firstCommits ? "old;first;more;second;" : "old;second;");
  }
}

}  // namespace
