#include "output/output_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "output/appending_writer.h"
#include "output/in_place_writer.h"
#include "output/output_messages.h"
#include "output/replacing_writer.h"
#include "output/streaming_writer.h"

namespace stmtpick {

using output::Outcome;
using platform::FileId;
using platform::FileKind;
using platform::PathState;

namespace {

// The name still leads to the file opened: nobody replaced or removed it meanwhile.
bool StillNamed(const std::string& path, const FileId& opened) {
  FileId now;
  return platform::IdOfPath(path, &now) == PathState::Found && platform::SameFile(now, opened);
}

// What is at path: IsInput, Failed when it cannot be identified, else Done with *state.
Outcome Look(const std::string& path, const FileId& input, PathState* state, FileId* existing,
             std::string* reason) {
  // A stream of a file would be written beside its file, not in place of it: not at all.
  if (platform::NamesAStream(path)) {
    *reason = output::messages::kStreamName;
    return Outcome::Failed;
  }
  *state = platform::IdOfPath(path, existing);
  switch (*state) {
    case PathState::Missing: return Outcome::Done;
    case PathState::Unknown: *reason = platform::LastError(); return Outcome::Failed;
    case PathState::Found: break;
  }
  return platform::SameFile(*existing, input) ? Outcome::IsInput : Outcome::Done;
}

}  // namespace

OutputFile::OutputFile(Closer close) : close_(close) {}

OutputFile::~OutputFile() {
  if (writer_ && !committed_) writer_->Undo();
}

Outcome OutputFile::Check(const std::string& path, const FileId& input, std::string* reason) {
  PathState state;
  FileId existing;
  return Look(path, input, &state, &existing, reason);
}

Outcome OutputFile::Open(const std::string& path, bool append, bool text, const FileId& input) {
  input_ = input;
  path_ = path;
  PathState state;
  FileId existing;
  const Outcome looked = Look(path, input, &state, &existing, &reason_);
  if (looked != Outcome::Done) return looked;
  if (state == PathState::Found && existing.kind == FileKind::Directory) {
    reason_ = std::strerror(EISDIR);
    return Outcome::Failed;
  }
  return Choose(append, text, state, existing);
}

Outcome OutputFile::Choose(bool append, bool text, const PathState& state, const FileId& existing) {
  FilePtr file;
  FileId opened;
  bool created = false;
  // Appends are written in place, so that overlapping runs take turns; devices, pipes and
  // the system's own links too: they have no content to keep and no name to replace.
  if (append) {
    const Outcome open = OpenLocked(true, text, false, &file, &opened, &created);
    if (open != Outcome::Done) return open;
    if (opened.kind != FileKind::Regular) {
      writer_.reset(new output::StreamingWriter(std::move(file), close_));
    } else {
      writer_.reset(new output::AppendingWriter(std::move(file), opened.size, created, path_, close_));
    }
    return Outcome::Done;
  }
  const platform::LinkTarget target = platform::FollowLinks(path_);
  const bool isNew = state == PathState::Missing;
  // A file whose old content a stopped run left aside is not written again until the user
  // has put it back or thrown it away.
  if (!isNew && existing.kind == FileKind::Regular &&
      LookForKeptCopy(target.path, existing) != Outcome::Done) {
    return Outcome::KeptLeft;
  }
  const bool special = target.special || (!isNew && existing.kind != FileKind::Regular);
  if (!special) {
    // A file to be replaced is written as a new file beside it and renamed into place, but
    // only when the new file can be everything the old one was.
    // Asked before the run holds the file itself.
    const std::string held = isNew ? std::string() : platform::HeldAgainstReplacement(target.path);
    FilePtr old;
    if (!isNew) {
      // Only a file the user may write is replaced; the check goes through its handle.
      old = platform::OpenForWriting(target.path, true, text);
      if (!old) return Failed();
      if (platform::SameFile(platform::IdOfStream(old.get()), input_)) return Outcome::IsInput;
    }
    if (!isNew && existing.links > 1) {
      inPlaceReason_ = "it has " + std::to_string(existing.links) + " links";
    } else {
      inPlaceReason_ = held;
    }
    if (inPlaceReason_.empty()) {
      std::unique_ptr<platform::Replacement> replacement(new platform::Replacement);
      switch (replacement->Create(target.path, text)) {
        case platform::Replacement::Made::Yes:
          inPlaceReason_ = replacement->TakeAccessOf(isNew ? nullptr : &existing, old.get());
          if (inPlaceReason_.empty()) {
            writer_.reset(new output::ReplacingWriter(std::move(replacement), target.path, input_));
            return Outcome::Done;
          }
          break;
        case platform::Replacement::Made::NotAllowed:
          inPlaceReason_ = "its folder takes no new file";
          break;
        // No room for a second copy: writing over the only one could lose it.
        case platform::Replacement::Made::NoRoom:
        case platform::Replacement::Made::Failed: return Failed();
      }
    }
  } else {
    inPlaceReason_ = existing.kind == FileKind::Fifo                   ? "it is a named pipe"
                     : !isNew && existing.kind != FileKind::Regular ? "it is a device"
                                                                      : platform::kSpecialTargetReason;
  }

  // In place: the old content, if any, is read through the run's own locked handle.
  const bool keepOld = !isNew && !special;
  const Outcome open = OpenLocked(false, text, keepOld, &file, &opened, &created);
  if (open != Outcome::Done) return open;
  if (opened.kind != FileKind::Regular) {
    writer_.reset(new output::StreamingWriter(std::move(file), close_));
    return Outcome::Done;
  }
  std::unique_ptr<output::InPlaceWriter> inPlace(
      new output::InPlaceWriter(std::move(file), path_, close_));
  if (keepOld && !created && !inPlace->KeepOldContent(target.path, opened)) {
    const Outcome failed = Failed();
    inPlace->Undo();
    return failed;
  }
  writer_ = std::move(inPlace);
  return Outcome::Done;
}

Outcome OutputFile::OpenLocked(bool append, bool text, bool readToo, FilePtr* file, FileId* opened,
                               bool* created) {
  const std::string waiting = output::messages::Waiting(path_);
  // A run that waited for the lock looks again: the name may lead elsewhere by now.
  for (int attempt = 0;; ++attempt) {
    *file = platform::OpenForWriting(path_, append, text, created, readToo);
    if (!*file) return Failed();
    *opened = platform::IdOfStream(file->get());
    if (platform::SameFile(*opened, input_)) {
      file->reset();
      return Outcome::IsInput;
    }
    if (opened->kind != FileKind::Regular) return Outcome::Done;
    if (!platform::LockExclusive(file->get(), waiting)) return Failed();
    if (attempt >= 100 || StillNamed(path_, *opened)) break;
  }
  *opened = platform::IdOfStream(file->get());
  // Under the lock: a run that was stopped while it held it may have left a copy.
  if (!*created && LookForKeptCopy(platform::FollowLinks(path_).path, *opened) != Outcome::Done) {
    file->reset();
    return Outcome::KeptLeft;
  }
  return Outcome::Done;
}

Outcome OutputFile::LookForKeptCopy(const std::string& path, const FileId& id) {
  const std::string kept = platform::KeptCopy::LeftBehind(path, id);
  if (kept.empty()) return Outcome::Done;
  keptLeft_ = kept;
  message_ = output::messages::KeptLeft(path_, kept);
  return Outcome::KeptLeft;
}

Outcome OutputFile::Commit() {
  const Outcome committed = writer_->Commit(&reason_);
  committed_ = true;  // a failed commit has undone the run's writes itself
  return committed;
}

Outcome OutputFile::Failed() {
  reason_ = platform::LastError();
  return Outcome::Failed;
}

}  // namespace stmtpick
