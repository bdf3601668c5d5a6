// The /d lines in this process: what each record read gives, and the one line that says
// where the input ends.
#include "planfile/diagnostics.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "planfile/failure.h"
#include "platform/platform.h"
#include "testing/files.h"

namespace stmtpick {
namespace {

// What the diagnostics write while told the calls, read back from their stream.
std::string LinesOf(bool enabled, const std::function<void(Diagnostics&)>& calls) {
  // Each call gets its own temporary folder, so no case reads lines left behind by another case.
  plantest::TempDir dir;
  const std::string path = dir / "lines";
  std::string lines;
  {
    // The stream is opened in binary mode so the bytes compared later are exactly the ones
    // Diagnostics wrote, with no newline translation.
    FilePtr stream(std::fopen(path.c_str(), "wb"));
    // This is EXPECT rather than ASSERT because gtest's ASSERT macros return void, which this
    // function, returning a string, cannot do.
    EXPECT_TRUE(stream);
    Diagnostics diagnostics(enabled, stream.get());
    calls(diagnostics);
    // The flush and the end of this inner scope, where FilePtr lets go of the stream, both come
    // before the file is read back.
    diagnostics.Flush();
  }
  return plantest::ReadFile(path);
}

// Builds the read for a record whose fixed fields and text are all whole. The prefix and
// trailerLength are fixed, so Whole(8, 3) prints exactly the record8 line below, with textLength
// 3.
RecordRead Whole(std::uint64_t offset, std::uint16_t textLength) {
  RecordRead read;
  read.outcome = RecordOutcome::Statement;
  read.offset = offset;
  read.fieldsWhole = true;
  read.fields = PlanRecord{0x01020304, 7, textLength};
  return read;
}

// With fieldsWhole the fields come from Whole with textLength 40, so a record line is printed
// before the end line. Without it nothing about the fields is known. For example,
// CutIn(TrailerLength, 26, false) with the input ending at 31 gives 31 - 26 = 5 stray bytes.
RecordRead CutIn(RecordField field, std::uint64_t offset, bool fieldsWhole) {
  RecordRead read = fieldsWhole ? Whole(offset, 40) : RecordRead{};
  read.outcome = RecordOutcome::Cut;
  read.offset = offset;
  read.endsIn = field;
  return read;
}

// Only the offset is set. The cases use this as the read that finds no more input.
RecordRead EndAt(std::uint64_t offset) {
  RecordRead read;
  read.offset = offset;
  return read;
}

// Each case runs twice. With diagnostics enabled it must give exactly its lines; disabled, the
// same calls must write nothing.
TEST(Diagnostics, RecordLinesAndWhereTheInputEnds) {
  struct Case {
    const char* name;
    std::function<void(Diagnostics&)> calls;
    std::string lines;
  };
  // The line that Whole(8, 3) gives, shared by the cases that start with it.
  const std::string record8 =
      "debug: record at offset 8: recordPrefix 0x01020304, trailerLength 7, textLength 3\n";
  const Case cases[] = {
      {"a whole record, then the end",
       [](Diagnostics& d) {
         d.Record(Whole(8, 3), 26);
         d.Record(EndAt(26), 26);
       },
       record8 + "debug: the input ends at offset 26\n"},
      {"stray bytes: the fixed fields not whole",
       [](Diagnostics& d) { d.Record(CutIn(RecordField::TrailerLength, 26, false), 31); },
       "debug: the input ends at offset 31 inside the trailerLength of a record at offset 26: "
       "5 stray bytes after the last whole record\n"},
      {"cut in the text, and the empty read after it says nothing more",
       [](Diagnostics& d) {
         // The line for the cut record comes first; the empty read that follows must not add a
         // second line about where the input ends.
         d.Record(CutIn(RecordField::Text, 8, true), 20);
         d.Record(EndAt(20), 20);
       },
       "debug: record at offset 8: recordPrefix 0x01020304, trailerLength 7, textLength 40\n"
       "debug: the input ends at offset 20 inside the statementText of the record at offset 8; "
       "that record is not exported\n"},
      {"an empty text with its extension block cut still counts",
       [](Diagnostics& d) {
         // A textLength of 0 means the whole text was read, so this record still counts even
         // though its extension block is cut.
         RecordRead read = Whole(8, 0);
         read.endsIn = RecordField::ExtensionBlock;
         d.Record(read, 20);
         d.Record(EndAt(20), 20);
       },
       "debug: record at offset 8: recordPrefix 0x01020304, trailerLength 7, textLength 0\n"
       "debug: the input ends at offset 20 inside the extensionBlock of the record at offset 8; "
       "its text is empty, so it is still exported\n"},
      {"cut in the trailer",
       [](Diagnostics& d) {
         d.Record(Whole(8, 3), 19);
         // The trailer-cut line already says where the input ends, at 21. The end read after it
         // must stay silent, as must the whole-record read that came before it.
         d.TrailerCut(Whole(8, 3), 21);
         d.Record(EndAt(21), 21);
       },
       record8 + "debug: the input ends at offset 21 inside the trailer of the record at offset 8; "
                 "that record is exported\n"},
      {"a failed read",
       [](Diagnostics& d) {
         RecordRead read = EndAt(8);
         read.outcome = RecordOutcome::Error;
         read.endsIn = RecordField::Prefix;
         // The failure text is printed after the colon just as given.
         read.failure = "Input/output error";
         d.Record(read, 8);
       },
       "debug: the input ends at offset 8, where reading the record failed: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinesOf(true, c.calls), c.lines);
    EXPECT_EQ(LinesOf(false, c.calls), "");
  }
}

// A line longer than the usual room (a long path) arrives whole.
// A file that could not be finished names the system's reason under /d, before the
// message (a close that fails, as some file systems report a failed write only there).
TEST(Diagnostics, AFailedCommitSaysWhy) {
  plantest::TempDir dir;
  const std::string path = dir / "out";
  const std::string lines = LinesOf(true, [&path](Diagnostics& diagnostics) {
    // Its commit step sets errno to EIO and reports failure, so Commit fails after the write has
    // succeeded.
    OutputFile file([](FilePtr*) {
      errno = EIO;
      return false;
    });
    ASSERT_EQ(file.Open(path, true, false, platform::FileId()), OutputFile::Outcome::Done);
    ASSERT_EQ(file.Write("x", 1), 1u);
    const OutputFile::Outcome committed = file.Commit();
    ASSERT_EQ(committed, OutputFile::Outcome::Failed);
    // FailToCommit returns 1 as the run's status. Its debug line must name the reason taken from
    // errno.
    EXPECT_EQ(FailToCommit(diagnostics, file, committed, path, messages::kCannotWriteScript), 1);
  });
  // strerror is called at run time, so the expected wording matches whatever this platform's C
  // library uses for EIO.
  EXPECT_EQ(lines, "debug: cannot finish writing " + path + ": " + std::strerror(EIO) + "\n");
}

TEST(Diagnostics, LongLinesArriveWhole) {
  // A 3000-byte path, to check that a line much longer than usual is not cut.
  const std::string path(3000, 'p');
  EXPECT_EQ(LinesOf(true, [&](Diagnostics& d) { d.CannotOpen(path, "Permission denied"); }),
            "debug: cannot open " + path + ": Permission denied\n");
  // With an empty reason, InPlace writes no line at all.
  EXPECT_EQ(LinesOf(true, [&](Diagnostics& d) { d.InPlace(path, "", ""); }), "");
  EXPECT_EQ(LinesOf(true, [&](Diagnostics& d) { d.InPlace(path, "it has 2 links", "." + path); }),
            "debug: writing " + path + " in place: it has 2 links; its old content is kept in ." +
                path + " until the run ends\n");
}

}  // namespace
}  // namespace stmtpick
