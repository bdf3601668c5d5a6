// A file written as a new file beside the one it replaces and renamed over it once complete
// and on the disk. Failure, a caught signal, kill -9 or a crash: the old file is untouched
// (the new one has no name, or a hidden one that a stop removes).
#pragma once

#include <memory>
#include <string>

#include "output/file_writer.h"

namespace stmtpick::output {

class ReplacingWriter : public FileWriter {
 public:
  // Takes a replacement already made beside target, links followed.
  ReplacingWriter(std::unique_ptr<platform::Replacement> replacement, std::string target,
                  const platform::FileId& input);
  Outcome Commit(std::string* reason) override;
  void Undo() override;

 private:
  std::unique_ptr<platform::Replacement> replacement_;
  std::string target_;
  platform::FileId input_;
};

}  // namespace stmtpick::output
