// A file the run replaces stays the file it was (owner, group, mode, ACL and attributes), and
// every way of writing it is protected: where a rename cannot keep the file as it was, it is
// written in place with its old content kept aside, and a failed or stopped run puts that
// back. The runs under other user ids need root; the tests say why they skip otherwise.
#include <sys/stat.h>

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

const std::string kOld = "-- alice's report\n";
const std::string& kTwo = plantest::kTwoStatements;
const std::string& kScript = plantest::kTwoStatementsScript;

// Users and a group of the test's own; no account needs to exist for them.
constexpr unsigned kAlice = 41201, kBob = 41202, kTeam = 41242;
plantest::RunOptions::User Alice() { return {kAlice, kAlice, {kTeam}}; }
plantest::RunOptions::User Bob() { return {kBob, kBob, {kTeam}}; }

struct Owner {
  unsigned uid, gid, mode;
  bool operator==(const Owner& other) const {
    return uid == other.uid && gid == other.gid && mode == other.mode;
  }
};
void PrintTo(const Owner& owner, std::ostream* out) {
  *out << owner.uid << ":" << owner.gid << " " << std::oct << owner.mode << std::dec;
}

Owner OwnerOf(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return {static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_gid),
          static_cast<unsigned>(info.st_mode & 07777)};
}

void SetOwner(const std::string& path, unsigned uid, unsigned gid, unsigned mode) {
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// A plan whose script is far larger than the smallest file-size limit below.
std::string LargePlan() {
  std::string plan = plantest::Header(3101);
  for (int i = 0; i < 3000; ++i) plan += plantest::Record("SELECT something FROM somewhere");
  return plan;
}

// The output modes that replace a file, and what a good run makes of kTwo.
struct Replacing {
  std::string option;
  std::string expected;
};
const Replacing kReplacing[] = {{"/e", kScript}, {"/f", text::kStandardHeader + kTwo}};

class ReplacedFile : public plantest::ToolTest {
 protected:
  void SetUp() override {
    if (!plantest::RunAsRoot()) GTEST_SKIP() << "runs under other user ids need root";
    Write("plans.qpf", kTwo);
    Write("large.qpf", LargePlan());
  }
  plantest::RunResult RunAs(const plantest::RunOptions::User& user,
                            const std::vector<std::string>& args, unsigned long long limit = 0,
                            const std::string& tmpdir = "") {
    plantest::RunOptions options;
    options.asUser = true;
    options.user = user;
    options.fileSizeLimit = limit;
    options.tmpdir = tmpdir;
    options.stateHome = tmpdir;
    return Run(args, options);
  }
};

// bob replaces alice's file in a folder of their team: it stays alice's, with its group and
// mode, so alice can still write it; a failed run changes nothing.
TEST_F(ReplacedFile, AnotherUsersFileKeepsOwnerGroupAndMode) {
  MakeFolder("shared");
  SetOwner(Path("shared"), 0, kTeam, 0775);
  const std::string report = Path("shared/report.sql");
  const Owner alices{kAlice, kTeam, 0664};
  for (const Replacing& mode : kReplacing) {
    SCOPED_TRACE(mode.option);
    Write("shared/report.sql", kOld);
    SetOwner(report, kAlice, kTeam, 0664);
    EXPECT_EQ(RunAs(Bob(), {"large.qpf", mode.option + report}, 4096).status, 1);
    EXPECT_EQ(Read("shared/report.sql"), kOld);
    EXPECT_EQ(OwnerOf(report), alices);

    plantest::RunResult run = RunAs(Bob(), {"plans.qpf", mode.option + report, "/d"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("debug: writing " + report +
                           " in place: its owner or group cannot be given; its old content is "
                           "kept in " + Path("shared/.report.sql.stmtpick-kept") +
                           " until the run ends\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Read("shared/report.sql"), mode.expected);
    EXPECT_EQ(OwnerOf(report), alices);
    EXPECT_EQ(RunAs(Alice(), {"plans.qpf", mode.option + report}).status, 0);
    EXPECT_EQ(Names("shared"), std::vector<std::string>{"report.sql"});
  }
}

// A sticky folder (/tmp) refuses bob's rename over alice's file; writing it is allowed.
TEST_F(ReplacedFile, StickyFolderIsWrittenInPlace) {
  MakeFolder("sticky");
  SetOwner(Path("sticky"), 0, 0, 01777);
  const std::string shared = Path("sticky/shared.sql");
  Write("sticky/shared.sql", kOld);
  SetOwner(shared, kAlice, kAlice, 0666);
  EXPECT_EQ(RunAs(Bob(), {"large.qpf", "/e" + shared}, 4096).status, 1);
  EXPECT_EQ(Read("sticky/shared.sql"), kOld);
  EXPECT_EQ(RunAs(Bob(), {"plans.qpf", "/e" + shared}).status, 0);
  EXPECT_EQ(Read("sticky/shared.sql"), kScript);
  EXPECT_EQ(OwnerOf(shared), (Owner{kAlice, kAlice, 0666}));
  EXPECT_EQ(Names("sticky"), std::vector<std::string>{"shared.sql"});
}

// A folder bob may not write, holding a file he may: the old content waits in bob's own state
// folder and comes back after a failed run and after a stopped one; nothing is left anywhere.
TEST_F(ReplacedFile, ReadOnlyFolderKeepsTheOldContentAside) {
  MakeFolder("ro");
  MakeFolder("tmp");
  SetOwner(Path("tmp"), kBob, kBob, 0700);
  Write("ro/out.sql", kOld);
  SetOwner(Path("ro/out.sql"), kBob, kBob, 0644);
  SetOwner(Path("ro"), 0, 0, 0555);
  const std::string out = Path("ro/out.sql");
  for (const Replacing& mode : kReplacing) {
    SCOPED_TRACE(mode.option);
    EXPECT_EQ(RunAs(Bob(), {"large.qpf", mode.option + out}, 4096, Path("tmp")).status, 1);
    EXPECT_EQ(Read("ro/out.sql"), kOld);

    // Stopped while it waits for the rest of its plan.
    const std::string pipe = plantest::PipePath(dir_.str(), "pipe");
    ASSERT_FALSE(pipe.empty());
    const std::string large = LargePlan();
    plantest::FifoPeer writer = plantest::FifoPeer::HeldWriter(pipe, large.substr(0, large.size() / 2));
    plantest::RunOptions options;
    options.workDir = dir_.str();
    options.asUser = true;
    options.user = Bob();
    options.tmpdir = Path("tmp");
    options.stateHome = Path("tmp");
    plantest::RunningTool tool = Start({pipe, mode.option + out}, options);
    writer.WaitUntilWritten();
    tool.WaitUntilBlocked();
    tool.Stop(plantest::kTerminate);
    EXPECT_EQ(tool.Wait().status, 128 + plantest::kTerminate);
    writer.Finish();
    std::filesystem::remove(pipe);
    EXPECT_EQ(Read("ro/out.sql"), kOld);

    EXPECT_EQ(RunAs(Bob(), {"plans.qpf", mode.option + out}, 0, Path("tmp")).status, 0);
    EXPECT_EQ(Read("ro/out.sql"), mode.expected);
    Write("ro/out.sql", kOld);
    EXPECT_EQ(Names("ro"), std::vector<std::string>{"out.sql"});
    EXPECT_EQ(Names("tmp/stmtpick"), std::vector<std::string>{});
  }
}

// A file with an ACL for alice and a user attribute keeps both, replaced or not.
TEST_F(ReplacedFile, AclAndAttributesAreKept) {
  if (std::system("command -v setfacl >/dev/null && command -v setfattr >/dev/null") != 0) {
    GTEST_SKIP() << "needs setfacl and setfattr (Debian's acl and attr)";
  }
  const std::string out = Path("out.sql");
  const std::string show = "getfacl -n --absolute-names '" + out + "' > '" + Path("acl.txt") +
                           "'; getfattr -d --absolute-names '" + out + "' >> '" + Path("acl.txt") + "'";
  for (const Replacing& mode : kReplacing) {
    SCOPED_TRACE(mode.option);
    std::filesystem::remove(out);
    Write("out.sql", kOld);
    chmod(out.c_str(), 0640);
    const std::string set = "setfacl -m u:" + std::to_string(kAlice) + ":rw '" + out +
                            "' && setfattr -n user.origin -v keep-me '" + out + "'";
    if (std::system(set.c_str()) != 0) GTEST_SKIP() << "this file system takes no ACL or attribute";
    ASSERT_EQ(std::system(show.c_str()), 0);
    const std::string before = Read("acl.txt");
    EXPECT_NE(before.find("user." + std::string("origin=\"keep-me\"")), std::string::npos) << before;

    plantest::RunOptions limited;
    limited.fileSizeLimit = 4096;
    EXPECT_EQ(Run({"large.qpf", mode.option + "out.sql"}, limited).status, 1);
    EXPECT_EQ(Read("out.sql"), kOld);
    EXPECT_EQ(Run({"plans.qpf", mode.option + "out.sql"}).status, 0);
    EXPECT_EQ(Read("out.sql"), mode.expected);
    ASSERT_EQ(std::system(show.c_str()), 0);
    EXPECT_EQ(Read("acl.txt"), before);
    std::filesystem::remove(Path("acl.txt"));
  }
}

// Files that used to be written in place with no protection: a failed run leaves them whole.
TEST_F(ReplacedFile, FailedRunKeepsFilesThatAreWrittenInPlace) {
  // Two names for one file.
  Write("linked.sql", kOld);
  std::filesystem::create_hard_link(Path("linked.sql"), Path("other.sql"));
  // A folder path of 4,085 bytes: the file's path fits, a temporary name beside it would not.
  std::string deep = dir_.str();
  while (deep.size() < 4085 - 200) {
    deep += "/" + std::string(200, 'd');
    std::filesystem::create_directory(deep);
  }
  deep += "/" + std::string(4085 - deep.size() - 1, 'e');
  ASSERT_EQ(deep.size(), 4085u);
  std::filesystem::create_directory(deep);
  plantest::WriteFile(deep + "/out.sql", kOld);
  // A tmpfs under /dev is an ordinary folder.
  std::string shm;
  if (std::filesystem::is_directory("/dev/shm")) {
    shm = "/dev/shm/" + std::filesystem::path(dir_.str()).filename().string();
    std::filesystem::create_directory(shm);
    plantest::WriteFile(shm + "/out.sql", kOld);
  }
  std::vector<std::string> outputs = {Path("linked.sql"), deep + "/out.sql"};
  if (!shm.empty()) outputs.push_back(shm + "/out.sql");
  for (const std::string& output : outputs) {
    for (const Replacing& mode : kReplacing) {
      SCOPED_TRACE(mode.option + " to " + output.substr(0, 60) + "... (" +
                   std::to_string(output.size()) + " bytes)");
      plantest::RunOptions limited;
      limited.fileSizeLimit = 4096;
      EXPECT_EQ(Run({"large.qpf", mode.option + output}, limited).status, 1);
      EXPECT_EQ(plantest::ReadFile(output), kOld);
      EXPECT_EQ(Run({"plans.qpf", mode.option + output}).status, 0);
      EXPECT_EQ(plantest::ReadFile(output), mode.expected);
      plantest::WriteFile(output, kOld);
    }
  }
  EXPECT_EQ(Read("other.sql"), kOld);
  EXPECT_EQ(Names(), (std::vector<std::string>{std::string(200, 'd'), "large.qpf", "linked.sql",
                                               "other.sql", "plans.qpf"}));
  if (!shm.empty()) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(shm)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"out.sql"});
    std::filesystem::remove_all(shm);
  }
}

// A file system with no free inode, or no room for a second copy: the run fails before the
// old file is touched, where it used to write over the only copy.
TEST_F(ReplacedFile, NoRoomForTheNewFileFailsBeforeTouchingTheOld) {
  MakeFolder("mnt");
  const std::string mount = Path("mnt");
  plantest::UnmountAtEnd unmount(mount);
  const struct {
    const char* options;
    std::string old;
    const char* message;
  } cases[] = {
      // The root folder and the old file take both inodes.
      {"size=1m,nr_inodes=2", kOld, nullptr},
      // Room for the old file and little more.
      {"size=64k", std::string(60000, 'o'), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    if (std::system(("mount -t tmpfs -o " + std::string(c.options) + " tmpfs '" + mount + "'").c_str()) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    plantest::WriteFile(mount + "/out.sql", c.old);
    for (const Replacing& mode : kReplacing) {
      SCOPED_TRACE(mode.option);
      plantest::RunResult run = Run({"large.qpf", mode.option + mount + "/out.sql"});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(plantest::ReadFile(mount + "/out.sql"), c.old);
      EXPECT_EQ(Names("mnt"), std::vector<std::string>{"out.sql"});
    }
    ASSERT_EQ(std::system(("umount '" + mount + "'").c_str()), 0);
  }
}

}  // namespace
