// A file appended to in place, under an exclusive lock from before the first write to after
// the last, so that the tool's own runs take turns. Failure or a caught signal: cut back to
// its old length, and a file the run made removed, but only while the file holds nothing
// else after its old end; kill -9 or a crash: the run's part stays.
#pragma once

#include <cstdint>
#include <string>

#include "output/file_writer.h"

namespace stmtpick::output {

class AppendingWriter : public FileWriter {
 public:
  // file: open for appending and locked; start: its length then. created: this run made it.
  AppendingWriter(FilePtr file, std::uint64_t start, bool created, const std::string& path,
                  Closer close);
  Outcome Commit(std::string* reason) override;
  void Undo() override;

 private:
  std::string path_;
  std::string createdPath_;  // the file this run made, links followed
  std::string foreign_;      // what an undo says when another program wrote meanwhile
};

}  // namespace stmtpick::output
