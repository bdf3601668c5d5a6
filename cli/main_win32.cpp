// stmtpick.exe: writes the statements of a query plan file as a SQL script.
#include "cli/run.h"

// The mingw-w64 runtime may expand * and ? in arguments; the tool takes them as typed.
extern "C" {
int _dowildcard = 0;
}

int main(int argc, char* argv[]) { return stmtpick::RunStmtpick(argc, argv); }
