// A device, a named pipe, or what a link in /dev itself or /proc leads to when it is not a
// regular file: bytes written as they come, with nothing to keep and nothing to undo.
#pragma once

#include "output/file_writer.h"

namespace stmtpick::output {

class StreamingWriter : public FileWriter {
 public:
  StreamingWriter(FilePtr file, Closer close);
  Outcome Commit(std::string* reason) override;
  void Undo() override;
};

}  // namespace stmtpick::output
