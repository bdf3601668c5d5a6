// Gathers small writes and hands them to a stream in large pieces: no system call per record.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace stmtpick {

class OutputFile;

class OutputBuffer {
 public:
  // Messages are text for a person (standard error), written as platform::WriteMessage
  // writes it; bytes go as they are.
  static constexpr bool kMessages = true;
  // With file, the bytes go to the stream through the file's own Write.
  OutputBuffer(std::FILE* to, std::size_t capacity, OutputFile* file = nullptr,
               bool messages = !kMessages);

  // Returns false once any write to the stream has failed; later appends are dropped.
  bool Append(const char* data, std::size_t length);
  // Room for length bytes, to be filled at once: nullptr when a write failed, or when
  // length is more than the buffer holds (Append takes that). Up to kSlack bytes past the
  // room may be written too, for copies of a fixed size; they are not part of the output.
  static constexpr std::size_t kSlack = 64;
  char* Reserve(std::size_t length) {
    if (length <= capacity_ - used_ && !failed_) {
      char* room = buffer_.get() + used_;
      used_ += length;
      return room;
    }
    return ReserveAfterDrain(length);
  }
  // The free room, for a writer that fills it itself: its start, and its end in *end.
  char* FreeRoom(char** end) {
    *end = buffer_.get() + capacity_;
    return buffer_.get() + used_;
  }
  // That writer has filled the room up to upTo.
  void FilledUpTo(const char* upTo) {
    used_ = static_cast<std::size_t>(upTo - buffer_.get());
    if (saidOnStop_) heldForStop_.store(used_);
  }
  // Hands everything held to the stream and flushes it; false when anything failed.
  bool Flush();
  bool Failed() const { return failed_; }
  // How many bytes were appended so far, handed on or not.
  std::uint64_t Appended() const { return handedOn_ + used_; }
  // Hands on what is held when less than room is left.
  void KeepRoom(std::size_t room) {
    if (capacity_ - used_ < room) Drain();
  }
  // Drops everything appended after the first mark bytes: false when some of it has been
  // handed to the stream already.
  bool TakeBack(std::uint64_t mark);
  // Messages held here are written out by a stop that ends the run before they are; only
  // for a buffer that Append alone fills.
  void SayOnStop();
  ~OutputBuffer();

 private:
  bool Drain();
  char* ReserveAfterDrain(std::size_t length);
  bool Put(const char* data, std::size_t length);

  std::FILE* to_;
  OutputFile* file_;
  bool messages_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::uint64_t handedOn_ = 0;  // bytes given to the stream, or dropped by a failed write
  bool failed_ = false;
  bool saidOnStop_ = false;
  std::atomic<std::size_t> heldForStop_{0};  // what a stop writes: filled bytes only
};

}  // namespace stmtpick
