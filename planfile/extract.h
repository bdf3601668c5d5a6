// The tool's main work: every statement of a plan file as a numbered block of a SQL script.
#pragma once

#include <cstdint>
#include <cstdio>

#include "planfile/diagnostics.h"
#include "planfile/input.h"
#include "planfile/run_settings.h"
#include "planfile/script_writer.h"

namespace stmtpick {

class OutputFile;

// Writes the script to settings.outputPath (replaced, or appended to with appendMode) or to
// standard output, then the summary to standard error. Returns the exit status: 0 when the
// record loop ran to the end of the input, 1 after a message, when any old export file is
// left as it was. Closes the input and any export file.
int ExtractStatements(Input input, const RunSettings& settings);
// The same, its messages through diagnostics; *count: the statements exported.
int ExtractStatements(Input input, const RunSettings& settings, Diagnostics& diagnostics,
                      std::uint64_t* count);

// Standard output made ready for a script: no second buffer, a pipe's raised.
void ScriptToStandardOutput();

// A script that several plan files go into one after another, to stream (through file, when
// one is given), written as settings say.
ScriptWriter SharedScript(std::FILE* stream, const RunSettings& settings, OutputFile* file);
// One plan file's blocks appended to such a script, numbered from 1; its warnings through
// diagnostics. Returns 0, or 1 after a message, when part of its blocks may have been written.
int ExtractInto(Input input, const RunSettings& settings, ScriptWriter& script,
                Diagnostics& diagnostics, std::uint64_t* count);

}  // namespace stmtpick
