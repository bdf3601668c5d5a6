// File names as the user typed them, in any script and at any length: opened, compared with
// the input, and written, on Windows through the wide calls.
#include <filesystem>
#include <string>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/tool_test.h"

namespace {

using plantest::AsText;
namespace text = plantest::text;

const std::string kPlan = plantest::PlanFile(3101, {"SELECT 1"});
const std::string kScript = AsText("// Statement 1\nSELECT 1\n;\n");

class FileNames : public plantest::ToolTest {};

TEST_F(FileNames, AnyScriptAsInputExportAndRepair) {
  const char* names[] = {
      "\xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD.qpf",                      // Cyrillic
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.qpf",                  // CJK
      "plans-\xF0\x9F\x98\x80.qpf",                                // an emoji, past 16 bits
      "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5/in.qpf",  // a folder
  };
  MakeFolder("\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5");
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    Write(name, kPlan);
    plantest::RunResult run = Run({name});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kScript);

    const std::string script = name + ".sql";
    const std::string fixed = name + ".fixed";
    Write("plain.qpf", kPlan);
    EXPECT_EQ(Run({"plain.qpf", "/e" + script}).status, 0);
    EXPECT_EQ(Read(script), kScript);
    EXPECT_EQ(Run({"plain.qpf", "/f" + fixed}).status, 0);
    EXPECT_EQ(Read(fixed), text::kStandardHeader + kPlan);

    for (const std::string& spelling : {name, "./" + name, plantest::kWindows ? ".\\" + name : name}) {
      plantest::RunResult same = Run({name, "/e" + spelling});
      EXPECT_EQ(same.status, 1);
      EXPECT_EQ(same.err, AsText(text::kOutputIsInput));
      EXPECT_EQ(Read(name), kPlan);
    }
    std::filesystem::remove(Path("plain.qpf"));
  }
}

// A look-alike is another name: nothing maps the fullwidth ｆ or the ō of ōut to f or o, so
// the file typed is the file opened and its ASCII twin is left alone.
TEST_F(FileNames, LookAlikesAreOtherFiles) {
  const std::string fullwidthFile = "\xEF\xBD\x86\xEF\xBD\x89\xEF\xBD\x8C\xEF\xBD\x85.qpf";
  Write("file.qpf", plantest::PlanFile(3101, {"SELECT twin"}));
  Write(fullwidthFile, kPlan);
  plantest::RunResult run = Run({fullwidthFile});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kScript);

  Write("out.sql", "-- the twin\n");
  for (const std::string output : {"\xEF\xBD\x8F\xEF\xBD\x95\xEF\xBD\x94.sql", "\xC5\x8Dut.sql"}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(Run({"file.qpf", "/e" + output}).status, 0);
    EXPECT_EQ(Read(output), AsText("// Statement 1\nSELECT twin\n;\n"));
    EXPECT_EQ(Read("out.sql"), "-- the twin\n");
  }

  // A fullwidth solidus is no option: ／eout.sql is a plain word, and the script goes to
  // standard output.
  run = Run({"file.qpf", "\xEF\xBC\x8F" "eout2.sql"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, AsText("// Statement 1\nSELECT twin\n;\n"));
  EXPECT_FALSE(Has("out2.sql"));
}

// A name in a message to a pipe or a file comes in the reader's code page: a character the
// code page lacks is a ?, never a look-alike that names another file.
TEST_F(FileNames, NamesInMessagesAreNeverLookAlikes) {
  // nosuch-ｆｉｌｅ-é-ж.qpf
  const std::string name =
      "nosuch-\xEF\xBD\x86\xEF\xBD\x89\xEF\xBD\x8C\xEF\xBD\x85-\xC3\xA9-\xD0\xB6.qpf";
  const plantest::RunResult run = Run({name, "/d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find("nosuch-file"), std::string::npos);
  const bool asTyped = run.err.find("debug: cannot open " + name + ": ") != std::string::npos;
  const bool lacking = run.err.find("debug: cannot open nosuch-" + std::string(4, '?') + "-") != std::string::npos;
  EXPECT_TRUE(asTyped || (plantest::kWindows && lacking)) << run.err;
  if (!plantest::kWindows) {
    EXPECT_TRUE(asTyped);
  }
}

// The separator keeps its byte: on Windows the character's byte in the ANSI code page.
TEST_F(FileNames, SeparatorCharacterGivesItsByte) {
  if (plantest::kWindows && plantest::AnsiCodePage() != 1252) {
    GTEST_SKIP() << "expected bytes are those of code page 1252";
  }
  Write("plans.qpf", kPlan);
  const struct {
    const char* option;
    const char* line;  // the separator line on Windows (code page 1252), then on POSIX
    const char* posixLine;
  } cases[] = {{"/s\xC2\xA7", "\xA7", "\xC2"}, {"/s\xE2\x82\xAC", "\x80", "\xE2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    plantest::RunResult run = Run({"plans.qpf", c.option});
    EXPECT_EQ(run.out, AsText("// Statement 1\nSELECT 1\n" +
                              std::string(plantest::kWindows ? c.line : c.posixLine) + "\n"));
  }
}

TEST_F(FileNames, DeviceNamesKeepTheirMeaning) {
  if (!plantest::kWindows) GTEST_SKIP() << "NUL is a Windows device name";
  Write("plans.qpf", kPlan);
  plantest::RunResult run = Run({"plans.qpf", "/eNUL"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, AsText(text::Done(1)));
  run = Run({"NUL"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, AsText(text::kShortHeader));
  EXPECT_EQ(Run({"plans.qpf", "/fNUL"}).status, 0);
}

// Relative paths whose full form is far past 260 characters, on Windows in their \\?\ form.
TEST_F(FileNames, LongPathsWork) {
  std::string folder(120, 'd');
  MakeFolder(folder);
  MakeFolder(folder + "/" + std::string(120, 'e'));
  const std::string base = folder + "/" + std::string(120, 'e') + "/";
  const std::string input = base + std::string(60, 'i') + ".qpf";
  Write(input, kPlan);
  EXPECT_EQ(Run({input, "/e" + base + "out.sql"}).status, 0);
  EXPECT_EQ(Read(base + "out.sql"), kScript);
  EXPECT_EQ(Run({input, "/f" + base + "fixed.qpf"}).status, 0);
  EXPECT_EQ(Read(base + "fixed.qpf"), text::kStandardHeader + kPlan);
  for (const std::string option : {"/e", "/f"}) {
    SCOPED_TRACE(option);
    plantest::RunResult run = Run({input, option + "./" + input});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, AsText(text::kOutputIsInput));
    EXPECT_EQ(Read(input), kPlan);
  }
}

// POSIX names are bytes: one that is no UTF-8 at all works like any other.
TEST_F(FileNames, PosixNamesAreBytes) {
  if (plantest::kWindows) GTEST_SKIP() << "Windows names are UTF-16";
  Write("\xFF\xFE.qpf", kPlan);
  EXPECT_EQ(Run({"\xFF\xFE.qpf", "/e\xFF.sql"}).status, 0);
  EXPECT_EQ(Read("\xFF.sql"), kScript);
}

}  // namespace
