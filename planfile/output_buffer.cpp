#include "planfile/output_buffer.h"

#include <cstring>

namespace stmtpick {

OutputBuffer::OutputBuffer(std::FILE* to, std::size_t capacity)
    : to_(to), buffer_(new char[capacity]), capacity_(capacity) {}

bool OutputBuffer::Drain() {
  if (used_ > 0 && !failed_ && std::fwrite(buffer_.get(), 1, used_, to_) != used_) failed_ = true;
  used_ = 0;
  return !failed_;
}

bool OutputBuffer::Append(const char* data, std::size_t length) {
  if (failed_) return false;
  if (length > capacity_ - used_ && !Drain()) return false;
  if (length >= capacity_) {
    if (std::fwrite(data, 1, length, to_) != length) failed_ = true;
    return !failed_;
  }
  std::memcpy(buffer_.get() + used_, data, length);
  used_ += length;
  return true;
}

bool OutputBuffer::Flush() {
  if (!Drain() || std::fflush(to_) != 0 || std::ferror(to_)) failed_ = true;
  return !failed_;
}

}  // namespace stmtpick
