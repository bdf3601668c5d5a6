// Rescues a plan file with a damaged header: a standard header, then the whole old file.
#pragma once

#include "planfile/diagnostics.h"
#include "planfile/input.h"
#include "planfile/run_settings.h"

namespace stmtpick {

// Writes STANDARD_HEADER and every input byte from the first one to settings.outputPath.
// Returns 0, or 1 after a message; a failed run leaves any old output file as it was.
int RepairHeader(Input input, const RunSettings& settings);
// The same, its messages through diagnostics.
int RepairHeader(Input input, const RunSettings& settings, Diagnostics& diagnostics);

}  // namespace stmtpick
