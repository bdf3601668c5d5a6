// /m: several plan files in one run, into one script or an output each; a file that fails
// is named and adds nothing, and the others go on.
#include <string>
#include <vector>

#include "testing/facts.h"
#include "testing/fifo_peer.h"
#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/tool_test.h"

namespace {

using plantest::AsText;
namespace text = plantest::text;

const std::string kA = plantest::PlanFile(3101, {"SELECT 1", "SELECT 2"}, 5);
const std::string kB = plantest::PlanFile(3102, {"SELECT 'b'"}, 2);
const std::string kEmpty = plantest::PlanFile(3101, {});
// Its second text holds a zero byte: a warning that must name the file.
const std::string kCut = plantest::PlanFile(3101, {"SELECT 3", std::string("SELECT 4\0x", 10)});

class ManyFiles : public plantest::ToolTest {
 protected:
  void SetUp() override {
    Write("a.qpf", kA);
    Write("b.qpf", kB);
    Write("empty.qpf", kEmpty);
    Write("cut.qpf", kCut);
    Write("short.qpf", "SPY");
    Write("bad.qpf", "NOTAPLANFILE");
  }
  // What a run of its own writes for the plan file, with these options.
  std::string Single(const std::string& name, std::vector<std::string> options = {}) {
    options.insert(options.begin(), name);
    const plantest::RunResult run = Run(options);
    EXPECT_EQ(run.status, 0) << name;
    return run.out;
  }
  std::string Section(const std::string& name, const std::vector<std::string>& options = {},
                      const char* line = "// File: ") {
    return AsText(line + name + "\n") + Single(name, options);
  }
};

// Into one script: each plan file's blocks as its own run writes them, after a line that
// names it, wherever the script goes.
TEST_F(ManyFiles, OneScriptHoldsEveryFileInOrder) {
  const std::string script = Section("a.qpf") + Section("empty.qpf") + Section("b.qpf") +
                             Section("a.qpf") + Section("cut.qpf");
  const std::string warning = "cut.qpf: Warning: statements cut short at a zero byte: 2\n";
  const std::string done = text::ManyDone(7, 5);
  const std::vector<std::string> files = {"a.qpf", "empty.qpf", "b.qpf", "a.qpf", "cut.qpf"};
  const struct {
    std::vector<std::string> options;
    bool existing;  // out.sql holds something before the run
  } cases[] = {
      {{"/m"}, false},
      {{"/m", "/eout.sql"}, false},
      {{"/m", "/eout.sql"}, true},
      {{"/eout.sql", "/m", "/a"}, true},
  };
  const std::string old = AsText("-- older\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    if (c.existing) {
      Write("out.sql", old);
    } else {
      std::remove(Path("out.sql").c_str());
    }
    std::vector<std::string> args = files;
    args.insert(args.end(), c.options.begin(), c.options.end());
    const plantest::RunResult run = Run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, AsText(warning + done));
    const bool toFile = c.options.size() > 1;
    EXPECT_EQ(toFile ? Read("out.sql") : run.out,
              (c.options.size() > 2 ? old : "") + script);
    if (!toFile) {
      EXPECT_FALSE(Has("out.sql"));
    }
  }
  // /c makes the name line a comment too, and /d adds a line for each plan file.
  const plantest::RunResult run = Run({"/m", "a.qpf", "b.qpf", "/c", "/s#", "/d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Section("a.qpf", {"/c", "/s#"}, "-- File: ") +
                         Section("b.qpf", {"/c", "/s#"}, "-- File: "));
  EXPECT_EQ(run.err.find(AsText("a.qpf: debug: header magic 53 50 59 00, formatVersion 3101")),
            0u);
  EXPECT_NE(run.err.find(AsText("\na.qpf: Exported 2 statements.\nb.qpf: debug: header")),
            std::string::npos);
  EXPECT_NE(run.err.find(AsText("\nb.qpf: Exported 1 statements.\n" + text::ManyDone(3, 2))),
            std::string::npos);
}

// Each kind of failure is named on one line, and the file adds nothing; the others are
// written, the run lists what failed and ends with status 1.
TEST_F(ManyFiles, AFileThatFailsIsNamedAndAddsNothing) {
  MakeFolder("folder");
  const std::vector<std::string> files = {"a.qpf", "missing.qpf", "short.qpf", "b.qpf",
                                          "bad.qpf", "folder"};
  const std::string messages = text::About("missing.qpf", text::kInvalidInput) +
                               text::About("short.qpf", text::kShortHeader) +
                               text::About("bad.qpf", text::kNotPlanFile) +
                               text::About("folder", text::kInvalidInput) +
                               text::ManyFailed(4, 6, "missing.qpf, short.qpf, bad.qpf, folder") +
                               text::ManyDone(3, 6);
  for (const char* output : {"", "/eout.sql", "/e*.sql"}) {
    SCOPED_TRACE(output);
    std::vector<std::string> args = files;
    args.push_back("/m");
    if (*output) args.push_back(output);
    const plantest::RunResult run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, AsText(messages));
    if (std::string(output) == "/e*.sql") {
      EXPECT_EQ(Read("a.sql"), Single("a.qpf"));
      EXPECT_EQ(Read("b.sql"), Single("b.qpf"));
      EXPECT_FALSE(Has("missing.sql") || Has("short.sql") || Has("bad.sql") || Has("folder.sql"));
    } else {
      EXPECT_EQ(*output ? Read("out.sql") : run.out, Section("a.qpf") + Section("b.qpf"));
    }
  }
  // Past ten names, how many more.
  std::vector<std::string> args = {"/m", "a.qpf"};
  std::string names;
  for (int i = 1; i <= 12; ++i) {
    args.push_back("m" + std::to_string(i));
    if (i <= 10) names += (i > 1 ? ", m" : "m") + std::to_string(i);
  }
  const plantest::RunResult run = Run(args);
  EXPECT_EQ(run.status, 1);
  const std::string end = text::ManyFailed(12, 13, names + " and 2 more") + text::ManyDone(2, 13);
  ASSERT_GE(run.err.size(), AsText(end).size());
  EXPECT_EQ(run.err.substr(run.err.size() - AsText(end).size()), AsText(end));
  // Nothing at all to read.
  EXPECT_EQ(Run({"/m", "/eout.sql"}).err, AsText(text::kInvalidInput));
}

// A plan file read from a pipe is refused by /x only when its text gets there: the blocks
// written before are taken back, in every place the script can go.
TEST_F(ManyFiles, ARefusedPipeIsTakenBack) {
  const std::string pipe = plantest::PipePath(dir_.str(), "pipe.qpf");
  if (pipe.empty()) GTEST_SKIP() << "no named pipes here";
  const std::string hostile = plantest::PlanFile(3101, {"SELECT 5", ".shell touch M"});
  for (const char* output : {"", "/eout.sql"}) {
    SCOPED_TRACE(output);
    std::remove(Path("out.sql").c_str());
    plantest::FifoPeer writer = plantest::FifoPeer::Writer(pipe, hostile);
    // /c: a Windows pipe's name has backslashes, which only a comment keeps from psql.
    std::vector<std::string> args = {"/m", "a.qpf", pipe, "b.qpf", "/x", "/c"};
    if (*output) args.push_back(output);
    const plantest::RunResult run = Run(args);
    writer.Finish();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              AsText(text::About(pipe, text::Refused("sqlite3", "2")) +
                     text::ManyFailed(1, 3, pipe) + text::ManyDone(3, 3)));
    EXPECT_EQ(*output ? Read("out.sql") : run.out,
              Section("a.qpf", {"/c"}, "-- File: ") + Section("b.qpf", {"/c"}, "-- File: "));
  }
}

// With * in /e or /f, each plan file gets its own output, named by its name without folder
// and extension, written as a run of its own writes it.
TEST_F(ManyFiles, EachFileItsOwnOutput) {
  MakeFolder("in");
  MakeFolder("out");
  Write("in/c.v1.qpf", kB);
  const plantest::RunResult scripts = Run({"a.qpf", "/m", "in/c.v1.qpf", "/eout/*.sql", "/c"});
  EXPECT_EQ(scripts.status, 0);
  EXPECT_EQ(scripts.out, "");
  EXPECT_EQ(scripts.err, AsText(text::ManyDone(3, 2)));
  EXPECT_EQ(Read("out/a.sql"), Single("a.qpf", {"/c"}));
  EXPECT_EQ(Read("out/c.v1.sql"), Single("in/c.v1.qpf", {"/c"}));

  // Appended to, as a run of its own appends.
  const plantest::RunResult appended = Run({"a.qpf", "/m", "/eout/*.sql", "/a", "/c"});
  EXPECT_EQ(appended.status, 0);
  EXPECT_EQ(Read("out/a.sql"), Single("a.qpf", {"/c"}) + Single("a.qpf", {"/c"}));

  Write("damaged.qpf", "BAD!" + kA.substr(4));
  const plantest::RunResult repaired = Run({"/m", "damaged.qpf", "b.qpf", "/f*.fixed.qpf"});
  EXPECT_EQ(repaired.status, 0);
  EXPECT_EQ(repaired.err, AsText(text::ManyDone(0, 2)));
  EXPECT_EQ(Read("damaged.fixed.qpf"), text::kStandardHeader + "BAD!" + kA.substr(4));
  EXPECT_EQ(Read("b.fixed.qpf"), text::kStandardHeader + kB);

  // The repair needs a * with /m, and without one it writes nothing.
  for (const char* repair : {"/ffixed.qpf", "/f"}) {
    const plantest::RunResult refused = Run({"/m", "a.qpf", "b.qpf", repair});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, AsText(text::kRepairNeedsStar));
  }
  EXPECT_FALSE(Has("fixed.qpf"));
}

// No plan file is written over, nor one output twice: the plan file that would do it fails
// before anything of it is written.
TEST_F(ManyFiles, OutputsThatClash) {
  MakeFolder("sub");
  Write("sub/a.qpf", kB);
  Write("x.sql", kA);  // a plan file with a script's name
  Write("x.qpf", kB);
  const plantest::RunResult clash = Run({"/m", "a.qpf", "sub/a.qpf", "x.qpf", "x.sql", "/e*.sql"});
  EXPECT_EQ(clash.status, 1);
  EXPECT_EQ(clash.err, AsText(text::About("sub/a.qpf", text::kSameOutput) +
                              text::About("x.qpf", text::kOutputIsAPlanFile) +
                              text::About("x.sql", text::kOutputIsInput) +
                              text::ManyFailed(3, 4, "sub/a.qpf, x.qpf, x.sql") +
                              text::ManyDone(2, 4)));
  EXPECT_EQ(Read("a.sql"), Single("a.qpf"));
  EXPECT_EQ(Read("x.sql"), kA);

  // One script that is one of the plan files is not written at all.
  for (const char* output : {"/eb.qpf", "/esub/a.qpf"}) {
    const plantest::RunResult run = Run({"/m", "a.qpf", "b.qpf", "sub/a.qpf", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, AsText(text::kOutputIsInput));
  }
  EXPECT_EQ(Read("b.qpf"), kB);
  EXPECT_EQ(Read("sub/a.qpf"), kB);
}

// An output file that cannot be written fails its plan file only; one script that cannot
// be written fails the run.
TEST_F(ManyFiles, OutputsThatCannotBeWritten) {
  MakeFolder("b.sql");
  const plantest::RunResult each = Run({"/m", "a.qpf", "b.qpf", "/e*.sql"});
  EXPECT_EQ(each.status, 1);
  EXPECT_EQ(each.err, AsText(text::About("b.qpf", text::kCannotOpenExport) +
                             text::ManyFailed(1, 2, "b.qpf") + text::ManyDone(2, 2)));
  EXPECT_EQ(Read("a.sql"), Single("a.qpf"));

  const plantest::RunResult one = Run({"/m", "a.qpf", "b.qpf", "/enowhere/out.sql"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, AsText(text::kCannotOpenExport));
}

// Without /m a second plan file is named and not read; with it, /m may come first, and a
// path that begins with a slash is a plan file, not an option.
TEST_F(ManyFiles, WhereTheOptionStands) {
  const plantest::RunResult single = Run({"a.qpf", "b.qpf"});
  EXPECT_EQ(single.err, AsText(text::Ignored("b.qpf", text::kOnePlanFile) + text::Done(2)));
  if (!plantest::kWindows) {
    const plantest::RunResult run = Run({"/m", Path("a.qpf"), Path("b.qpf")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Section(Path("a.qpf")) + Section(Path("b.qpf")));
    EXPECT_EQ(run.err, AsText(text::ManyDone(3, 2)));
    // An option's value may be such a path all the same.
    EXPECT_EQ(Run({"/m", Path("a.qpf"), "/e" + Path("out.sql")}).status, 0);
    EXPECT_EQ(Read("out.sql"), Section(Path("a.qpf")));
  }
  for (const char* many : {"/m", "-m"}) {
    SCOPED_TRACE(many);
    const plantest::RunResult run = Run({many, "a.qpf", "b.qpf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Section("a.qpf") + Section("b.qpf"));
    EXPECT_EQ(run.err, AsText(text::ManyDone(3, 2)));
  }
}

// A plan file's name goes into the script: it never starts a line of its own, and under /x
// it must pass as a statement's text would.
TEST_F(ManyFiles, NamesDoNotBecomeCommands) {
  Write("$(x).qpf", kB);
  const plantest::RunResult refused = Run({"/m", "a.qpf", "$(x).qpf", "/c", "/xsqlcmd"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, Section("a.qpf", {"/c"}, "-- File: "));
  EXPECT_EQ(refused.err, AsText(text::About("$(x).qpf", text::kNameRefused) +
                                text::ManyFailed(1, 2, "$(x).qpf") + text::ManyDone(2, 2)));
  EXPECT_EQ(Run({"/m", "$(x).qpf", "/c", "/xpsql"}).status, 0);
  if (plantest::kWindows) return;
  const std::string name = "n\n.shell touch M\r.qpf";
  Write(name, kB);
  const plantest::RunResult run = Run({"/m", name});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "// File: n?.shell touch M?.qpf\n" + Single(name));
}

// Windows has no shell that expands patterns: with /m the tool does, sorted by name in any
// case; elsewhere a pattern is a name like any other.
TEST_F(ManyFiles, Patterns) {
  MakeFolder("p");
  Write("p/B two.qpf", kB);
  Write("p/a.qpf", kA);
  Write("p/c.qpfx", kA);
  MakeFolder("p/d.qpf");
  const plantest::RunResult run = Run({"/m", "p/*.qpf", "p/?.qpf", "p/none*.qpf"});
  EXPECT_EQ(run.status, 1);
  if (!plantest::kWindows) {
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, AsText(text::About("p/*.qpf", text::kInvalidInput) +
                              text::About("p/?.qpf", text::kInvalidInput) +
                              text::About("p/none*.qpf", text::kInvalidInput) +
                              text::ManyFailed(3, 3, "p/*.qpf, p/?.qpf, p/none*.qpf") +
                              text::ManyDone(0, 3)));
    return;
  }
  EXPECT_EQ(run.out, Section("p/a.qpf") + Section("p/B two.qpf") + Section("p/a.qpf"));
  EXPECT_EQ(run.err, AsText(text::About("p/none*.qpf", text::kInvalidInput) +
                            text::ManyFailed(1, 4, "p/none*.qpf") + text::ManyDone(5, 4)));
}

}  // namespace
