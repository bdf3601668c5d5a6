// The plan file a run reads: opened and identified once by the driver, handed to a mode.
#pragma once

#include <string>

#include "platform/platform.h"

namespace stmtpick {

struct Input {
  FilePtr stream;
  platform::FileId id;  // what no output may be
};

// Opens the plan file at path for reading. False, with the system's reason in *whyNot, when
// it cannot be opened or is a folder; the message is the caller's.
bool OpenInput(const std::string& path, Input* input, std::string* whyNot);

}  // namespace stmtpick
