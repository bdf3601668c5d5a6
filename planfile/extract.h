// The tool's main work: every statement of a plan file as a numbered block of a SQL script.
#pragma once

#include "planfile/input.h"
#include "planfile/run_settings.h"

namespace stmtpick {

// Writes the script to settings.outputPath (replaced, or appended to with appendMode) or to
// standard output, then the summary to standard error. Returns the exit status: 0 when the
// record loop ran to the end of the input, 1 after a message, when any old export file is
// left as it was. Closes the input and any export file.
int ExtractStatements(Input input, const RunSettings& settings);

}  // namespace stmtpick
