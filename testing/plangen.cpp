// plangen: writes plan files with the tests' builder.
//   plangen sample FILE                        the bundled example
//   plangen bench FILE MIB VERSION [SEED]      about MIB mebibytes of random statements
//   plangen seeds FOLDER                       the fuzzer's seed inputs
//   plangen small FOLDER COUNT                 COUNT small plan files, for the per-file cost
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "testing/plan_builder.h"

namespace {

// Five records after a 3101 header, without the extended block, with texts that span lines and
// hold quotes and percent signs, and trailers of varied lengths.
std::string SamplePlan() {
  std::string plan = plantest::Header(3101);
  const struct {
    const char* text;
    std::uint16_t trailer;
  } records[] = {
      {"SELECT id, name FROM customers WHERE active = 1", 24},
      {"UPDATE orders\nSET status = 'shipped'\nWHERE id = 42", 0},
      {"SELECT name FROM products WHERE name LIKE 'A%'", 12},
      {"DELETE FROM sessions WHERE expires < GETDATE()", 40},
      {"INSERT INTO audit (note) VALUES ('100% done')", 3},
  };
  for (const auto& record : records) plan += plantest::Record(record.text, record.trailer, false);
  return plan;
}

// True only if every byte was written; an empty string counts as written.
bool WriteAll(std::FILE* out, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

using plantest::Record;

// Two option bytes (mode, /d and an ignored argument; separator), then a plan file: valid,
// cut and damaged ones.
int Seeds(const std::string& folder) {
  const std::string h1 = plantest::Header(3101);
  const std::string h2 = plantest::Header(3102);
  // plain holds a text record, an empty one and a one-byte one, each with its own trailer;
  // extended uses the 3102 layout.
  const std::string plain = h1 + Record("SELECT 1", 3, false) + Record("", 0, false) + Record("x", 9, false);
  const std::string extended = h2 + Record("SELECT 2", 1, true) + Record("", 0, true);
  // Each input's first byte is DecodeFuzzInput's flag byte and its second the separator. For
  // example, "\x85#" is append with /d, /m and /s#; "\xC1" is append with /x and /m; "\x0C" is /d
  // with the ignored /E; and "\3" is ExportReplace. The cut seeds drop the tail of plain or
  // extended so that the file ends inside a record. seed-raw-bytes keeps only the first 30 bytes
  // of a record with a 65535-byte trailer, so the file ends inside that trailer.
  const struct {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"seed-3101-export", std::string("\0\0", 2) + plain},
      {"seed-3102-append", std::string("\1#", 2) + extended},
      {"seed-repair-damaged", std::string("\2\0", 2) + "BAD!HEAD" + Record("y", 0, false)},
      {"seed-3101-cut-replace", std::string("\3\0", 2) + plain.substr(0, plain.size() - 5)},
      {"seed-3102-cut-block-debug", std::string("\4\0", 2) + extended.substr(0, extended.size() - 10)},
      {"seed-bad-magic", std::string("\0\0", 2) + "SPYX" + plain.substr(4)},
      {"seed-short-header", std::string("\0\0", 2) + h1.substr(0, 5)},
      // Only 3102 has the block: neighbours of it, and the largest value, must not.
      {"seed-3103-export", std::string("\0\0", 2) + plantest::Header(3103) + Record("SELECT 3", 2, false) +
                               Record("", 0, false)},
      {"seed-65535-append", std::string("\1\0", 2) + plantest::Header(65535) + Record("SELECT 4", 0, false) +
                                Record("z", 33, false)},
      {"seed-repair-debug", std::string("\6\0", 2) + plain},
      {"seed-ignored-argument-debug", std::string("\x0C\0", 2) + plain},
      {"seed-raw-bytes", std::string("\0G", 2) + h1 + Record(std::string("a\0b\r\n\x1A\xFF", 8), 0, false) +
                             Record("past the end", 65535, false).substr(0, 30)},
      // /c, and /tGO left of an /s that it overrides: SQL comments and a separator line.
      {"seed-comments-separator-line", std::string("\x31#", 2) + plain},
      {"seed-longest-text", std::string("\x10\0", 2) + h1 + Record(std::string(65535, 'L'), 0, false)},
      // Texts a client would misread: warned of, and with /x (and an append) refused.
      {"seed-client-commands", std::string("\x10\0", 2) + h2 +
                                   Record(".shell x", 1, true) + Record("SELECT 'a", 0, true) +
                                   Record("SELECT 1 \\! x\nGO", 2, true)},
      // /m with the plan file named twice: two sections, or two failures, in one script.
      {"seed-many-twice", std::string("\x90\0", 2) + plain},
      {"seed-many-append-debug", std::string("\x85#", 2) + extended},
      {"seed-many-bad-magic", std::string("\x80\0", 2) + "SPYX" + plain.substr(4)},
      {"seed-many-refused", std::string("\xC1\0", 2) + h1 + Record("SELECT $$ a", 0, false)},
      {"seed-many-repair", std::string("\x82\0", 2) + plain},
      {"seed-client-refused", std::string("\x51\0", 2) + h1 + Record("SELECT 1", 0, false) +
                                  Record("SELECT $$ a", 0, false)},
  };
  // Stops at the first seed that cannot be opened, written or closed; the seeds written before it
  // stay in the folder.
  for (const auto& seed : seeds) {
    std::string path = folder + "/" + seed.name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool ok = out && WriteAll(out, seed.bytes);
    if (!out || std::fclose(out) != 0 || !ok) {
      std::fprintf(stderr, "plangen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

// Writes one header, then random records until the bytes written reach at least target. Records
// collect in chunk, which is written out once it passes 1 MiB, so memory stays near that size. A
// MIB of 2 sets target to 2097152 bytes, and the last record can take the file past it by up to
// one record.
int Bench(std::FILE* out, std::uint64_t mebibytes, std::uint16_t version, unsigned seed) {
  const std::uint64_t target = mebibytes * 1024 * 1024;
  // The same seed always gives the same file, so runs of a benchmark can be compared.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> textLength(50, 400);
  std::uniform_int_distribution<int> trailerLength(0, 300);
  const std::string words = "SELECT col_a, col_b FROM big_table t JOIN other o ON t.id = o.id "
                            "WHERE t.value > 42 AND o.name LIKE 'x%' ORDER BY col_a ";
  std::string chunk = plantest::Header(version);
  std::uint64_t written = 0;
  std::string text;
  while (written + chunk.size() < target) {
    text.clear();
    // The text is the word sequence repeated and cut to 50 to 400 bytes, so it may end in the
    // middle of a word.
    int length = textLength(random);
    while (static_cast<int>(text.size()) < length) text += words;
    text.resize(static_cast<std::size_t>(length));
    plantest::RecordParts parts;
    parts.text = text;
    parts.trailerLength = static_cast<std::uint16_t>(trailerLength(random));
    parts.recordPrefix = static_cast<std::uint32_t>(random());
    // The extended layout is used only for version 3102; any other version goes into the header
    // with the plain layout.
    chunk += plantest::Record(parts, version == 3102);
    if (chunk.size() >= (1u << 20)) {
      if (!WriteAll(out, chunk)) return 1;
      written += chunk.size();
      chunk.clear();
    }
  }
  return WriteAll(out, chunk) ? 0 : 1;
}

// count small plan files of 1 to 50 records, both layouts, as a folder of captures holds.
int Small(const std::string& folder, unsigned count) {
  // Seeding with count makes the same COUNT always produce the same files.
  std::mt19937 random(count);
  std::uniform_int_distribution<int> records(1, 50);
  std::uniform_int_distribution<int> textLength(20, 300);
  const std::string words = "SELECT col_a, col_b FROM small_table WHERE id = 7 ORDER BY col_a ";
  for (unsigned i = 1; i <= count; ++i) {
    // Odd-numbered files get the 3101 layout and even-numbered ones the 3102 layout with its
    // block.
    const std::uint16_t version = i % 2 ? 3101 : 3102;
    std::string bytes = plantest::Header(version);
    for (int n = records(random); n > 0; --n) {
      std::string text;
      const int length = textLength(random);
      while (static_cast<int>(text.size()) < length) text += words;
      text.resize(static_cast<std::size_t>(length));
      plantest::RecordParts parts;
      parts.text = text;
      // Trailers are 0 to 63 bytes.
      parts.trailerLength = static_cast<std::uint16_t>(random() % 64);
      bytes += plantest::Record(parts, version == 3102);
    }
    char name[32];
    // Names are padded with zeros to five digits, as /small-00001.qpf, so they sort in the order
    // they were made up to 99999.
    std::snprintf(name, sizeof name, "/small-%05u.qpf", i);
    std::FILE* out = std::fopen((folder + name).c_str(), "wb");
    const bool ok = out && WriteAll(out, bytes);
    if (!out || std::fclose(out) != 0 || !ok) {
      std::fprintf(stderr, "plangen: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // seeds and small take a folder. sample and bench take a file, which is opened here and closed
  // below, and a failed close also makes the run fail.
  if (argc == 3 && std::strcmp(argv[1], "seeds") == 0) return Seeds(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "small") == 0) {
    return Small(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  }
  bool sample = argc == 3 && std::strcmp(argv[1], "sample") == 0;
  bool bench = (argc == 5 || argc == 6) && std::strcmp(argv[1], "bench") == 0;
  // Exit status 2 means a wrong command line and 1 means a failed write.
  if (!sample && !bench) {
    std::fputs("usage: plangen sample FILE | bench FILE MIB VERSION [SEED] | seeds FOLDER | small FOLDER COUNT\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  // Bench's SEED defaults to 1. MIB, VERSION and SEED are parsed without checks, so text that is
  // not a number reads as 0.
  int status = sample ? (WriteAll(out, SamplePlan()) ? 0 : 1)
                      : Bench(out, std::strtoull(argv[3], nullptr, 10),
                              static_cast<std::uint16_t>(std::atoi(argv[4])),
                              argc == 6 ? static_cast<unsigned>(std::atoi(argv[5])) : 1u);
  if (std::fclose(out) != 0) status = 1;
  if (status != 0) std::fprintf(stderr, "plangen: cannot write %s\n", argv[2]);
  return status;
}
