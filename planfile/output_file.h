// A file the run was asked to write, written so that a failed run leaves every file as it
// was: a file to be replaced is written beside itself under a temporary name and renamed over
// the old one only once everything reached the disk; an append that fails is cut back to
// the old length. The input is never written, whatever name or link leads to it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace stmtpick {

class OutputFile {
 public:
  enum class Outcome { Done, IsInput, Failed };

  // Before anything is opened: IsInput when path names the input file; Failed, with the
  // system's reason in *reason, when something is there that cannot be identified.
  static Outcome Check(const std::string& path, const platform::FileId& input,
                       std::string* reason);

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile() = default;
  // Undoes whatever a run that did not reach Commit wrote.
  ~OutputFile();

  // Failed: it cannot be opened or created. Nothing has been changed then.
  Outcome Open(const std::string& path, bool append, bool text, const platform::FileId& input);
  std::FILE* stream() const { return stream_.get(); }
  // Why Open failed, in the system's words.
  const std::string& reason() const { return reason_; }
  // Closes the stream and puts the new file in place; on failure undoes the run's writes.
  Outcome Commit();

 private:
  // What is at path: IsInput, Failed when it cannot be identified, else Done with *state.
  static Outcome Look(const std::string& path, const platform::FileId& input,
                      platform::PathState* state, platform::FileId* existing,
                      std::string* reason);
  void Undo();
  Outcome Failed();

  FilePtr stream_;
  platform::FileId input_;
  std::string target_;     // the file that is replaced, links followed
  std::string temporary_;  // empty when writing in place
  bool cutBack_ = false;   // an append to a regular file: cut back to appendStart_ on failure
  std::uint64_t appendStart_ = 0;
  std::string reason_;
};

}  // namespace stmtpick
