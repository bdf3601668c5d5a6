// What the database clients that run a script would make of a statement text: a line or a
// token that a client runs as a command of its own, and a text that ends inside a quote, a
// comment or a parenthesis, which takes in the statements after it.
#pragma once

#include <cstddef>

#include "planfile/plain_text.h"

namespace stmtpick {

// The clients, in the order their warnings come.
enum Client : unsigned { kSqlite3 = 0, kPsql = 1, kSqlcmd = 2, kClientCount = 3 };
constexpr unsigned kAllClients = (1u << kClientCount) - 1;
const char* ClientName(unsigned client);

// What one client would make of a text: nullptr where nothing was found.
struct ClientFinding {
  const char* command = nullptr;  // what runs, in words: "a backslash command that psql runs"
  std::size_t commandAt = 0;      // where in the text it begins
  const char* open = nullptr;     // what the text ends inside: "a string"
  std::size_t openAt = 0;         // where that begins
};

struct ClientCheck {
  ClientFinding clients[kClientCount];
  unsigned commands = 0;  // a bit per client (1 << client) that would run a command
  unsigned open = 0;      // a bit per client that reads the text as unfinished
  bool Any() const { return (commands | open) != 0; }
  // The text is refused for any of these clients.
  bool Refused(unsigned clients) const { return ((commands | open) & clients) != 0; }
};

// One pass over the text as the script holds it: up to its first zero byte.
ClientCheck CheckStatementText(const char* text, std::size_t length);

// A quick look, for the text of every record. Plain: the common text that no client reads
// as more than SQL and that holds no zero byte: one line, with no command at its start, of
// plain code, '...' strings and parentheses, all closed; CheckStatementText finds nothing in
// it. Open: the same but that it ends inside such a string or parenthesis;
// CheckStatementText finds no command in it, and some client reads it as unfinished. Other
// says nothing: CheckStatementText decides.
plain::Look LookAtText(const char* text, std::size_t length);
inline bool IsPlainText(const char* text, std::size_t length) {
  return LookAtText(text, length) == plain::Look::Plain;
}

// The vector steps with which the machine can take the quick look and the copy of a text in
// one pass (plain::CopyIfPlain): 2 AVX2, 1 SSSE3 alone, 0 none.
int QuickCopyLevel();

// "sqlite3" gives its bit; anything else 0.
unsigned ClientNamed(const char* name);

}  // namespace stmtpick
