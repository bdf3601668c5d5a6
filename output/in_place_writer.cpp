#include "output/in_place_writer.h"

#include <utility>

#include "output/output_messages.h"

namespace stmtpick::output {

InPlaceWriter::InPlaceWriter(FilePtr file, const std::string& path, Closer close)
    : FileWriter(std::move(file), close), path_(path) {
  regular_ = true;
}

bool InPlaceWriter::KeepOldContent(const std::string& target, const platform::FileId& old) {
  std::unique_ptr<platform::KeptCopy> kept(new platform::KeptCopy);
  if (!kept->Make(target, old, stream_)) return false;
  notRestored_ = messages::NotRestored(path_, kept->path());
  kept->SayIfNotRestored(notRestored_);
  kept_ = std::move(kept);
  return true;
}

const std::string& InPlaceWriter::keptPath() const {
  return kept_ ? kept_->path() : FileWriter::keptPath();
}

Outcome InPlaceWriter::Commit(std::string* reason) {
  // Cut to the new length only now: until here an undo needs no new room on the disk.
  if (std::fflush(stream_) != 0 || std::ferror(stream_) || !platform::CutAtPosition(stream_) ||
      !platform::SyncData(stream_)) {
    return FailCommit(reason);
  }
  const Outcome closed = CloseFile(reason);
  if (closed == Outcome::Done && kept_) {
    kept_->Drop();
    kept_.reset();
  }
  return closed;
}

void InPlaceWriter::Undo() {
  // The old content goes back, under the lock still; where it cannot, the copy stays and
  // the user hears where.
  if (file_ && kept_ && !kept_->Restore()) Say(notRestored_);
  kept_.reset();
  stream_ = nullptr;
  file_.reset();
}

}  // namespace stmtpick::output
