// The POSIX half of the test support's system facts, file helpers and pipe ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "testing/facts.h"
#include "testing/fifo_peer.h"
#include "testing/files.h"
#include "testing/pipe_end.h"

namespace plantest {

const char* const kNewline = "\n";
const bool kWindows = false;

bool UnderWine() { return false; }

void AppendAsAnotherProgram(const std::string& path, const std::string& bytes) {
  const int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (file < 0) throw std::runtime_error("cannot open " + path);
  const ssize_t put = write(file, bytes.data(), bytes.size());
  close(file);
  if (put != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("cannot append to " + path);
}

void MarkSparse(const std::string&) {}

unsigned long long AllocatedBytes(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  return static_cast<unsigned long long>(info.st_blocks) * 512;
}

std::string PipePath(const std::string& folder, const std::string& name) {
  std::string path = (std::filesystem::path(folder) / name).string();
  return MakeFifo(path) ? path : std::string();
}

namespace pipe_end {


PipeEnd Prepare(const std::string&, bool) {
  // A tool that closes its end early must fail the peer's write, not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  return kNoPipe;
}

PipeEnd Open(const std::string& path, bool writer, PipeEnd) {
  // Never inherited by a tool started meanwhile, which would keep the pipe from ending.
  int pipe = open(path.c_str(), (writer ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  return pipe < 0 ? kNoPipe : pipe;
}

std::ptrdiff_t Write(PipeEnd pipe, const char* data, std::size_t length) {
  return write(static_cast<int>(pipe), data, length);
}

std::ptrdiff_t Read(PipeEnd pipe, char* data, std::size_t length) {
  return read(static_cast<int>(pipe), data, length);
}

void Close(PipeEnd pipe) { close(static_cast<int>(pipe)); }

void Release(const std::string& path, bool writer) {
  int release = open(path.c_str(), (writer ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC);
  if (release >= 0) close(release);
}

}  // namespace pipe_end

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }

bool RunAsRoot() { return geteuid() == 0; }

bool MarkHidden(const std::string&) { return false; }
bool IsHidden(const std::string&) { return false; }

unsigned AnsiCodePage() { return 0; }

}  // namespace plantest
