#include "planfile/input.h"

#include <cerrno>
#include <cstring>

namespace stmtpick {

bool OpenInput(const std::string& path, Input* input, std::string* whyNot) {
  input->stream = platform::OpenForReading(path);
  if (!input->stream) {
    *whyNot = platform::LastError();
    input->id = platform::FileId();
    return false;
  }
  input->id = platform::IdOfStream(input->stream.get());
  // Some systems open a folder for reading; it is no plan file all the same.
  if (input->id.kind == platform::FileKind::Directory) {
    input->stream.reset();
    *whyNot = std::strerror(EISDIR);
    return false;
  }
  return true;
}

}  // namespace stmtpick
