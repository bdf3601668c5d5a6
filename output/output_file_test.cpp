// The files a run writes, in both modes: never the input, and failures reported.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/tool_test.h"

namespace {

using plantest::AsText;
namespace text = plantest::text;

const std::string& kTwo = plantest::kTwoStatements;

// The three ways to name an output file: replaced export, appended export, repair.
const std::vector<std::vector<std::string>> kOutputModes = {{"/e"}, {"/e", "/a"}, {"/f"}};

std::vector<std::string> Arguments(const std::string& input, const std::vector<std::string>& mode,
                                   const std::string& output) {
  std::vector<std::string> args{input, mode[0] + output};
  args.insert(args.end(), mode.begin() + 1, mode.end());
  return args;
}

class OutputFile : public plantest::ToolTest {};

TEST_F(OutputFile, TheInputUnderAnyNameIsRefused) {
  MakeFolder("sub");
  Write("plans.qpf", kTwo);
  std::filesystem::create_hard_link(Path("plans.qpf"), Path("hard.qpf"));
  std::vector<std::string> spellings = {"plans.qpf", "./plans.qpf", "sub/../plans.qpf", "hard.qpf",
                                        Path("plans.qpf")};
  if (plantest::kWindows) {
    // Windows names ignore case, and a backslash separates as well as a slash.
    spellings.insert(spellings.end(), {".\\plans.qpf", "PLANS.QPF", "sub\\..\\Plans.Qpf"});
  }
  std::error_code noLink;
  std::filesystem::create_symlink("plans.qpf", Path("soft.qpf"), noLink);
  if (!noLink) spellings.push_back("soft.qpf");
  for (const std::string& spelling : spellings) {
    for (const auto& mode : kOutputModes) {
      std::vector<std::string> args = Arguments("plans.qpf", mode, spelling);
      SCOPED_TRACE(testing::PrintToString(args));
      plantest::RunResult run = Run(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, AsText(text::kOutputIsInput));
      EXPECT_EQ(Read("plans.qpf"), kTwo);
    }
  }
  if (noLink) std::printf("note: no symbolic link tried: %s\n", noLink.message().c_str());
}

// The output named as the input is refused before the input is read: a file that is no plan
// file gets the refusal, not the header's message, so the user learns of the worse mistake.
TEST_F(OutputFile, OutputThatIsTheInputIsRefusedBeforeTheHeaderIsRead) {
  Write("notes.txt", "not a plan file");
  for (const char* option : {"/enotes.txt", "/fnotes.txt"}) {
    SCOPED_TRACE(option);
    plantest::RunResult run = Run({"notes.txt", option});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, AsText(text::kOutputIsInput));
    EXPECT_EQ(Read("notes.txt"), "not a plan file");
  }
}

// stmtpick plans.qpf >> plans.qpf
TEST_F(OutputFile, StandardOutputAppendedToTheInputIsRefused) {
  Write("plans.qpf", kTwo);
  plantest::RunOptions options;
  options.stdoutPath = Path("plans.qpf");
  options.stdoutAppend = true;
  plantest::RunResult run = Run({"plans.qpf"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, AsText(text::kOutputIsInput));
  EXPECT_EQ(Read("plans.qpf"), kTwo);
}

TEST_F(OutputFile, AnotherFileWithTheSameContentIsFine) {
  Write("plans.qpf", kTwo);
  Write("copy.qpf", kTwo);
  plantest::RunResult run = Run({"plans.qpf", "/ecopy.qpf"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Read("copy.qpf"), plantest::kTwoStatementsScript);
}

// A full disk (/dev/full) in every place a run writes, and a read error (/proc/self/mem,
// which fails at offset 0 with an I/O error, unlike reaching an end). An old output file is
// left as it was, and no device is ever removed.
TEST_F(OutputFile, FullDiskAndReadErrorAreReported) {
  if (plantest::kWindows) GTEST_SKIP() << "Windows has no /dev/full or /proc/self/mem";
  std::string large = plantest::Header(3101);
  for (int i = 0; i < 5000; ++i) large += plantest::Record("SELECT something FROM somewhere");
  Write("large.qpf", large);
  // A short script fails only at the final flush or close; that must be caught too.
  Write("small.qpf", kTwo);
  Write("data.bin", std::string(100000, 'z'));
  const struct {
    std::vector<std::string> args;
    bool stdoutFull;
    std::string message;
  } cases[] = {
      {{"large.qpf", "/e/dev/full"}, false, text::kCannotWriteScript},
      {{"large.qpf", "/e/dev/full", "/a"}, false, text::kCannotWriteScript},
      {{"large.qpf"}, true, text::kCannotWriteScript},
      {{"small.qpf", "/e/dev/full"}, false, text::kCannotWriteScript},
      {{"small.qpf", "/e/dev/full", "/a"}, false, text::kCannotWriteScript},
      {{"small.qpf"}, true, text::kCannotWriteScript},
      {{"data.bin", "/f/dev/full"}, false, text::kCannotWriteOutput},
      {{"/proc/self/mem", "/eold.sql"}, false, text::kCannotReadInput},
      {{"/proc/self/mem", "/eold.sql", "/a"}, false, text::kCannotReadInput},
      {{"/proc/self/mem", "/fold.sql"}, false, text::kCannotReadInput},
      {{"/proc/self/mem", "/fnew.qpf"}, false, text::kCannotReadInput},
      // /d ends its lines with where the input ended, and the system's reason.
      {{"/proc/self/mem", "/eold.sql", "/d"}, false,
       "debug: the input ends at offset 0, where reading the header failed: Input/output error\n" +
           text::kCannotReadInput},
      {{"/proc/self/mem", "/fnew.qpf", "/d"}, false,
       "debug: copied 0 input bytes after the 8-byte header to new.qpf\n"
       "debug: the input ends at offset 0, where reading it failed: Input/output error\n" +
           text::kCannotReadInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Write("old.sql", "-- old\n");
    plantest::RunOptions options;
    if (c.stdoutFull) options.stdoutPath = "/dev/full";
    plantest::RunResult run = Run(c.args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(Read("old.sql"), "-- old\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"data.bin", "large.qpf", "old.sql", "small.qpf"}));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  }
}

// A disk that fills up part way, as a file-size limit: whatever was there before is there
// after, byte for byte, and a file that did not exist still does not.
TEST_F(OutputFile, FailedWriteLeavesTheOldFileAsItWas) {
  if (plantest::kWindows) GTEST_SKIP() << "file-size limits are POSIX only";
  std::string plan = plantest::Header(3102);
  for (int i = 0; i < 3000; ++i) plan += plantest::Record("SELECT " + std::to_string(i), 7, true);
  Write("plans.qpf", plan);
  const std::string old = "-- an older script\n";
  for (const auto& mode : kOutputModes) {
    for (bool exists : {true, false}) {
      // The limit holds for the captured standard error too: the message must fit.
      for (unsigned long long limit : {64ull, 4096ull, 40000ull}) {
        std::vector<std::string> args = Arguments("plans.qpf", mode, "out");
        SCOPED_TRACE(testing::PrintToString(args) + (exists ? " over a file" : " new") +
                     ", limit " + std::to_string(limit));
        std::filesystem::remove(Path("out"));
        if (exists) Write("out", old);
        plantest::RunOptions options;
        options.fileSizeLimit = limit;
        plantest::RunResult run = Run(args, options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, mode[0] == "/f" ? text::kCannotWriteOutput : text::kCannotWriteScript);
        EXPECT_EQ(Names(), exists ? (std::vector<std::string>{"out", "plans.qpf"})
                                  : std::vector<std::string>{"plans.qpf"});
        if (exists) {
          EXPECT_EQ(Read("out"), old);
        }
      }
    }
  }
}

// /d counts the bytes that reached the output, not those read.
TEST_F(OutputFile, DebugCountsTheBytesWritten) {
  if (plantest::kWindows) GTEST_SKIP() << "file-size limits are POSIX only";
  Write("data.bin", std::string(100000, 'z'));
  plantest::RunOptions options;
  options.fileSizeLimit = 4096;
  plantest::RunResult run = Run({"data.bin", "/fout", "/d"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "debug: copied 4088 input bytes after the 8-byte header to out\n" +
                         text::kCannotWriteOutput);
  EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"});
}

TEST_F(OutputFile, ReplacedFileKeepsItsLinkAndPermissions) {
  if (plantest::kWindows) GTEST_SKIP() << "POSIX links and mode bits";
  using std::filesystem::perms;
  Write("plans.qpf", kTwo);
  Write("big.qpf", plantest::PlanFile(3101, {std::string(500, 'x')}));
  MakeFolder("real");
  const std::string& script = plantest::kTwoStatementsScript;
  for (const auto& mode : kOutputModes) {
    SCOPED_TRACE(testing::PrintToString(mode));
    Write("real/target", "-- old\n");
    std::filesystem::permissions(Path("real/target"), perms::owner_read | perms::owner_write |
                                                          perms::group_read);
    std::filesystem::remove(Path("link"));
    std::filesystem::create_symlink("real/target", Path("link"));
    ASSERT_EQ(Run(Arguments("plans.qpf", mode, "link")).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link")));
    const std::string expected = mode[0] == "/f"      ? text::kStandardHeader + kTwo
                                 : mode.size() > 1 ? "-- old\n" + script
                                                   : script;
    EXPECT_EQ(Read("real/target"), expected);
    EXPECT_EQ(std::filesystem::status(Path("real/target")).permissions(),
              perms::owner_read | perms::owner_write | perms::group_read);
    EXPECT_EQ(Names("real"), std::vector<std::string>{"target"});

    // A failed run through the link leaves the file it points to alone.
    Write("real/target", "-- old\n");
    plantest::RunOptions options;
    options.fileSizeLimit = 64;
    EXPECT_EQ(Run(Arguments("big.qpf", mode, "link"), options).status, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link")));
    EXPECT_EQ(Read("real/target"), "-- old\n");
    EXPECT_EQ(Names("real"), std::vector<std::string>{"target"});
  }
  // A new file gets the same permissions as any other new file.
  Write("reference", "");
  for (const auto& mode : kOutputModes) {
    SCOPED_TRACE(testing::PrintToString(mode));
    std::filesystem::remove(Path("new"));
    ASSERT_EQ(Run(Arguments("plans.qpf", mode, "new")).status, 0);
    EXPECT_EQ(std::filesystem::status(Path("new")).permissions(),
              std::filesystem::status(Path("reference")).permissions());
  }
}

// On Windows a replaced file keeps its attributes, named by a relative or a full path.
TEST_F(OutputFile, ReplacedFileKeepsItsAttributes) {
  if (!plantest::kWindows) GTEST_SKIP() << "Windows file attributes";
  Write("plans.qpf", kTwo);
  for (const std::string& name : {std::string("out"), Path("out")}) {
    for (const auto& mode : {kOutputModes[0], kOutputModes[2]}) {
      SCOPED_TRACE(testing::PrintToString(Arguments("plans.qpf", mode, name)));
      std::filesystem::remove(Path("out"));
      Write("out", "-- old\n");
      ASSERT_TRUE(plantest::MarkHidden(Path("out")));
      EXPECT_EQ(Run(Arguments("plans.qpf", mode, name)).status, 0);
      EXPECT_TRUE(plantest::IsHidden(Path("out")));
      EXPECT_EQ(Names(), (std::vector<std::string>{"out", "plans.qpf"}));
    }
  }
}

// On Windows a file that another program holds open without sharing its deletion cannot
// be replaced: it is written in place, its old content kept aside until the run ends, and
// /d says why.
TEST_F(OutputFile, FileHeldOpenElsewhereIsWrittenInPlace) {
  if (!plantest::kWindows) GTEST_SKIP() << "POSIX replaces a file that is open elsewhere";
  Write("plans.qpf", kTwo);
  for (const auto& mode : {kOutputModes[0], kOutputModes[2]}) {
    SCOPED_TRACE(testing::PrintToString(mode));
    Write("out", "-- old content, longer than what replaces it, and then some more\n");
    {
      // The C runtime's own sharing: reading and writing, not deletion.
      std::ifstream holder(Path("out"), std::ios::binary);
      ASSERT_TRUE(holder.is_open());
      std::vector<std::string> args = Arguments("plans.qpf", mode, "out");
      args.push_back("/d");
      const plantest::RunResult run = Run(args);
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(run.err.find("debug: writing out in place: another program holds it open and "
                             "does not let it be replaced; its old content is kept in "),
                std::string::npos)
          << run.err;
    }
    EXPECT_EQ(Read("out"),
              mode[0] == "/f" ? text::kStandardHeader + kTwo : plantest::kTwoStatementsScript);
    EXPECT_EQ(Names(), (std::vector<std::string>{"out", "plans.qpf"}));
  }
}

// Names that are no file to write: a stream of a file, and a device that is not there.
TEST_F(OutputFile, StreamsAndMissingDevicesAreNotWritten) {
  if (!plantest::kWindows) GTEST_SKIP() << "a colon is a plain character here";
  Write("plans.qpf", kTwo);
  for (const auto& mode : {kOutputModes[0], kOutputModes[1], kOutputModes[2]}) {
    SCOPED_TRACE(testing::PrintToString(mode));
    std::vector<std::string> args = Arguments("plans.qpf", mode, "out.sql:stream");
    plantest::RunResult run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, AsText(mode[0] == "/f" ? text::kCannotCreateOutput : text::kCannotOpenExport));
    args.push_back("/d");
    run = Run(args);
    EXPECT_NE(run.err.find("debug: cannot open out.sql:stream: it names a stream of a file, "
                           "which is not written"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Names(), std::vector<std::string>{"plans.qpf"});
  }
  for (const char* device : {"LPT1", "COM9.sql"}) {
    SCOPED_TRACE(device);
    const plantest::RunResult run = Run({"plans.qpf", std::string("/e") + device});
    if (run.status == 0) continue;  // a port of that name is there
    EXPECT_EQ(run.err, AsText(text::kCannotOpenExport));
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"plans.qpf"});
}

// A rename would part a file's names; such a file is written in place, as are devices.
TEST_F(OutputFile, FileWithMoreNamesIsWrittenInPlace) {
  Write("plans.qpf", kTwo);
  const std::string& script = plantest::kTwoStatementsScript;
  for (const auto& mode : kOutputModes) {
    SCOPED_TRACE(testing::PrintToString(mode));
    std::filesystem::remove(Path("out"));
    std::filesystem::remove(Path("other"));
    Write("out", "-- old\n");
    std::filesystem::create_hard_link(Path("out"), Path("other"));
    ASSERT_EQ(Run(Arguments("plans.qpf", mode, "out")).status, 0);
    const std::string expected = mode[0] == "/f"      ? text::kStandardHeader + kTwo
                                 : mode.size() > 1 ? "-- old\n" + script
                                                   : script;
    EXPECT_EQ(Read("out"), expected);
    EXPECT_EQ(Read("other"), expected);
  }
}

// A link to /dev/stdout writes to whatever standard output is, and a failed repair there
// removes nothing. (The link is the test's own: a tool that removed it harms nothing else.)
TEST_F(OutputFile, StandardOutputByNameIsWrittenInPlace) {
  if (plantest::kWindows) GTEST_SKIP() << "POSIX device names";
  if (!std::filesystem::is_symlink("/dev/stdout")) GTEST_SKIP() << "/dev/stdout is no link here";
  Write("plans.qpf", kTwo);
  std::filesystem::create_symlink("/dev/stdout", Path("to-stdout"));
  plantest::RunOptions options;
  options.stdoutPath = Path("captured");
  EXPECT_EQ(Run({"plans.qpf", "/fto-stdout"}, options).status, 0);
  EXPECT_EQ(Read("captured"), text::kStandardHeader + kTwo);
  EXPECT_EQ(Run({"/proc/self/mem", "/fto-stdout"}, options).status, 1);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("to-stdout")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"captured", "plans.qpf", "to-stdout"}));
}

// stmtpick plans.qpf >> plans.qpf 2>&1, or 2>> plans.qpf: not a byte may reach the input,
// not even a message.
TEST_F(OutputFile, StandardErrorThatIsTheInputGetsNothing) {
  Write("plans.qpf", kTwo);
  const struct {
    std::vector<std::string> args;
    bool stdoutToo;
  } cases[] = {
      {{"plans.qpf"}, true},
      {{"plans.qpf", "/eout.sql", "/d"}, false},
      {{"plans.qpf", "/fout.qpf", "/d"}, false},
      {{"plans.qpf", "/eplans.qpf"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + (c.stdoutToo ? " >> plans.qpf 2>&1" : ""));
    plantest::RunOptions options;
    if (c.stdoutToo) {
      options.stdoutPath = Path("plans.qpf");
      options.stdoutAppend = true;
      options.stderrToStdout = true;
    } else {
      options.stderrPath = Path("plans.qpf");
      options.stderrAppend = true;
    }
    EXPECT_EQ(Run(c.args, options).status, 1);
    EXPECT_EQ(Read("plans.qpf"), kTwo);
    EXPECT_EQ(Names(), std::vector<std::string>{"plans.qpf"});
  }
}

// A standard descriptor closed at start must not be taken by a file of the run: the export
// file as descriptor 2 would receive the /d lines, the input as 1 would look like the output.
TEST_F(OutputFile, ClosedStandardDescriptorsAreNeverReused) {
  Write("plans.qpf", kTwo);
  const std::string& script = plantest::kTwoStatementsScript;
  for (unsigned closed = 1; closed < 8; ++closed) {
    SCOPED_TRACE("closed mask " + std::to_string(closed));
    plantest::RunOptions options;
    options.closedStandard = closed;
    const bool errOpen = (closed & 4) == 0;

    EXPECT_EQ(Run({"plans.qpf", "/eout.sql", "/d"}, options).status, 0);
    EXPECT_EQ(Read("out.sql"), script);
    EXPECT_EQ(Run({"plans.qpf", "/fout.qpf", "/d"}, options).status, 0);
    EXPECT_EQ(Read("out.qpf"), text::kStandardHeader + kTwo);

    plantest::RunResult toStdout = Run({"plans.qpf", "/d"}, options);
    if (closed & 2) {
      EXPECT_EQ(toStdout.status, 1);
      if (errOpen) {
        // After the /d lines, the message.
        const std::string message = AsText(text::kCannotWriteScript);
        ASSERT_GE(toStdout.err.size(), message.size());
        EXPECT_EQ(toStdout.err.substr(toStdout.err.size() - message.size()), message);
        EXPECT_EQ(toStdout.err.rfind("debug: ", 0), 0u);
      }
    } else {
      EXPECT_EQ(toStdout.status, 0);
      EXPECT_EQ(toStdout.out, script);
    }
    EXPECT_EQ(Read("plans.qpf"), kTwo);
  }
}

TEST_F(OutputFile, NamedPipes) {
  if (!plantest::MakeFifo(Path("pipe"))) GTEST_SKIP() << "no named pipes here";
  const std::string& script = plantest::kTwoStatementsScript;
  Write("plans.qpf", kTwo);
  // The same pipe as input and output: refused, where it used to wait forever.
  for (const auto& mode : kOutputModes) {
    SCOPED_TRACE(testing::PrintToString(mode));
    plantest::FifoPeer writer = plantest::FifoPeer::Writer(Path("pipe"), kTwo);
    plantest::RunResult run = Run(Arguments("pipe", mode, "pipe"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, AsText(text::kOutputIsInput));
  }
  {
    plantest::FifoPeer writer = plantest::FifoPeer::Writer(Path("pipe"), kTwo);
    plantest::RunResult run = Run({"pipe", "/eout.sql"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Read("out.sql"), script);
  }
  {
    plantest::FifoPeer reader = plantest::FifoPeer::Reader(Path("pipe"));
    EXPECT_EQ(Run({"plans.qpf", "/epipe"}).status, 0);
    EXPECT_EQ(reader.Finish(), script);
  }
  {
    plantest::FifoPeer reader = plantest::FifoPeer::Reader(Path("pipe"));
    EXPECT_EQ(Run({"plans.qpf", "/fpipe"}).status, 0);
    EXPECT_EQ(reader.Finish(), text::kStandardHeader + kTwo);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.sql", "pipe", "plans.qpf"}));
}

}  // namespace
