/*
 * Gathers writes in a buffer and hands them on in large pieces, through platform::WriteMessage, an
 * OutputFile's Write or fwrite. handedOn_ counts the bytes that have left the buffer, so TakeBack
 * can only drop bytes still held. After SayOnStop, heldForStop_ follows the filled length so that
 * a stop writes only finished bytes.
 */
#include "planfile/output_buffer.h"

#include <cstring>

#include "output/output_file.h"

namespace stmtpick {

OutputBuffer::OutputBuffer(std::FILE* to, std::size_t capacity, OutputFile* file, bool messages)
    : to_(to), file_(file), messages_(messages), buffer_(new char[capacity + kSlack]),
      capacity_(capacity) {}

bool OutputBuffer::Put(const char* data, std::size_t length) {
  if (messages_) return platform::WriteMessage(to_, data, length);
  return (file_ ? file_->Write(data, length) : std::fwrite(data, 1, length, to_)) == length;
}

bool OutputBuffer::Drain() {
  // From here on they are the stream's: a stop meanwhile does not write them twice.
  if (saidOnStop_) heldForStop_.store(0);
  if (used_ > 0 && !failed_ && !Put(buffer_.get(), used_)) failed_ = true;
  handedOn_ += used_;
  used_ = 0;
  return !failed_;
}

bool OutputBuffer::Append(const char* data, std::size_t length) {
  if (failed_) return false;
  // When the piece does not fit in the free room, the held bytes go first, so the output keeps its
  // order.
  if (length > capacity_ - used_ && !Drain()) return false;
  // With capacity 4096, a 5000-byte piece goes straight to the stream after the drain.
  if (length >= capacity_) {
    handedOn_ += length;
    if (!Put(data, length)) failed_ = true;
    return !failed_;
  }
  std::memcpy(buffer_.get() + used_, data, length);
  used_ += length;
  if (saidOnStop_) heldForStop_.store(used_);
  return true;
}

char* OutputBuffer::ReserveAfterDrain(std::size_t length) {
  if (failed_ || length > capacity_ || !Drain()) return nullptr;
  char* room = buffer_.get() + used_;
  used_ += length;
  return room;
}

void OutputBuffer::SayOnStop() {
  saidOnStop_ = true;
  heldForStop_.store(used_);
  platform::SayOnStop(buffer_.get(), &heldForStop_);
}

OutputBuffer::~OutputBuffer() {
  if (saidOnStop_) platform::SayOnStop(nullptr, nullptr);
}

bool OutputBuffer::TakeBack(std::uint64_t mark) {
  // With handedOn_ 4096, mark 4000 returns false, and mark 4100 keeps 4 bytes.
  if (mark < handedOn_ || failed_) return false;
  used_ = static_cast<std::size_t>(mark - handedOn_);
  if (saidOnStop_) heldForStop_.store(used_);
  return true;
}

bool OutputBuffer::Flush() {
  // ferror also catches a write error that an earlier call left on the stream.
  if (!Drain() || std::fflush(to_) != 0 || std::ferror(to_)) failed_ = true;
  return !failed_;
}

}  // namespace stmtpick
