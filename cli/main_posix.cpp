// stmtpick: writes the statements of a query plan file as a SQL script.
#include "cli/run.h"

#include "platform/platform.h"

int main(int argc, char* argv[]) {
  // Before the first write: a stopped run must find what to undo.
  stmtpick::platform::HandleStops();
  return stmtpick::RunStmtpick(argc, argv);
}
