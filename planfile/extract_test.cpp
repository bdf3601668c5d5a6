// The extraction as a user sees it: the tool's output, messages, status and files.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/messages.h"
#include "testing/plan_builder.h"
#include "testing/plan_model.h"
#include "testing/tool_test.h"

namespace {

using plantest::AsText;
namespace text = plantest::text;

// The summary line for count exported statements, as the tool's standard error shows it.
std::string Summary(unsigned long long count) { return AsText(text::Done(count)); }

// The expected script: each text under a "// Statement n" line, numbered from 1, followed by the
// separator on its own line. For example, Blocks({"SELECT 1"}) gives "// Statement 1\nSELECT
// 1\n;\n".
std::string Blocks(std::vector<std::string> texts, char separator = ';') {
  std::string script;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    script += "// Statement " + std::to_string(i + 1) + "\n" + texts[i] + "\n" + separator + "\n";
  }
  return AsText(script);
}

using plantest::Record;

class Extract : public plantest::ToolTest {};

const std::string& kTwo = plantest::kTwoStatements;

TEST_F(Extract, TwoStatementsToStandardOutput) {
  Write("plans.qpf", kTwo);
  plantest::RunResult run = Run({"plans.qpf"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, plantest::kTwoStatementsScript);
  EXPECT_EQ(run.err, Summary(2));
}

TEST_F(Extract, FilesAndTheirScripts) {
  const std::string h1 = plantest::Header(3101);
  const std::string h2 = plantest::Header(3102);
  // The record's 8 fixed bytes and its whole 4-byte text, then only 100 of its 65535 trailer
  // bytes. The text is whole, so "LAST" is exported and no warning is expected.
  const std::string trailerPastEnd = Record("LAST", 65535).substr(0, 8 + 4 + 100);
  std::vector<std::string> twelve;
  std::string manyFile = h1;
  for (int i = 1; i <= 12; ++i) {
    twelve.push_back("SELECT " + std::to_string(i));
    // The trailer length varies with i, so each record in the file has a different size.
    manyFile += Record(twelve.back(), static_cast<std::uint16_t>(i));
  }
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> texts;
    std::string warnings;  // what was lost without a failure, named before the summary
  } cases[] = {
      {"header only", h1, {}, ""},
      {"empty text", h1 + Record("") + Record("B"), {"", "B"}, ""},
      {"zero byte ends the text, the record is still consumed",
       h1 + Record(std::string("A\0junk", 6), 2) + Record("B"), {"A", "B"}, text::CutAtZero("1")},
      {"zero bytes that only pad a text lose nothing",
       h1 + Record(std::string("A\0\0", 3)) + Record("B"), {"A", "B"}, ""},
      {"percent and backslash", h1 + Record("LIKE '%s%d\\n'"), {"LIKE '%s%d\\n'"}, ""},
      {"last record cut in its text", h1 + Record("A", 1) + Record("BCDEF").substr(0, 10), {"A"},
       text::Unfinished(18)},
      {"seven stray bytes", h1 + Record("A") + std::string(7, '\x01'), {"A"}, text::Unfinished(17)},
      {"trailer past the end", h1 + Record("A") + trailerPastEnd, {"A", "LAST"}, ""},
      {"3102 texts skip the block", h2 + Record("A", 3, true) + Record("B", 0, true), {"A", "B"}, ""},
      {"3102 empty text, cut in its block", h2 + Record("A", 0, true) + Record("", 0, true).substr(0, 20),
       {"A", ""}, ""},
      {"3102 empty text, cut after textLength", h2 + Record("", 0, true).substr(0, 8), {""}, ""},
      {"3102 text cut in its block", h2 + Record("A", 0, true) + Record("B", 0, true).substr(0, 20), {"A"},
       text::Unfinished(49)},
      {"version 0 has no block", plantest::Header(0) + Record("A") + Record("B"), {"A", "B"}, ""},
      {"version 3103 has no block", plantest::Header(3103) + Record("A", 2) + Record("B"), {"A", "B"}, ""},
      {"version 65535 has no block", plantest::Header(65535) + Record("A") + Record("B", 1), {"A", "B"}, ""},
      {"numbers past nine", manyFile, twelve, ""},
      {"line breaks and raw bytes", h1 + Record("a\nb\r\nc\x1A\xFF\x80"), {"a\nb\r\nc\x1A\xFF\x80"}, ""},
  };
  // Each case must exit with 0, write exactly the blocks of its texts, and print its warnings
  // before the summary.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("plans.qpf", c.file);
    plantest::RunResult run = Run({"plans.qpf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Blocks(c.texts));
    // The warnings for each case are traced from record sizes. Under 3101 a record is 8 fixed
    // bytes plus its text plus its trailer, so the 8-byte header plus Record("A", 1) puts the cut
    // record at 8 + 10 = 18, and the stray bytes after Record("A") start at 17. Under 3102 a
    // 40-byte head comes before the text, so the cut record starts at 8 + 41 = 49. A cut before an
    // empty text loses nothing.
    EXPECT_EQ(run.err, AsText(c.warnings) + Summary(c.texts.size()));
  }
}

// Whatever byte a file is cut at, the tool prints what the format implies: the records whose
// text is whole, the summary and status 0, or a header message and status 1.
TEST_F(Extract, EveryCutOfAFileOfEachLayout) {
  for (std::uint16_t version : {3101, 3102}) {
    // Only version 3102 gives each record the extension block, which comes before the text.
    const bool extended = version == 3102;
    const std::string file = plantest::Header(version) + Record("SELECT 1", 3, extended) +
                             Record("", 0, extended) + Record(std::string("x\0y", 3), 2, extended) +
                             Record("", 1, extended);
    // The lengths run up to and including the file's full size, so the uncut file is tested too.
    for (std::size_t length = 0; length <= file.size(); ++length) {
      SCOPED_TRACE("version " + std::to_string(version) + ", " + std::to_string(length) + " bytes");
      const std::string cut = file.substr(0, length);
      Write("cut.qpf", cut);
      // The model computes the script, messages and status that the format implies for this
      // prefix, and the tool must match all three.
      plantest::ModelResult expected = plantest::ModelExtraction(cut);
      plantest::RunResult run = Run({"cut.qpf"});
      EXPECT_EQ(run.status, expected.status);
      EXPECT_EQ(run.out, AsText(expected.script));
      EXPECT_EQ(run.err, AsText(expected.messages));
    }
  }
}

// Texts of every length up to 300, plain and not, with what makes one not plain at its
// start, middle or end: the script holds each as it is, whichever way it was copied and
// looked at, and numbers past 9, 99 and 999 carry.
TEST_F(Extract, EveryTextLengthComesThroughWhole) {
  const std::string words = "SELECT a, f(b) FROM t WHERE c = 'it''s' AND d / 2 > -1 ";
  std::string file = plantest::Header(3101);
  // There are 301 lengths, each giving one plain record and 12 changed ones, 3913 records in all,
  // so statement numbers carry past 9, 99 and 999.
  for (std::size_t length = 0; length <= 300; ++length) {
    std::string text;
    while (text.size() < length) text += words;
    text.resize(length);
    // Cut inside a quoted string or a call, it ends open; else it is plain.
    file += Record(text, static_cast<std::uint16_t>(length % 5));
    // Each insert makes the text not plain. The zero byte also cuts the text short there.
    for (const std::string& odd : {std::string("'"), std::string("\n.shell x"),
                                   std::string("\0x", 2), std::string("$(x)")}) {
      // Lengths both under and over 32 bytes are covered, the size below which extract's fast lane
      // leaves a text to the careful loop.
      for (std::size_t at : {std::size_t{0}, length / 2, length}) {
        std::string changed = text;
        changed.insert(at, odd);
        file += Record(changed);
      }
    }
  }
  Write("plans.qpf", file);
  const plantest::ModelResult expected = plantest::ModelExtraction(file);
  plantest::RunResult run = Run({"plans.qpf"});
  EXPECT_EQ(run.status, expected.status);
  EXPECT_EQ(run.out, AsText(expected.script));
  EXPECT_EQ(run.err, AsText(expected.messages));
}

TEST_F(Extract, LongestTextsAreWrittenWhole) {
  std::vector<std::string> texts;
  std::string file = plantest::Header(3102);
  // All three texts fit. Only the one of 65535 bytes, the most a record holds, is warned of, so
  // the warning lists statement 3 alone.
  for (std::size_t length : {64999u, 65000u, 65535u}) {
    texts.push_back(std::string(length, 'x'));
    file += Record(texts.back(), 65535, true);
  }
  Write("plans.qpf", file);
  plantest::RunResult run = Run({"plans.qpf"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Blocks(texts));
  // The longest text a record holds is most likely one cut when it was captured.
  EXPECT_EQ(run.err, AsText(text::Longest("3")) + Summary(3));
}

TEST_F(Extract, SeparatorOption) {
  Write("plans.qpf", kTwo);
  EXPECT_EQ(Run({"plans.qpf", "/sG"}).out, Blocks({"SELECT 1", "SELECT 2"}, 'G'));
  // When two separators are given, the script uses '/', the first one.
  EXPECT_EQ(Run({"plans.qpf", "-s/", "/s#"}).out, Blocks({"SELECT 1", "SELECT 2"}, '/'));
}

TEST_F(Extract, ExportFileIsReplacedOrAppendedTo) {
  Write("plans.qpf", kTwo);
  Write("out.sql", "old content\n");

  // The old content is gone: /e replaces the export file unless /a is given.
  plantest::RunResult run = Run({"plans.qpf", "/eout.sql"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Summary(2));
  EXPECT_EQ(Read("out.sql"), Blocks({"SELECT 1", "SELECT 2"}));

  run = Run({"plans.qpf", "/a", "/eout.sql"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Read("out.sql"), Blocks({"SELECT 1", "SELECT 2"}) + Blocks({"SELECT 1", "SELECT 2"}));

  // Appending to a file that does not exist creates it.
  run = Run({"plans.qpf", "/a", "/enew.sql"});
  EXPECT_EQ(Read("new.sql"), Blocks({"SELECT 1", "SELECT 2"}));

  // Append with no export file: the script goes to standard output.
  run = Run({"plans.qpf", "/a"});
  EXPECT_EQ(run.out, Blocks({"SELECT 1", "SELECT 2"}));
}

// Bad headers: an empty file and one of 7 bytes are too short for the 8-byte header. The other two
// have 8 bytes but are not a plan file's header.
TEST_F(Extract, BadHeaderLeavesTheExportFileAlone) {
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {"", text::kShortHeader},
      {std::string("SPY\0\x1D\x0C\x01", 7), text::kShortHeader},
      {std::string("SPYX\x1D\x0C\x01\x00", 8) + Record("A"), text::kNotPlanFile},
      {std::string("spy\0\x1D\x0C\x01\x00", 8), text::kNotPlanFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // For every way of naming an export file, the file is opened only after the header passes. So
    // old.sql keeps its content and new.sql is never created.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"/eold.sql"}, {"/eold.sql", "/a"}, {"/enew.sql"}}) {
      SCOPED_TRACE(testing::PrintToString(options));
      Write("bad.qpf", c.file);
      Write("old.sql", "kept\n");
      std::vector<std::string> args{"bad.qpf"};
      args.insert(args.end(), options.begin(), options.end());
      plantest::RunResult run = Run(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, AsText(c.message));
      EXPECT_EQ(Read("old.sql"), "kept\n");
      EXPECT_FALSE(Has("new.sql"));
    }
  }
}

// A path whose folder does not exist, and a path that is itself a folder: neither can be opened,
// and nothing reaches standard output.
TEST_F(Extract, ExportFileThatCannotBeOpened) {
  Write("plans.qpf", kTwo);
  MakeFolder("folder");
  for (const char* option : {"/emissing/out.sql", "/efolder"}) {
    SCOPED_TRACE(option);
    plantest::RunResult run = Run({"plans.qpf", option});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, AsText(text::kCannotOpenExport));
  }
}

// The output is refused only when it is the input file itself, as checked against the input's file
// id. Another file that happens to hold the same bytes is replaced as usual.
TEST_F(Extract, OutputToAnotherFileWithTheSameContentIsFine) {
  Write("plans.qpf", kTwo);
  Write("copy.qpf", kTwo);
  plantest::RunResult run = Run({"plans.qpf", "/ecopy.qpf"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Read("copy.qpf"), Blocks({"SELECT 1", "SELECT 2"}));
}

// Trailers are holes, so the file stays small on disk while its last statement lies past
// the 4 GiB mark, where 32-bit file positions would wrap.
TEST_F(Extract, ReadsPastFourGibibytes) {
  const std::string path = Path("huge.qpf");
  plantest::WriteFile(path, plantest::Header(3101));
  plantest::MarkSparse(path);
  const std::uint64_t fourGiB = 4ull << 30;
  std::uint64_t offset = 8;
  int records = 0;
  {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    // Each step writes only the 8 fixed bytes and the 11-byte text, then moves on by 8 + 11 +
    // 65535 = 65554 bytes. This goes on until the offset passes 4 GiB, so the file's last
    // statement lies beyond it.
    while (offset <= fourGiB) {
      plantest::RecordParts parts;
      parts.text = "SELECT hole";
      parts.trailerLength = 65535;
      std::string record = plantest::Record(parts, false);
      record.resize(8 + parts.text.size());  // the trailer is left to the hole
      file.seekp(static_cast<std::streamoff>(offset));
      file.write(record.data(), static_cast<std::streamsize>(record.size()));
      offset += 8 + parts.text.size() + parts.trailerLength;
      ++records;
    }
    std::string last = Record("SELECT past 4 GiB");
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(last.data(), static_cast<std::streamsize>(last.size()));
    ++records;
    ASSERT_TRUE(file.flush());
  }
  const unsigned long long allocated = plantest::AllocatedBytes(path);
  // If more than a quarter of 4 GiB (1 GiB) is really on disk, the file system did not keep the
  // holes, and the test is skipped.
  if (allocated > fourGiB / 4) {
    GTEST_SKIP() << "this file system cannot keep a sparse file: " << allocated << " bytes on disk";
  }
  plantest::RunResult run = Run({"huge.qpf", "/eout.sql"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, Summary(records));
  std::string script = Read("out.sql");
  // Only the end of the script is compared: the last block, numbered with the count of all records
  // written.
  std::string tail = AsText("// Statement " + std::to_string(records) + "\nSELECT past 4 GiB\n;\n");
  ASSERT_GE(script.size(), tail.size());
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
}

// The /d lines explain a short script; the script itself does not change.
TEST_F(Extract, DebugDescribesTheFile) {
  plantest::RecordParts first;
  first.text = "ABC";
  first.trailerLength = 2;
  first.recordPrefix = 0xDEADBEEF;
  plantest::RecordParts empty;
  empty.recordPrefix = 1;
  // The second argument to Header sets the headerTail field, which the first debug line reports as
  // 9.
  const std::string whole = plantest::Header(3101, 9) + plantest::Record(first, false) + Record("B");
  // 8 fixed bytes and 4 of the 11 text bytes, so the input ends at 21 + 12 = 33, inside the text.
  const std::string cut = plantest::Header(3101) + plantest::Record(first, false) +
                          Record("never whole").substr(0, 12) ;
  const std::string stray = plantest::Header(3101) + plantest::Record(first, false) + "xyz";
  // The first record takes 40 + 3 + 2 = 45 bytes and ends at 53. Then 18 bytes of the empty record
  // take the input to 71, inside its extension block.
  const std::string extended = plantest::Header(3102) + plantest::Record(first, true) +
                               plantest::Record(empty, true).substr(0, 18);
  // 8 + 4 + 10 = 22 bytes of the last record, at offset 21, so the input ends at 43, inside its
  // trailer.
  const std::string trailerCut = plantest::Header(3101) + plantest::Record(first, false) +
                                 Record("LAST", 65535).substr(0, 8 + 4 + 10);
  // Each input gets exactly one line that says where it ends.
  const struct {
    const char* name;
    std::string file;
    std::string script;
    std::string debug;
  } cases[] = {
      {"whole", whole, Blocks({"ABC", "B"}),
       "debug: header magic 53 50 59 00, formatVersion 3101, extension block no, headerTail 9\n"
       "debug: record at offset 8: recordPrefix 0xDEADBEEF, trailerLength 2, textLength 3\n"
       "debug: record at offset 21: recordPrefix 0x12345678, trailerLength 0, textLength 1\n"
       "debug: the input ends at offset 30\n"},
      {"cut in a text", cut, Blocks({"ABC"}),
       "debug: header magic 53 50 59 00, formatVersion 3101, extension block no, headerTail 1\n"
       "debug: record at offset 8: recordPrefix 0xDEADBEEF, trailerLength 2, textLength 3\n"
       "debug: record at offset 21: recordPrefix 0x12345678, trailerLength 0, textLength 11\n"
       "debug: the input ends at offset 33 inside the statementText of the record at offset 21; "
       "that record is not exported\n"},
      {"stray bytes", stray, Blocks({"ABC"}),
       "debug: header magic 53 50 59 00, formatVersion 3101, extension block no, headerTail 1\n"
       "debug: record at offset 8: recordPrefix 0xDEADBEEF, trailerLength 2, textLength 3\n"
       "debug: the input ends at offset 24 inside the recordPrefix of a record at offset 21: "
       "3 stray bytes after the last whole record\n"},
      {"3102, cut in a block", extended, Blocks({"ABC", ""}),
       "debug: header magic 53 50 59 00, formatVersion 3102, extension block yes, headerTail 1\n"
       "debug: record at offset 8: recordPrefix 0xDEADBEEF, trailerLength 2, textLength 3\n"
       "debug: record at offset 53: recordPrefix 0x00000001, trailerLength 0, textLength 0\n"
       "debug: the input ends at offset 71 inside the extensionBlock of the record at offset 53; "
       "its text is empty, so it is still exported\n"},
      {"cut in a trailer", trailerCut, Blocks({"ABC", "LAST"}),
       "debug: header magic 53 50 59 00, formatVersion 3101, extension block no, headerTail 1\n"
       "debug: record at offset 8: recordPrefix 0xDEADBEEF, trailerLength 2, textLength 3\n"
       "debug: record at offset 21: recordPrefix 0x12345678, trailerLength 65535, textLength 4\n"
       "debug: the input ends at offset 43 inside the trailer of the record at offset 21; "
       "that record is exported\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("plans.qpf", c.file);
    plantest::RunResult plain = Run({"plans.qpf"});
    plantest::RunResult debug = Run({"plans.qpf", "/d"});
    EXPECT_EQ(debug.status, 0);
    EXPECT_EQ(debug.out, c.script);
    EXPECT_EQ(plain.out, c.script);
    // With /d the script stays the same. The debug lines come before everything a plain run writes
    // to standard error.
    EXPECT_EQ(debug.err, AsText(c.debug) + plain.err);
  }

  Write("short.qpf", "SPY");
  // "-d" works the same as "/d". A 3-byte file gets the header-size line and then the short-header
  // message, with status 1.
  plantest::RunResult run = Run({"short.qpf", "-d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, AsText("debug: the input holds 3 bytes, fewer than the 8-byte header\n" +
                            text::kShortHeader));
}

}  // namespace
