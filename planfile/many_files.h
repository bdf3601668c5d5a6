// Several plan files in one run (/m): all into one script, or an output file for each.
#pragma once

#include <string>
#include <vector>

#include "planfile/run_settings.h"

namespace stmtpick {

// Reads settings.planFiles in order, patterns expanded where the shell does not, after the
// command line's warnings. A message about one plan file is a line that names it, and a
// file that fails does not stop the others. Returns 1 when any failed, else 0.
int RunManyFiles(const RunSettings& settings, const std::vector<std::string>& warnings);

}  // namespace stmtpick
