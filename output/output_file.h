// A file the run was asked to write, written so that a failed or stopped run leaves every
// file as it was and a finished one is on the disk. Open chooses one of four ways of
// writing (replacing_writer.h, appending_writer.h, in_place_writer.h, streaming_writer.h),
// each with its own promise. The input is never written, whatever name or link leads to it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "output/file_writer.h"
#include "platform/platform.h"

namespace stmtpick {

class OutputFile {
 public:
  using Outcome = output::Outcome;
  using Closer = output::Closer;

  // Before anything is opened: IsInput when path names the input file; Failed, with the
  // system's reason in *reason, when something is there that cannot be identified.
  static Outcome Check(const std::string& path, const platform::FileId& input,
                       std::string* reason);

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  explicit OutputFile(Closer close = platform::CloseWritten);
  // Undoes whatever a run that did not reach Commit wrote.
  ~OutputFile();

  // Failed: it cannot be opened or created; KeptLeft: a stopped run left the file's old
  // content aside (message() says where). Nothing has been changed then.
  Outcome Open(const std::string& path, bool append, bool text, const platform::FileId& input);
  std::FILE* stream() const { return writer_ ? writer_->stream() : nullptr; }
  // Why Open failed, in the system's words.
  const std::string& reason() const { return reason_; }
  // What a KeptLeft outcome says, whole.
  const std::string& message() const { return message_; }
  // Why a file that is not appended to is written in place, or "" when it is replaced.
  const std::string& inPlaceReason() const { return inPlaceReason_; }
  // Where its old content is kept until the run ends, or where a stopped run left it
  // (KeptLeft); "" when nowhere.
  const std::string& keptPath() const { return writer_ ? writer_->keptPath() : keptLeft_; }
  // Every write of the run goes through here. Returns how many bytes were written: fewer
  // than length when the write failed.
  std::size_t Write(const void* data, std::size_t length) { return writer_->Write(data, length); }
  // Puts the new content in place with its data on the disk; on failure undoes the run's
  // writes.
  Outcome Commit();

 private:
  // The one choice of a way of writing, once the path is known not to be the input.
  Outcome Choose(bool append, bool text, const platform::PathState& state,
                 const platform::FileId& existing);
  // Opens the file at path_ for writing in place and takes its lock: *opened and *created
  // say which file it is and whether this run made it.
  Outcome OpenLocked(bool append, bool text, bool readToo, FilePtr* file,
                     platform::FileId* opened, bool* created);
  // KeptLeft with its message when a stopped run left a copy of the file at path.
  Outcome LookForKeptCopy(const std::string& path, const platform::FileId& id);
  Outcome Failed();

  Closer close_;
  std::unique_ptr<output::FileWriter> writer_;
  bool committed_ = false;
  std::string inPlaceReason_;
  platform::FileId input_;
  std::string path_;
  std::string reason_;
  std::string message_;
  std::string keptLeft_;
};

}  // namespace stmtpick
