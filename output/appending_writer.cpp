#include "output/appending_writer.h"

#include <utility>

#include "output/output_messages.h"

namespace stmtpick::output {

AppendingWriter::AppendingWriter(FilePtr file, std::uint64_t start, bool created,
                                 const std::string& path, Closer close)
    : FileWriter(std::move(file), close), path_(path) {
  regular_ = true;
  start_ = start;
  foreign_ = std::string(messages::kForeignBefore) + path_ + messages::kForeignAfter;
  // A file made through a link is removed by its own name; the link stays.
  if (created) createdPath_ = platform::FollowLinks(path_).path;
  platform::CutBackOnStop(stream_, start_, created ? &createdPath_ : nullptr, foreign_);
}

Outcome AppendingWriter::Commit(std::string* reason) {
  if (!FlushAndSync()) return FailCommit(reason);
  const Outcome closed = CloseFile(reason);
  if (closed == Outcome::Done) platform::ForgetCutBack();
  return closed;
}

void AppendingWriter::Undo() {
  // Still under the lock when the file is open. Only the run's own bytes go: a file that
  // another program wrote to meanwhile keeps them.
  switch (platform::CutBackNow()) {
    case platform::CutBack::Done:
    case platform::CutBack::Foreign: break;  // said by the cut-back itself
    case platform::CutBack::Failed: Say(messages::NotCut(path_)); break;
  }
  stream_ = nullptr;
  file_.reset();
}

}  // namespace stmtpick::output
