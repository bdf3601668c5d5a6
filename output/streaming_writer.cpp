/*
 * Commit flushes and syncs the bytes, then closes the file; Undo only drops the stream and file,
 * since written bytes cannot be taken back.
 */
#include "output/streaming_writer.h"

#include <utility>

namespace stmtpick::output {

StreamingWriter::StreamingWriter(FilePtr file, Closer close) : FileWriter(std::move(file), close) {}

Outcome StreamingWriter::Commit(std::string* reason) {
  if (!FlushAndSync()) return FailCommit(reason);
  return CloseFile(reason);
}

void StreamingWriter::Undo() {
  stream_ = nullptr;
  file_.reset();
}

}  // namespace stmtpick::output
