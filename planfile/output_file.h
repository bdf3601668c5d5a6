// A file the run was asked to write, written so that a failed or stopped run leaves every
// file as it was and a finished one is on the disk: a file to be replaced is written as a
// new file beside itself and put in its place only once its data reached the disk; an
// append holds the file's lock from before its first write until its end, so overlapping
// runs take turns, and one that fails or is stopped is cut back to the old length. The input
// is never written, whatever name or link leads to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace stmtpick {

class OutputFile {
 public:
  // KeptLeft: a stopped run left the file's old content in a kept copy (message() says where).
  enum class Outcome { Done, IsInput, Failed, KeptLeft };

  // Before anything is opened: IsInput when path names the input file; Failed, with the
  // system's reason in *reason, when something is there that cannot be identified.
  static Outcome Check(const std::string& path, const platform::FileId& input,
                       std::string* reason);

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // How the finished file is closed: tests put a close that fails in its place.
  using Closer = bool (*)(FilePtr* stream);
  explicit OutputFile(Closer close = platform::CloseWritten) : close_(close) {}
  // Undoes whatever a run that did not reach Commit wrote.
  ~OutputFile();

  // Failed: it cannot be opened or created. Nothing has been changed then.
  Outcome Open(const std::string& path, bool append, bool text, const platform::FileId& input);
  std::FILE* stream() const { return stream_; }
  // Why Open failed, in the system's words.
  const std::string& reason() const { return reason_; }
  // What a KeptLeft outcome says, whole.
  const std::string& message() const { return message_; }
  // Why a file that is not appended to is written in place, or "" when it is replaced.
  const std::string& inPlaceReason() const { return inPlaceReason_; }
  // Where its old content is kept until the run ends, or where a stopped run left it
  // (KeptLeft); "" when nowhere.
  const std::string& keptPath() const { return kept_ ? kept_->path() : keptLeft_; }
  // Every write of the run goes through here: it also starts the disk's work early.
  // Returns how many bytes were written: fewer than length when the write failed.
  std::size_t Write(const void* data, std::size_t length);
  // Puts the new content in place with its data on the disk; on failure undoes the run's
  // writes.
  Outcome Commit();

 private:
  // What is at path: IsInput, Failed when it cannot be identified, else Done with *state.
  static Outcome Look(const std::string& path, const platform::FileId& input,
                      platform::PathState* state, platform::FileId* existing,
                      std::string* reason);
  Outcome OpenInPlace(bool append, bool text, bool keepOld);
  // KeptLeft with its message when a stopped run left a copy of the file at path.
  Outcome LookForKeptCopy(const std::string& path, const platform::FileId& id);
  void Undo();
  Outcome Failed();

  Closer close_;
  std::FILE* stream_ = nullptr;  // the replacement's, or inPlace_'s
  std::unique_ptr<platform::Replacement> replacement_;
  FilePtr inPlace_;
  std::unique_ptr<platform::KeptCopy> kept_;
  std::string inPlaceReason_;
  platform::FileId input_;
  std::string path_;
  std::string target_;       // the file that is replaced, links followed
  bool regular_ = false;     // a regular file: locked, synced, written back early
  bool cutBack_ = false;     // an append: cut back to start_ on failure
  bool cutAtCommit_ = false; // written over the old content: cut to the new length at the end
  bool created_ = false;     // the append made the file: removed on failure if still empty
  std::uint64_t start_ = 0;  // where the run's bytes begin in the file
  std::uint64_t written_ = 0;
  std::uint64_t writtenBack_ = 0;  // bytes whose writeback has been started
  std::string reason_;
  std::string message_;
  std::string keptLeft_;
  std::string foreign_;
  std::string createdPath_;  // the file an append made, links followed      // what a stop says when another program appended meanwhile
};

}  // namespace stmtpick
