/*
 * Runs one end of a named pipe on its own thread so that a test can feed or drain the tool. Each
 * factory fills a heap State, prepares the pipe on the caller's thread and starts a thread that
 * opens, transfers, closes and sets done. A held writer pauses after its first bytes and meets
 * WaitUntilWritten and Send through the State's mutex and condition variable. Finish, which the
 * destructor also runs, lets the thread finish and joins it.
 */
#include "testing/fifo_peer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "testing/pipe_end.h"

namespace plantest {

// The FifoPeer owns this while its thread holds a plain pointer to it, so the thread must be
// joined before the State goes, as Finish and the destructor do.
struct FifoPeer::State {
  std::string path;
  bool writer = false;
  std::string bytes;
  // This is the largest size_t, so a reader with no limit stops only at the end of the pipe.
  std::size_t limit = static_cast<std::size_t>(-1);
  bool held = false;
  std::thread thread;
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool written = false;  // a held writer's first bytes are all in the pipe
  bool released = false;
  std::string rest;
};

namespace {

void WriteAll(pipe_end::PipeEnd pipe, const std::string& bytes) {
  std::size_t written = 0;
  // A short write continues from where it stopped; a failed or zero write, or no pipe, leaves the
  // rest unwritten.
  while (pipe != pipe_end::kNoPipe && written < bytes.size()) {
    std::ptrdiff_t put = pipe_end::Write(pipe, bytes.data() + written, bytes.size() - written);
    if (put <= 0) break;
    written += static_cast<std::size_t>(put);
  }
}

}  // namespace

FifoPeer FifoPeer::Writer(const std::string& path, const std::string& bytes) {
  return StartWriter(path, bytes, false);
}

FifoPeer FifoPeer::HeldWriter(const std::string& path, const std::string& bytes) {
  return StartWriter(path, bytes, true);
}

FifoPeer FifoPeer::StartWriter(const std::string& path, const std::string& bytes, bool held) {
  FifoPeer peer;
  peer.state_.reset(new State);
  State* state = peer.state_.get();
  state->path = path;
  state->writer = true;
  state->bytes = bytes;
  state->held = held;
  pipe_end::PipeEnd prepared = pipe_end::Prepare(path, true);
  state->thread = std::thread([state, prepared] {
    pipe_end::PipeEnd pipe = pipe_end::Open(state->path, true, prepared);
    WriteAll(pipe, state->bytes);
    if (state->held) {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->written = true;
      state->changed.notify_all();
      // Blocks until Send or Finish sets released; rest then holds whatever Send stored, and stays
      // empty if only Finish let the writer go.
      state->changed.wait(lock, [state] { return state->released; });
      lock.unlock();
      WriteAll(pipe, state->rest);
    }
    if (pipe != pipe_end::kNoPipe) pipe_end::Close(pipe);
    state->done = true;
  });
  return peer;
}

FifoPeer FifoPeer::Reader(const std::string& path, std::size_t limit) {
  FifoPeer peer;
  peer.state_.reset(new State);
  State* state = peer.state_.get();
  state->path = path;
  state->limit = limit;
  pipe_end::PipeEnd prepared = pipe_end::Prepare(path, false);
  state->thread = std::thread([state, prepared] {
    pipe_end::PipeEnd pipe = pipe_end::Open(state->path, false, prepared);
    char buffer[65536];
    std::ptrdiff_t got;
    while (pipe != pipe_end::kNoPipe && state->bytes.size() < state->limit &&
           (got = pipe_end::Read(pipe, buffer,
                           std::min(sizeof buffer, state->limit - state->bytes.size()))) > 0) {
      state->bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (pipe != pipe_end::kNoPipe) pipe_end::Close(pipe);
    state->done = true;
  });
  return peer;
}

void FifoPeer::WaitUntilWritten() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // Returns at once when the thread has already finished, whether or not it was held.
  state_->changed.wait(lock, [this] { return state_->written || state_->done; });
}

void FifoPeer::Send(const std::string& rest) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->rest = rest;
  state_->released = true;
  state_->changed.notify_all();
}

std::string FifoPeer::Finish() {
  // A moved-from peer has no State and yields an empty string; a second call, after the join,
  // returns the same bytes again.
  if (!state_ || !state_->thread.joinable()) return state_ ? state_->bytes : std::string();
  if (state_->held) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }
  // A peer the tool never met (it failed, or never started) waits in its open or read:
  // opening and closing the other end without waiting lets it go on to the end.
  while (!state_->done) {
    // Repeated every 5 ms until done is set, whichever wait the thread is in.
    pipe_end::Release(state_->path, state_->writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // bytes is read only after the join, once the thread no longer appends to it.
  state_->thread.join();
  return state_->bytes;
}

FifoPeer::FifoPeer(FifoPeer&&) noexcept = default;
FifoPeer::~FifoPeer() { Finish(); }

}  // namespace plantest
