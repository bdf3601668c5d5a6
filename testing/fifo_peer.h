// The other end of a named pipe, served by a thread of the test, for runs that read or
// write a pipe and for runs the test stops while they wait for one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace plantest {

// Makes a named pipe; false where the system has none.
bool MakeFifo(const std::string& path);
// A named pipe for a FifoPeer: a FIFO made at folder/name on POSIX, a name in the system's
// pipe namespace on Windows (the peer makes the pipe). Empty where there is none.
std::string PipePath(const std::string& folder, const std::string& name);

// It writes bytes into the pipe, or reads everything from it. Finish() releases a peer that
// the tool never met and waits for it.
class FifoPeer {
 public:
  static FifoPeer Writer(const std::string& path, const std::string& bytes);
  // Writes bytes, then holds the pipe open, so that the tool waits for more, until Send.
  static FifoPeer HeldWriter(const std::string& path, const std::string& bytes);
  // Reads at most limit bytes, then closes its end.
  static FifoPeer Reader(const std::string& path, std::size_t limit = static_cast<std::size_t>(-1));
  FifoPeer(FifoPeer&&) noexcept;
  ~FifoPeer();
  // A held writer's bytes are all in the pipe.
  void WaitUntilWritten();
  // A held writer writes rest and closes the pipe.
  void Send(const std::string& rest);
  // What a reader read.
  std::string Finish();

 private:
  FifoPeer() = default;
  static FifoPeer StartWriter(const std::string& path, const std::string& bytes, bool held);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace plantest
