#include "output/file_writer.h"

#include <utility>

namespace stmtpick::output {

namespace {

// Writeback starts for every few MiB written: the final flush then has little to wait for,
// and the page cache holds no large backlog.
constexpr std::uint64_t kWritebackStep = 8 * 1024 * 1024;

}  // namespace

FileWriter::FileWriter(FilePtr file, Closer close) : file_(std::move(file)), close_(close) {
  stream_ = file_.get();
}

const std::string& FileWriter::keptPath() const { return noKeptPath_; }

std::size_t FileWriter::Write(const void* data, std::size_t length) {
  const std::size_t put = platform::Write(stream_, data, length);
  written_ += put;
  if (regular_ && written_ - writtenBack_ >= kWritebackStep) {
    platform::StartWriteback(stream_, start_ + writtenBack_, written_ - writtenBack_);
    writtenBack_ = written_;
  }
  return put;
}

Outcome FileWriter::FailCommit(std::string* reason) {
  *reason = platform::LastError();
  Undo();
  return Outcome::Failed;
}

Outcome FileWriter::CloseFile(std::string* reason) {
  // What an undo needs stays until the close has said that the bytes are there.
  stream_ = nullptr;
  return close_(&file_) ? Outcome::Done : FailCommit(reason);
}

bool FileWriter::FlushAndSync() {
  return std::fflush(stream_) == 0 && !std::ferror(stream_) &&
         (!regular_ || platform::SyncData(stream_));
}

}  // namespace stmtpick::output
