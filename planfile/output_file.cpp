#include "planfile/output_file.h"

#include <cerrno>
#include <cstring>

namespace stmtpick {

using platform::FileId;
using platform::FileKind;
using platform::PathState;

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
  PathState state;
  FileId existing;
  Outcome looked = Look(path, input, &state, &existing, &reason_);
  if (looked != Outcome::Done) return looked;
  if (state == PathState::Found && existing.kind == FileKind::Directory) {
    reason_ = std::strerror(EISDIR);
    return Outcome::Failed;
  }

  // A new file, or a regular file with one name, is written beside itself and renamed into
  // place. Devices, pipes, files with more names and the system's own links are written in
  // place: a rename would change what their other names or their users see.
  platform::LinkTarget target = platform::FollowLinks(path);
  const bool isNew = state == PathState::Missing;
  const bool soleName = !isNew && existing.kind == FileKind::Regular && existing.links == 1;
  if (!target.special && (isNew || (soleName && !append))) {
    if (!isNew) {
      // Only a file the user may write is replaced; the check goes through its handle.
      FilePtr old = platform::OpenForWriting(target.path, true, text);
      if (!old) return Failed();
      if (platform::SameFile(platform::IdOfStream(old.get()), input)) return Outcome::IsInput;
    }
    stream_ = platform::CreateTemporaryBeside(target.path, text, &temporary_);
    if (stream_) {
      target_ = target.path;
      platform::TakeAccessOf(stream_.get(), isNew ? nullptr : &existing);
      return Outcome::Done;
    }
    // A folder where no file can be created: the old file is written in place, as it can.
  }

  stream_ = platform::OpenForWriting(path, append, text);
  if (!stream_) return Failed();
  FileId opened = platform::IdOfStream(stream_.get());
  if (platform::SameFile(opened, input)) {
    stream_.reset();
    return Outcome::IsInput;
  }
  if (opened.kind == FileKind::Regular) {
    if (append) {
      cutBack_ = true;
      appendStart_ = opened.size;
    } else if (!platform::Truncate(stream_.get(), 0)) {
      Outcome failed = Failed();
      stream_.reset();
      return failed;
    }
  }
  return Outcome::Done;
}

OutputFile::Outcome OutputFile::Commit() {
  bool written = std::fflush(stream_.get()) == 0 && !std::ferror(stream_.get());
  if (!written) {
    Undo();
    return Outcome::Failed;
  }
  cutBack_ = false;
  if (!CloseChecked(stream_)) {
    Undo();
    return Outcome::Failed;
  }
  if (temporary_.empty()) return Outcome::Done;
  // The name may have come to mean the input since it was opened: look once more.
  FileId now;
  if (platform::IdOfPath(target_, &now) == PathState::Found && platform::SameFile(now, input_)) {
    Undo();
    return Outcome::IsInput;
  }
  if (!platform::MoveOver(temporary_, target_)) {
    Undo();
    return Outcome::Failed;
  }
  temporary_.clear();
  return Outcome::Done;
}

OutputFile::Outcome OutputFile::Failed() {
  reason_ = platform::LastError();
  return Outcome::Failed;
}

void OutputFile::Undo() {
  if (stream_ && cutBack_) platform::Truncate(stream_.get(), appendStart_);
  cutBack_ = false;
  stream_.reset();
  if (!temporary_.empty()) platform::RemoveFile(temporary_);
  temporary_.clear();
}

OutputFile::~OutputFile() { Undo(); }

}  // namespace stmtpick
