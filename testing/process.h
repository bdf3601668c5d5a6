// Runs the built tool as a process, as a user's script would.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plantest {

struct RunOptions {
  std::string workDir;     // the child's working folder; empty: the test's own
  std::string stdoutPath;  // standard output goes to this file instead of being captured
  bool stdoutAppend = false;
  std::string stderrPath;  // likewise for standard error
  bool stderrAppend = false;
  bool stderrToStdout = false;  // 2>&1
  // POSIX only: these standard descriptors are closed in the child (bit 0 for standard
  // input, 1 for output, 2 for error), and a limit on the size of any file it writes,
  // with SIGXFSZ ignored so that the write fails instead (0: no limit).
  unsigned closedStandard = 0;
  unsigned long long fileSizeLimit = 0;
};

struct RunResult {
  int status = -1;
  std::string out;  // empty when stdoutPath was given or standard output was closed
  std::string err;  // likewise
};

// The arguments after the tool's name, passed exactly as given.
RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options = {});

class TempDir;
// Runs the tool with the folder as its working folder.
RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args);

// How a line feed written to a text stream arrives in the file.
extern const char* const kNewline;
// With every "\n" written as kNewline: what a text stream makes of text.
std::string AsText(const std::string& text);

// Marks a new, empty file as sparse where the file system needs telling (NTFS).
void MarkSparse(const std::string& path);
// How many bytes the file really occupies on disk.
unsigned long long AllocatedBytes(const std::string& path);

// Makes a named pipe; false where the system has none.
bool MakeFifo(const std::string& path);

// The other end of a named pipe, served by a thread of the test: it writes bytes into the
// pipe, or reads everything from it. Finish() releases a peer that the tool never met and
// waits for it.
class FifoPeer {
 public:
  static FifoPeer Writer(const std::string& path, const std::string& bytes);
  static FifoPeer Reader(const std::string& path);
  FifoPeer(FifoPeer&&) = default;
  ~FifoPeer();
  // What a reader read.
  std::string Finish();

 private:
  FifoPeer() = default;
  struct State;
  std::unique_ptr<State> state_;
};

// The ANSI code page on Windows; 0 elsewhere.
unsigned AnsiCodePage();

// True on Windows, where a leading slash makes the first argument an option too.
extern const bool kWindows;

}  // namespace plantest
