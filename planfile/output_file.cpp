#include "planfile/output_file.h"

#include <cerrno>
#include <cstring>

#include "planfile/messages.h"

namespace stmtpick {

using platform::FileId;
using platform::FileKind;
using platform::PathState;

namespace {

// Writeback starts for every few MiB written: the final flush then has little to wait for,
// and the page cache holds no large backlog.
constexpr std::uint64_t kWritebackStep = 8 * 1024 * 1024;

// The name still leads to the file opened: nobody replaced or removed it meanwhile.
bool StillNamed(const std::string& path, const FileId& opened) {
  FileId now;
  return platform::IdOfPath(path, &now) == PathState::Found && platform::SameFile(now, opened);
}

// Words for the person who runs the tool: on Windows names go to a console as typed.
void Say(const std::string& text) { platform::WriteMessage(stderr, text.data(), text.size()); }

}  // namespace

OutputFile::Outcome OutputFile::LookForKeptCopy(const std::string& path, const FileId& id) {
  const std::string kept = platform::KeptCopy::LeftBehind(path, id);
  if (kept.empty()) return Outcome::Done;
  keptLeft_ = kept;
  message_ = std::string(messages::kKeptLeftBefore) + path_ + messages::kKeptLeftIn + kept +
             messages::kKeptLeftCopy + path_ + messages::kKeptLeftAfter;
  return Outcome::KeptLeft;
}

OutputFile::Outcome OutputFile::Look(const std::string& path, const FileId& input,
                                     PathState* state, FileId* existing, std::string* reason) {
  *state = platform::IdOfPath(path, existing);
  switch (*state) {
    case PathState::Missing: return Outcome::Done;
    case PathState::Unknown: *reason = platform::LastError(); return Outcome::Failed;
    case PathState::Found: break;
  }
  return platform::SameFile(*existing, input) ? Outcome::IsInput : Outcome::Done;
}

OutputFile::Outcome OutputFile::Check(const std::string& path, const FileId& input,
                                      std::string* reason) {
  PathState state;
  FileId existing;
  return Look(path, input, &state, &existing, reason);
}

OutputFile::Outcome OutputFile::Open(const std::string& path, bool append, bool text,
                                     const FileId& input) {
  input_ = input;
  path_ = path;
  PathState state;
  FileId existing;
  Outcome looked = Look(path, input, &state, &existing, &reason_);
  if (looked != Outcome::Done) return looked;
  if (state == PathState::Found && existing.kind == FileKind::Directory) {
    reason_ = std::strerror(EISDIR);
    return Outcome::Failed;
  }

  // Appends are written in place, so that overlapping runs take turns; devices, pipes and
  // the system's own links too: they have no content to keep and no name to replace.
  if (append) return OpenInPlace(true, text, false);
  platform::LinkTarget target = platform::FollowLinks(path);
  // A file whose old content a stopped run left aside is not written again until the user
  // has put it back or thrown it away.
  if (state == PathState::Found && existing.kind == FileKind::Regular &&
      LookForKeptCopy(target.path, existing) != Outcome::Done) {
    return Outcome::KeptLeft;
  }
  const bool isNew = state == PathState::Missing;
  if (target.special || (!isNew && existing.kind != FileKind::Regular)) {
    inPlaceReason_ = existing.kind == FileKind::Fifo              ? "it is a named pipe"
                     : !isNew && existing.kind != FileKind::Regular ? "it is a device"
                                                                    : "it leads through /dev or /proc";
    return OpenInPlace(false, text, false);
  }

  // A file to be replaced is written as a new file beside it and renamed into place, but only
  // when the new file can be everything the old one was; otherwise the old file is written
  // in place with its old content kept aside until the run ends.
  FilePtr old;
  if (!isNew) {
    // Only a file the user may write is replaced; the check goes through its handle.
    old = platform::OpenForWriting(target.path, true, text);
    if (!old) return Failed();
    if (platform::SameFile(platform::IdOfStream(old.get()), input)) return Outcome::IsInput;
  }
  std::string why;
  if (!isNew && existing.links > 1) {
    why = "it has " + std::to_string(existing.links) + " links";
  } else {
    replacement_.reset(new platform::Replacement);
    switch (replacement_->Create(target.path, text)) {
      case platform::Replacement::Made::Yes:
        why = replacement_->TakeAccessOf(isNew ? nullptr : &existing, old.get());
        if (why.empty()) {
          target_ = target.path;
          stream_ = replacement_->stream();
          regular_ = true;
          return Outcome::Done;
        }
        break;
      case platform::Replacement::Made::NotAllowed: why = "its folder takes no new file"; break;
      // No room for a second copy: writing over the only one could lose it.
      case platform::Replacement::Made::NoRoom:
      case platform::Replacement::Made::Failed: {
        Outcome failed = Failed();
        replacement_.reset();
        return failed;
      }
    }
    replacement_.reset();
  }
  inPlaceReason_ = why;
  return OpenInPlace(false, text, !isNew);
}

OutputFile::Outcome OutputFile::OpenInPlace(bool append, bool text, bool keepOld) {
  const std::string waiting = std::string(messages::kWaitingBefore) + path_ + messages::kWaitingAfter;
  // A run that waited for the lock looks again: the name may lead elsewhere by now.
  FileId opened;
  for (int attempt = 0;; ++attempt) {
    inPlace_ = platform::OpenForWriting(path_, append, text, &created_, keepOld);
    if (!inPlace_) return Failed();
    opened = platform::IdOfStream(inPlace_.get());
    if (platform::SameFile(opened, input_)) {
      inPlace_.reset();
      return Outcome::IsInput;
    }
    regular_ = opened.kind == FileKind::Regular;
    if (!regular_) break;
    if (!platform::LockExclusive(inPlace_.get(), waiting)) return Failed();
    if (attempt >= 100 || StillNamed(path_, opened)) {
      opened = platform::IdOfStream(inPlace_.get());
      start_ = opened.size;
      break;
    }
  }
  stream_ = inPlace_.get();
  if (!regular_) return Outcome::Done;
  // Under the lock: a run that was stopped while it held it may have left a copy.
  const std::string target = platform::FollowLinks(path_).path;
  if (!created_ && LookForKeptCopy(target, opened) != Outcome::Done) {
    stream_ = nullptr;
    inPlace_.reset();
    return Outcome::KeptLeft;
  }
  if (append) {
    cutBack_ = true;
    foreign_ = std::string(messages::kForeignBefore) + path_ + messages::kForeignAfter;
    // A file made through a link is removed by its own name; the link stays.
    createdPath_ = created_ ? platform::FollowLinks(path_).path : std::string();
    platform::CutBackOnStop(stream_, start_, created_ ? &createdPath_ : nullptr, foreign_);
    return Outcome::Done;
  }
  // Written from the start over the old content, and cut to the new length only at the end:
  // putting the old content back never needs more room on the disk.
  cutAtCommit_ = true;
  if (keepOld && !created_) {
    kept_.reset(new platform::KeptCopy);
    if (!kept_->Make(target, opened, stream_)) {
      Outcome failed = Failed();
      kept_.reset();
      Undo();
      return failed;
    }
    kept_->SayIfNotRestored(std::string(messages::kNotRestoredBefore) + path_ +
                            messages::kNotRestoredIn + kept_->path() +
                            messages::kNotRestoredAfter);
  }
  start_ = 0;
  return Outcome::Done;
}

std::size_t OutputFile::Write(const void* data, std::size_t length) {
  const std::size_t put = platform::Write(stream_, data, length);
  written_ += put;
  if (regular_ && written_ - writtenBack_ >= kWritebackStep) {
    platform::StartWriteback(stream_, start_ + writtenBack_, written_ - writtenBack_);
    writtenBack_ = written_;
  }
  return put;
}

OutputFile::Outcome OutputFile::Commit() {
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
    Undo();
    return Outcome::Failed;
  }
  if (replacement_) {
    // The name may have come to mean the input since it was opened: look once more.
    FileId now;
    if (platform::IdOfPath(target_, &now) == PathState::Found && platform::SameFile(now, input_)) {
      Undo();
      return Outcome::IsInput;
    }
    if (!replacement_->Publish()) {
      Undo();
      return Outcome::Failed;
    }
    replacement_.reset();
    stream_ = nullptr;
    return Outcome::Done;
  }
  if (cutAtCommit_ && !platform::CutAtPosition(stream_)) {
    Outcome failed = Failed();
    Undo();
    return failed;
  }
  if (regular_ && !platform::SyncData(stream_)) {
    Undo();
    return Outcome::Failed;
  }
  // The cut-back and the kept copy stay until the close has said that the bytes are there.
  stream_ = nullptr;
  if (!close_(&inPlace_)) {
    Outcome failed = Failed();
    Undo();
    return failed;
  }
  cutBack_ = false;
  platform::ForgetStopUndo();
  // The new content is on the disk: the old one is no longer needed.
  if (kept_) kept_->Drop();
  kept_.reset();
  return Outcome::Done;
}

OutputFile::Outcome OutputFile::Failed() {
  reason_ = platform::LastError();
  return Outcome::Failed;
}

void OutputFile::Undo() {
  if (inPlace_ && cutBack_) {
    // Only the run's own bytes go: a file that another program wrote to meanwhile keeps them.
    switch (platform::CutBackNow()) {
      case platform::CutBack::Done: break;
      case platform::CutBack::Foreign: Say(foreign_); break;
      case platform::CutBack::Failed:
        Say(std::string(messages::kNotCutBefore) + path_ + messages::kNotCutAfter);
        break;
    }
  }
  // The old content of a file written in place goes back, under the lock still; where it
  // cannot, the copy stays and the user hears where.
  if (inPlace_ && kept_ && !kept_->Restore()) {
    Say(std::string(messages::kNotRestoredBefore) + path_ + messages::kNotRestoredIn +
        kept_->path() + messages::kNotRestoredAfter);
  }
  kept_.reset();
  cutBack_ = false;
  cutAtCommit_ = false;
  platform::ForgetStopUndo();
  stream_ = nullptr;
  inPlace_.reset();
  replacement_.reset();
}

OutputFile::~OutputFile() { Undo(); }

}  // namespace stmtpick
