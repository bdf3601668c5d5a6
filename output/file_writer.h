// One way of writing the output file. Each way keeps its own promise when the run fails, is
// stopped by a signal, is killed or the machine crashes; OutputFile chooses the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace stmtpick::output {

// KeptLeft: a stopped run left the file's old content in a kept copy.
enum class Outcome { Done, IsInput, Failed, KeptLeft };

// How the finished file is closed: tests put a close that fails in its place.
using Closer = bool (*)(FilePtr* stream);

class FileWriter {
 public:
  // file: the open file, for the ways that write one in place; close: how it is closed.
  explicit FileWriter(FilePtr file = nullptr, Closer close = nullptr);
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  virtual ~FileWriter() = default;

  std::FILE* stream() const { return stream_; }
  // Where the old content waits until the run ends; "" for the ways that keep none.
  virtual const std::string& keptPath() const;
  // Every write of the run goes through here; a regular file's disk work starts early.
  // Returns how many bytes were written: fewer than length when the write failed.
  std::size_t Write(const void* data, std::size_t length);
  // Puts the new content in place, with its data on the disk; on failure the run's writes
  // are undone and *reason says why, in the system's words.
  virtual Outcome Commit(std::string* reason) = 0;
  // Undoes whatever the run wrote; called once, for a run that did not commit.
  virtual void Undo() = 0;

 protected:
  // Flushes the stream, and for a regular file waits for its data to reach the disk.
  bool FlushAndSync();
  // A commit that failed: the run's writes are undone, and *reason says why.
  Outcome FailCommit(std::string* reason);
  // Closes the file, checked: some file systems report a failed write only here.
  Outcome CloseFile(std::string* reason);

  FilePtr file_;
  Closer close_;
  std::FILE* stream_ = nullptr;
  bool regular_ = false;     // a regular file: synced, written back early
  std::uint64_t start_ = 0;  // where the run's bytes begin in the file
  std::uint64_t written_ = 0;
  std::uint64_t writtenBack_ = 0;  // bytes whose writeback has been started

 private:
  const std::string noKeptPath_;
};

}  // namespace stmtpick::output
