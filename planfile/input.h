// The plan file a run reads: opened and identified once by the driver, handed to a mode.
#pragma once

#include "platform/platform.h"

namespace stmtpick {

struct Input {
  FilePtr stream;
  platform::FileId id;  // what no output may be
};

}  // namespace stmtpick
