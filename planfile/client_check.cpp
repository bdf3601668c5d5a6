#include "planfile/client_check.h"

#include <cstdint>
#include <cstring>

#include "planfile/plain_text.h"
#include "platform/platform.h"

namespace stmtpick {

namespace {

// Where a client's reading of the text stands.
enum Mode : unsigned {
  kCode,
  kSingle,    // '...', '' doubled
  kEscaped,   // psql's E'...', where a backslash escapes the next byte
  kDouble,    // "...", "" doubled
  kBracket,   // [...]; T-SQL doubles ]]
  kBacktick,  // sqlite3's `...`
  kDollar,    // psql's $tag$...$tag$
  kLine,      // -- to the end of the line
  kBlock,     // /* ... */, nested in psql and T-SQL
  kModeCount
};

constexpr std::uint32_t Bit(unsigned client, unsigned mode) {
  return std::uint32_t{1} << (client * kModeCount + mode);
}

// For each byte, a bit for every client and mode in which that byte must be looked at; the
// rest pass unseen, which is what keeps a clean text cheap.
struct ByteTable {
  std::uint32_t bits[256] = {};
  constexpr void Mark(unsigned client, unsigned mode, const char* bytes) {
    for (; *bytes != '\0'; ++bytes) bits[static_cast<unsigned char>(*bytes)] |= Bit(client, mode);
  }
};

constexpr ByteTable MakeByteTable() {
  ByteTable table;
  for (unsigned client = 0; client < kClientCount; ++client) {
    for (unsigned mode = 0; mode < kModeCount; ++mode) {
      table.Mark(client, mode, "\n");
      table.bits[0] |= Bit(client, mode);  // the script ends each text at a zero byte
    }
    table.Mark(client, kSingle, "'");
    table.Mark(client, kDouble, "\"");
    table.Mark(client, kBlock, "*");
  }
  // sqlcmd replaces $(name) wherever it stands, strings and comments included.
  for (unsigned mode = 0; mode < kModeCount; ++mode) table.Mark(kSqlcmd, mode, "$");
  table.Mark(kSqlite3, kCode, "'\"`[-/;");
  table.Mark(kSqlite3, kBracket, "]");
  table.Mark(kSqlite3, kBacktick, "`");
  table.Mark(kPsql, kCode, "'\"$-/()\\:");
  table.Mark(kPsql, kEscaped, "'\\");
  table.Mark(kPsql, kDollar, "$");
  table.Mark(kPsql, kBlock, "/");
  table.Mark(kSqlcmd, kCode, "'\"[-/");
  table.Mark(kSqlcmd, kBracket, "]");
  table.Mark(kSqlcmd, kBlock, "/");
  return table;
}

constexpr ByteTable kByteTable = MakeByteTable();


#if STMTPICK_NIBBLES
// The bits of the 16 bytes from start on that may matter, for a processor with SSSE3 and no
// AVX2; bytes past length give none (length >= 16).
__attribute__((target("ssse3"))) inline std::uint64_t Bits16(const unsigned char* text,
                                                             std::size_t start,
                                                             std::size_t length,
                                                             const plain::Ssse3::Tables& tables) {
  if (start >= length) return 0;
  const std::size_t at = start + 16 <= length ? start : length - 16;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
  return plain::Ssse3::Bits16(plain::Ssse3::Marked16(bytes, tables)) >> (start - at);
}

// The masks of the 64-byte blocks from start on, up to kBlocks of them; returns how many.
constexpr std::size_t kBlockBytes = 64;
constexpr std::size_t kBlocks = 4;
__attribute__((target("ssse3"))) std::size_t Blocks16(const unsigned char* text,
                                                      std::size_t start, std::size_t length,
                                                      std::uint64_t* masks) {
  plain::Ssse3::Tables tables;
  plain::Ssse3::Make(&tables);
  std::size_t count = 0;
  for (; count < kBlocks && start < length; ++count, start += kBlockBytes) {
    masks[count] = Bits16(text, start, length, tables) |
                   Bits16(text, start + 16, length, tables) << 16 |
                   Bits16(text, start + 32, length, tables) << 32 |
                   Bits16(text, start + 48, length, tables) << 48;
  }
  return count;
}

__attribute__((target(STMTPICK_AVX2))) inline std::uint64_t Matters32(
    const unsigned char* bytes, const plain::Avx2::Tables& tables) {
  plain::Avx2::Chunk chunk;
  plain::Avx2::Load(&chunk, bytes);
  plain::Avx2::Mark(&chunk, tables);
  return plain::Avx2::Bits(chunk);
}

// length >= 32.
__attribute__((target(STMTPICK_AVX2))) std::size_t Blocks32(const unsigned char* text,
                                                            std::size_t start,
                                                            std::size_t length,
                                                            std::uint64_t* masks) {
  plain::Avx2::Tables tables;
  plain::Avx2::Make(&tables);
  std::size_t count = 0;
  for (; count < kBlocks && start + kBlockBytes <= length; ++count, start += kBlockBytes) {
    masks[count] = Matters32(text + start, tables) | Matters32(text + start + 32, tables) << 32;
  }
  if (count == kBlocks || start >= length) return count;
  // The last, short block: its 32-byte halves read from the end of the text.
  std::uint64_t mask = 0;
  for (std::size_t half = 0; half < kBlockBytes && start + half < length; half += 32) {
    const std::size_t from = start + half;
    const std::size_t at = from + 32 <= length ? from : length - 32;
    mask |= Matters32(text + at, tables) >> (from - at) << half;
  }
  masks[count] = mask;
  return count + 1;
}

// 2: AVX2, 1: SSSE3, 0: neither; asked once.
int VectorLevel() {
  static const int level = platform::VectorLevel();
  return level;
}
#endif



bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// PostgreSQL's identifier bytes: a letter, an underscore or any byte above 127 starts one;
// digits and $ may follow.
bool IsIdentStart(unsigned char c) { return IsLetter(c) || c == '_' || c >= 0x80; }
bool IsIdentCont(unsigned char c) { return IsIdentStart(c) || IsDigit(c) || c == '$'; }
// psql's variable names: letters, digits, underscores, bytes above 127.
bool IsVariableByte(unsigned char c) { return IsIdentStart(c) || IsDigit(c); }
// A word of T-SQL, for sqlcmd's first word on a line.
bool IsWordByte(unsigned char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '@' || c == '#' || c == '$';
}

struct Reading {
  unsigned mode = kCode;
  unsigned depth = 0;         // nested block comments
  unsigned parens = 0;        // psql: open parentheses
  std::size_t resume = 0;     // the bytes before this are taken
  std::size_t openedAt = 0;   // where the quote or comment began
  std::size_t tagAt = 0;      // psql: the dollar quote's "$tag$"
  std::size_t tagLength = 0;
  std::size_t parenAt = 0;    // psql: the outermost open parenthesis
  std::size_t codeFrom = 0;   // psql: where the plain code since the last quote or comment began
};

class Scan {
 public:
  Scan(const unsigned char* text, std::size_t length) : text_(text), length_(length) {}

  ClientCheck Run();

 private:
  unsigned char At(std::size_t i) const { return i < length_ ? text_[i] : 0; }
  void Command(unsigned client, const char* what, std::size_t at) {
    if (check_.commands & (1u << client)) return;
    check_.commands |= 1u << client;
    check_.clients[client].command = what;
    check_.clients[client].commandAt = at;
  }
  void Open(Reading& reading, unsigned mode, std::size_t at, std::size_t taken = 1) {
    reading.mode = mode;
    reading.openedAt = at;
    reading.resume = at + taken;
  }
  // A doubled quote stays inside; a single one closes.
  void Close(Reading& reading, std::size_t i, unsigned char quote) {
    if (At(i + 1) == quote) {
      reading.resume = i + 2;
    } else {
      reading.mode = kCode;
    }
  }
  bool Comment(Reading& reading, std::size_t i, bool nested);
  // Most bytes neither begin a comment nor stand in one: those skip the call.
  bool InComment(Reading& reading, std::size_t i, bool nested) {
    const unsigned char c = text_[i];
    return (c == '-' || c == '/' || reading.mode >= kLine) && Comment(reading, i, nested);
  }
  void StepSqlite(std::size_t i);
  void StepPsql(std::size_t i);
  void StepPsqlMode(Reading& reading, std::size_t i, unsigned char c);
  void StepSqlcmd(std::size_t i);
  void LineStart(std::size_t at);
  bool Together(std::size_t i);
  bool Visit(std::size_t i);
  ClientCheck Finish();
  bool ContinuesIdentifier(std::size_t i, std::size_t from) const;
  std::size_t DollarTag(std::size_t i) const;
  bool Variable(std::size_t i) const;
  void SqlcmdLine(std::size_t at);

  const unsigned char* text_;
  std::size_t length_;
  Reading reading_[kClientCount];
  // sqlite3 runs a dot line only where the SQL read so far is empty or ends with ";".
  bool sqliteSeen_ = false;
  std::size_t busyUntil_ = 0;  // some client has taken the bytes before this
  std::size_t sqlitePlainFrom_ = 0;
  ClientCheck check_;
};

// "--" and "/*" begin comments for every client; the other bytes are the caller's.
bool Scan::Comment(Reading& reading, std::size_t i, bool nested) {
  const unsigned char c = text_[i];
  if (reading.mode == kCode) {
    if (c == '-' && At(i + 1) == '-') {
      Open(reading, kLine, i, 2);
      return true;
    }
    if (c == '/' && At(i + 1) == '*') {
      Open(reading, kBlock, i, 2);
      reading.depth = 1;
      return true;
    }
    return false;
  }
  if (reading.mode == kLine) {
    if (c == '\n') reading.mode = kCode;
    return true;
  }
  if (reading.mode == kBlock) {
    if (c == '*' && At(i + 1) == '/') {
      reading.resume = i + 2;
      if (--reading.depth == 0) reading.mode = kCode;
    } else if (nested && c == '/' && At(i + 1) == '*') {
      reading.resume = i + 2;
      ++reading.depth;
    }
    return true;
  }
  return false;
}

void Scan::StepSqlite(std::size_t i) {
  Reading& reading = reading_[kSqlite3];
  const unsigned char c = text_[i];
  reading.resume = i + 1;
  if (reading.mode == kCode && !sqliteSeen_) {
    for (std::size_t at = sqlitePlainFrom_; at < i && !sqliteSeen_; ++at) {
      sqliteSeen_ = !IsSpace(text_[at]);
    }
  }
  if (!InComment(reading, i, false)) {
    switch (reading.mode) {
      case kCode:
        if (c == ';') {
          sqliteSeen_ = false;
        } else if (!IsSpace(c)) {
          sqliteSeen_ = true;
          if (c == '\'') Open(reading, kSingle, i);
          if (c == '"') Open(reading, kDouble, i);
          if (c == '`') Open(reading, kBacktick, i);
          if (c == '[') Open(reading, kBracket, i);
        }
        break;
      case kSingle: if (c == '\'') Close(reading, i, c); break;
      case kDouble: if (c == '"') Close(reading, i, c); break;
      case kBacktick: if (c == '`') Close(reading, i, c); break;
      case kBracket: if (c == ']') reading.mode = kCode; break;
      default: break;
    }
  }
  sqlitePlainFrom_ = reading.resume;
}

// PostgreSQL reads "a$b" and "x1$$" as one identifier: a $ after an identifier's bytes
// continues it, after a number's, or a closing quote's, it begins a token.
bool Scan::ContinuesIdentifier(std::size_t i, std::size_t from) const {
  while (i > from && IsIdentCont(text_[i - 1])) {
    if (IsIdentStart(text_[i - 1])) return true;
    --i;
  }
  return false;
}

// The length of the "$tag$" or "$$" that begins at i, or 0.
std::size_t Scan::DollarTag(std::size_t i) const {
  std::size_t end = i + 1;
  if (At(end) != '$') {
    if (!IsIdentStart(At(end))) return 0;
    while (end < length_ && IsVariableByte(text_[end])) ++end;
    if (At(end) != '$') return 0;
  }
  return end + 1 - i;
}

// ":name", ":'name'" or ":"name"" at i, the colon.
bool Scan::Variable(std::size_t i) const {
  std::size_t at = i + 1;
  const unsigned char quote = At(at);
  if (quote == '\'' || quote == '"') ++at;
  const std::size_t nameAt = at;
  while (at < length_ && IsVariableByte(text_[at])) ++at;
  if (at == nameAt) return false;
  return (quote != '\'' && quote != '"') || At(at) == quote;
}

void Scan::StepPsql(std::size_t i) {
  Reading& reading = reading_[kPsql];
  const unsigned char c = text_[i];
  reading.resume = i + 1;
  const unsigned before = reading.mode;
  StepPsqlMode(reading, i, c);
  if (reading.mode == kCode && before != kCode) reading.codeFrom = reading.resume;
}

void Scan::StepPsqlMode(Reading& reading, std::size_t i, unsigned char c) {
  if (InComment(reading, i, true)) return;
  switch (reading.mode) {
    case kCode:
      switch (c) {
        case '\'': {
          // E'...' (any letter case) where the E begins a token: "1E'" is a number's junk.
          const bool escaped = i > reading.codeFrom && (text_[i - 1] | 0x20) == 'e' &&
                               (i - 1 == reading.codeFrom || !IsIdentCont(text_[i - 2]));
          Open(reading, escaped ? kEscaped : kSingle, i);
          if (escaped) reading.openedAt = i - 1;
          break;
        }
        case '"': Open(reading, kDouble, i); break;
        case '(':
          if (reading.parens++ == 0) reading.parenAt = i;
          break;
        case ')': if (reading.parens > 0) --reading.parens; break;
        case '\\': Command(kPsql, "a backslash command that psql runs", i); break;
        case ':':
          if (At(i + 1) == ':') {
            reading.resume = i + 2;  // a cast
          } else if (Variable(i)) {
            Command(kPsql, "a variable that psql replaces", i);
          }
          break;
        case '$':
          if (!ContinuesIdentifier(i, reading.codeFrom)) {
            if (const std::size_t tag = DollarTag(i)) {
              Open(reading, kDollar, i, tag);
              reading.tagAt = i;
              reading.tagLength = tag;
            }
          }
          break;
        default: break;
      }
      break;
    case kSingle: if (c == '\'') Close(reading, i, c); break;
    case kEscaped:
      if (c == '\\') {
        reading.resume = i + 2;
      } else if (c == '\'') {
        Close(reading, i, c);
      }
      break;
    case kDouble: if (c == '"') Close(reading, i, c); break;
    case kDollar:
      if (c == '$' && length_ - i >= reading.tagLength &&
          std::memcmp(text_ + i, text_ + reading.tagAt, reading.tagLength) == 0) {
        reading.mode = kCode;
        reading.resume = i + reading.tagLength;
      }
      break;
    default: break;
  }
}

void Scan::StepSqlcmd(std::size_t i) {
  Reading& reading = reading_[kSqlcmd];
  const unsigned char c = text_[i];
  reading.resume = i + 1;
  if (c == '$' && At(i + 1) == '(') Command(kSqlcmd, "a $( variable that sqlcmd replaces", i);
  if (InComment(reading, i, true)) return;
  switch (reading.mode) {
    case kCode:
      if (c == '\'') Open(reading, kSingle, i);
      if (c == '"') Open(reading, kDouble, i);
      if (c == '[') Open(reading, kBracket, i);
      break;
    case kSingle: if (c == '\'') Close(reading, i, c); break;
    case kDouble: if (c == '"') Close(reading, i, c); break;
    case kBracket: if (c == ']') Close(reading, i, c); break;
    default: break;
  }
}

bool WordIs(const unsigned char* word, std::size_t length, const char* name) {
  if (std::strlen(name) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if ((word[i] | 0x20) != static_cast<unsigned char>(name[i])) return false;
  }
  return true;
}

// sqlcmd reads its commands from the start of any line, inside a string or comment too.
void Scan::SqlcmdLine(std::size_t at) {
  std::size_t i = at;
  while (i < length_ && (text_[i] == ' ' || text_[i] == '\t')) ++i;
  if (i >= length_) return;
  // Most lines begin with none of the bytes a command does.
  switch (text_[i] | 0x20) {
    case 'g': case 'e': case 'q': case 'r': case ':': case '!': break;
    default: return;
  }
  const bool colon = text_[i] == ':';
  if (colon) ++i;
  if (At(i) == '!' && At(i + 1) == '!') {
    Command(kSqlcmd, "a line that sqlcmd runs as a command", i - (colon ? 1 : 0));
    return;
  }
  std::size_t end = i;
  while (end < length_ && IsWordByte(text_[end])) ++end;
  static const char* const kBare[] = {"go", "exit", "quit", "reset", "ed"};
  static const char* const kColon[] = {"r",     "out",   "setvar", "connect",    "on",
                                       "error", "exit",  "quit",   "reset",      "ed",
                                       "list",  "listvar", "serverlist", "perftrace", "xml",
                                       "help"};
  const unsigned char* word = text_ + i;
  bool found = false;
  if (colon) {
    for (const char* name : kColon) found = found || WordIs(word, end - i, name);
  } else {
    for (const char* name : kBare) found = found || WordIs(word, end - i, name);
  }
  if (found) Command(kSqlcmd, "a line that sqlcmd runs as a command or a batch end", i - (colon ? 1 : 0));
}

// The stops of most texts, where every client reads the byte alike: a '...' string that
// opens and closes for all three, and a parenthesis. True when the byte at i is taken.
bool Scan::Together(std::size_t i) {
  const unsigned mode = reading_[kSqlite3].mode;
  if ((mode != kCode && mode != kSingle) || reading_[kPsql].mode != mode ||
      reading_[kSqlcmd].mode != mode) {
    return false;
  }
  const unsigned char c = text_[i];
  Reading& psql = reading_[kPsql];
  if (psql.mode == kCode) {
    if (c == '(' || c == ')') {
      if (c == ')') {
        if (psql.parens > 0) --psql.parens;
      } else if (psql.parens++ == 0) {
        psql.parenAt = i;
      }
      sqliteSeen_ = true;
      return true;
    }
    if (c == '*' || c == ']') {  // plain code to every client
      sqliteSeen_ = true;
      return true;
    }
    // Where psql would read E'...', each client goes its own way.
    if (c != '\'' || (i > psql.codeFrom && (text_[i - 1] | 0x20) == 'e')) return false;
    for (Reading& reading : reading_) {
      reading.mode = kSingle;
      reading.openedAt = i;
    }
    sqliteSeen_ = true;
    return true;
  }
  if (c != '\'') return c != '\n' && c != '$';  // nothing else counts inside a string
  if (At(i + 1) == '\'') {
    for (Reading& reading : reading_) reading.resume = i + 2;
    busyUntil_ = i + 2;
    return true;
  }
  for (Reading& reading : reading_) reading.mode = kCode;
  psql.codeFrom = i + 1;
  sqlitePlainFrom_ = i + 1;
  return true;
}

void Scan::LineStart(std::size_t at) {
  const Reading& sqlite = reading_[kSqlite3];
  if (At(at) == '.' && at < length_ && sqlite.mode == kCode && !sqliteSeen_) {
    Command(kSqlite3, "a line that sqlite3 runs as a command", at);
  }
  SqlcmdLine(at);
}

// The byte at i, which some client may read: false once the text ends there.
bool Scan::Visit(std::size_t i) {
  if (text_[i] == '\0') {
    length_ = i;
    return false;
  }
  if (i >= busyUntil_ && Together(i)) return true;
  if (i >= reading_[kSqlite3].resume) StepSqlite(i);
  if (i >= reading_[kPsql].resume) StepPsql(i);
  if (i >= reading_[kSqlcmd].resume) StepSqlcmd(i);
  for (const Reading& reading : reading_) {
    if (reading.resume > busyUntil_) busyUntil_ = reading.resume;
  }
  if (text_[i] == '\n') LineStart(i + 1);
  return true;
}

#if STMTPICK_NIBBLES
// The look with AVX2 (length >= 32).
__attribute__((target(STMTPICK_AVX2), flatten)) plain::Look Look32(const unsigned char* text,
                                                                   std::size_t length) {
  plain::Avx2::Tables tables;
  plain::Avx2::Make(&tables);
  return plain::LookAt<plain::Avx2, false>(nullptr, text, length, tables);
}

// Likewise with SSSE3 alone; and for a text of 16 to 31 bytes, its first and its last 16.
__attribute__((target("ssse3"), flatten)) plain::Look Look16(const unsigned char* text,
                                                             std::size_t length) {
  using plain::Ssse3;
  Ssse3::Tables tables;
  Ssse3::Make(&tables);
  if (length >= 32) return plain::LookAt<Ssse3, false>(nullptr, text, length, tables);
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + length - 16));
  const std::uint64_t mask = Ssse3::Bits16(Ssse3::Marked16(first, tables)) |
                             Ssse3::Bits16(Ssse3::Marked16(last, tables)) >> (32 - length) << 16;
  plain::Reading reading(text, length);
  if (!reading.TakeEach(mask, 0)) return plain::Look::Other;
  return reading.Closed() ? plain::Look::Plain : plain::Look::Open;
}
#endif

ClientCheck Scan::Run() {
  LineStart(0);
#if STMTPICK_NIBBLES
  const int level = length_ >= 16 ? VectorLevel() : 0;
  if (level > 0) {
    std::uint64_t masks[kBlocks];
    for (std::size_t start = 0; start < length_; start += kBlockBytes * kBlocks) {
      const std::size_t count = level == 2 && length_ >= 32 ? Blocks32(text_, start, length_, masks)
                                                            : Blocks16(text_, start, length_, masks);
      for (std::size_t block = 0; block < count; ++block) {
        for (std::uint64_t mask = masks[block]; mask != 0; mask &= mask - 1) {
          if (!Visit(start + kBlockBytes * block + static_cast<unsigned>(__builtin_ctzll(mask)))) {
            return Finish();
          }
        }
      }
    }
    return Finish();
  }
#endif
  // Byte by byte, passing over what no client reads in the mode it is in.
  for (std::size_t i = 0;; ++i) {
    const std::uint32_t wanted = Bit(kSqlite3, reading_[kSqlite3].mode) |
                                 Bit(kPsql, reading_[kPsql].mode) |
                                 Bit(kSqlcmd, reading_[kSqlcmd].mode);
    while (i < length_ && (kByteTable.bits[text_[i]] & wanted) == 0) ++i;
    if (i >= length_ || !Visit(i)) break;
  }
  return Finish();
}

ClientCheck Scan::Finish() {
  // Most texts leave every client in plain code (a line comment ends with the text's line).
  constexpr unsigned kClosed = 1u << kCode | 1u << kLine;
  if ((kClosed >> reading_[kSqlite3].mode & kClosed >> reading_[kPsql].mode &
       kClosed >> reading_[kSqlcmd].mode & 1u) != 0 &&
      reading_[kPsql].parens == 0) {
    return check_;
  }
  static const char* const kOpen[kModeCount] = {
      nullptr,         "a string",          "a string",      "a double-quoted name",
      "a bracketed name", "a backtick-quoted name", "a dollar-quoted body", nullptr,
      "a block comment"};
  for (unsigned client = 0; client < kClientCount; ++client) {
    const Reading& reading = reading_[client];
    const char* open = kOpen[reading.mode];
    std::size_t at = reading.openedAt;
    if (!open && reading.parens > 0) {
      open = "a parenthesis";
      at = reading.parenAt;
    }
    if (!open) continue;
    check_.open |= 1u << client;
    check_.clients[client].open = open;
    check_.clients[client].openAt = at;
  }
  return check_;
}

}  // namespace

const char* ClientName(unsigned client) {
  static const char* const kNames[kClientCount] = {"sqlite3", "psql", "sqlcmd"};
  return client < kClientCount ? kNames[client] : "?";
}

unsigned ClientNamed(const char* name) {
  for (unsigned client = 0; client < kClientCount; ++client) {
    if (std::strcmp(name, ClientName(client)) == 0) return 1u << client;
  }
  return 0;
}

plain::Look LookAtText(const char* text, std::size_t length) {
#if STMTPICK_NIBBLES
  if (length < 16) return plain::Look::Other;
  const int level = VectorLevel();
  if (level == 0) return plain::Look::Other;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  if (!plain::FirstLinePlain(bytes, length)) return plain::Look::Other;
  return level == 2 && length >= 32 ? Look32(bytes, length) : Look16(bytes, length);
#else
  (void)text;
  (void)length;
  return plain::Look::Other;
#endif
}

int QuickCopyLevel() {
#if STMTPICK_NIBBLES
  return VectorLevel();
#else
  return 0;
#endif
}

ClientCheck CheckStatementText(const char* text, std::size_t length) {
  return Scan(reinterpret_cast<const unsigned char*>(text), length).Run();
}

}  // namespace stmtpick
