/*
 * Finishes a file written beside its target: Commit flushes the stream, checks once more that the
 * target does not now name the input, and only then publishes the replacement; Undo drops the
 * replacement, leaving the old file as it was.
 */
#include "output/replacing_writer.h"

#include <utility>

namespace stmtpick::output {

ReplacingWriter::ReplacingWriter(std::unique_ptr<platform::Replacement> replacement,
                                 std::string target, const platform::FileId& input)
    : replacement_(std::move(replacement)), target_(std::move(target)), input_(input) {
  // Writes go through the replacement's own stream, so stream_ is cleared whenever replacement_ is
  // released.
  stream_ = replacement_->stream();
  regular_ = true;
}

Outcome ReplacingWriter::Commit(std::string* reason) {
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) return FailCommit(reason);
  // The name may have come to mean the input since it was opened: look once more.
  platform::FileId now;
  if (platform::IdOfPath(target_, &now) == platform::PathState::Found &&
      platform::SameFile(now, input_)) {
    Undo();
    return Outcome::IsInput;
  }
  if (!replacement_->Publish()) return FailCommit(reason);
  replacement_.reset();
  stream_ = nullptr;
  return Outcome::Done;
}

void ReplacingWriter::Undo() {
  replacement_.reset();
  stream_ = nullptr;
}

}  // namespace stmtpick::output
