#include "planfile/many_files.h"

#include <cstdint>
#include <set>
#include <tuple>
#include <utility>

#include "output/output_file.h"
#include "planfile/client_check.h"
#include "planfile/diagnostics.h"
#include "planfile/extract.h"
#include "planfile/failure.h"
#include "planfile/input.h"
#include "planfile/listing.h"
#include "planfile/messages.h"
#include "planfile/repair.h"
#include "planfile/script_writer.h"
#include "platform/platform.h"

namespace stmtpick {

namespace {

struct PlanFile {
  std::string name;    // as given, or as a pattern expanded
  platform::FileId id;  // as found before anything was written
};

// Files told apart as platform::SameFile tells them: the plan files, the outputs written.
class FileSet {
 public:
  void Add(const platform::FileId& id) {
    if (Counted(id)) keys_.insert(Key(id));
  }
  bool Has(const platform::FileId& id) const { return Counted(id) && keys_.count(Key(id)) > 0; }

 private:
  using Id = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
  // As platform::SameFile counts them: terminals and other devices are nobody's content.
  static bool Counted(const platform::FileId& id) {
    return id.known && id.kind != platform::FileKind::CharacterDevice;
  }
  static Id Key(const platform::FileId& id) { return Id(id.volume, id.index, id.indexHigh); }
  std::set<Id> keys_;
};

// How the plan files went, for the lines that end the run.
class Tally {
 public:
  explicit Tally(std::size_t files) : files_(files) {}
  void Exported(std::uint64_t count) { statements_ += count; }
  void Failed(const std::string& name) { failed_.Add(name); }
  // The failures, then the summary. Returns the exit status.
  int Finish() const;

 private:
  std::uint64_t files_;
  std::uint64_t statements_ = 0;
  Listing failed_;
};

int Tally::Finish() const {
  std::string text;
  if (!failed_.Empty()) {
    text += "\n" + std::to_string(failed_.Count()) + messages::kFilesFailedMiddle +
            std::to_string(files_) + messages::kFilesFailedAfter + failed_.Text() + "\n";
  }
  text += messages::kDoneBefore + std::to_string(statements_) + messages::kManyDoneMiddle +
          std::to_string(files_) + messages::kManyDoneAfter;
  platform::WriteMessage(stderr, text.data(), text.size());
  return failed_.Empty() ? 0 : 1;
}

// The plan file's name without its folder and last extension: what * stands for.
std::string Stem(const std::string& name) {
  std::string stem = name.substr(platform::FolderOf(name).size());
  const std::string::size_type dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  return stem;
}

std::string OutputFor(const std::string& pattern, const std::string& name) {
  const std::string stem = Stem(name);
  std::string output;
  for (const char c : pattern) {
    if (c == '*') {
      output += stem;
    } else {
      output += c;
    }
  }
  return output;
}

// The plan file opened, or false once it is counted as failed, its message said.
bool Open(const std::string& name, Diagnostics& about, Tally& tally, Input* input) {
  std::string whyNot;
  if (OpenInput(name, input, &whyNot)) return true;
  about.CannotOpen(name, whyNot);
  about.Fail(messages::kInvalidInput);
  tally.Failed(name);
  return false;
}

// Each plan file into its own output, as a run of its own would write it.
int EachToItsOwn(const std::vector<PlanFile>& files, const FileSet& planFiles,
                 const RunSettings& settings) {
  Tally tally(files.size());
  FileSet written;
  for (const PlanFile& file : files) {
    Diagnostics about(settings.debugMode, stderr, file.name);
    RunSettings own = settings;
    own.inputPath = file.name;
    own.outputPath = OutputFor(settings.outputPath, file.name);
    // Another plan file's output, or another plan file: not to be written.
    platform::FileId output;
    if (platform::IdOfPath(own.outputPath, &output) == platform::PathState::Found) {
      const char* refused = written.Has(output) ? messages::kSameOutput
                            : planFiles.Has(output) && !platform::SameFile(output, file.id)
                                ? messages::kOutputIsAPlanFile
                                : nullptr;
      if (refused) {
        about.Fail(refused);
        tally.Failed(file.name);
        continue;
      }
    }
    Input input;
    if (!Open(file.name, about, tally, &input)) continue;
    std::uint64_t count = 0;
    const int status = settings.repairMode
                           ? RepairHeader(std::move(input), own, about)
                           : ExtractStatements(std::move(input), own, about, &count);
    if (status != 0) {
      tally.Failed(file.name);
      continue;
    }
    tally.Exported(count);
    if (platform::IdOfPath(own.outputPath, &output) == platform::PathState::Found) {
      written.Add(output);
    }
  }
  return tally.Finish();
}

// The line that names a plan file in the script. A name is the user's, but no byte of it
// may start a line of its own, where a client would read it as a command.
std::string FileLine(const std::string& name, bool sqlComments) {
  std::string line = sqlComments ? "-- File: " : "// File: ";
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return line + "\n";
}

// Every plan file into one script, each after a line that names it; one that fails adds
// nothing.
int AllInOne(const std::vector<PlanFile>& files, const FileSet& planFiles,
             const RunSettings& settings) {
  Diagnostics run(settings.debugMode);
  const bool toFile = !settings.outputPath.empty();
  platform::FileId output;
  if (toFile) {
    const platform::PathState state = platform::IdOfPath(settings.outputPath, &output);
    if (state == platform::PathState::Unknown) {
      run.CannotOpen(settings.outputPath, platform::LastError());
      return run.Fail(messages::kCannotOpenExport);
    }
  } else {
    output = platform::IdOfStream(stdout);
    ScriptToStandardOutput();
  }
  // The script would land in one of them.
  if (planFiles.Has(output)) return run.Fail(messages::kOutputIsInput);

  OutputFile exportFile;
  std::FILE* stream = stdout;
  if (toFile) {
    const OutputFile::Outcome opened =
        exportFile.Open(settings.outputPath, settings.appendMode, true, files.front().id);
    if (opened != OutputFile::Outcome::Done) {
      return FailToOpen(run, exportFile, opened, settings.outputPath, messages::kCannotOpenExport);
    }
    run.InPlace(settings.outputPath, exportFile.inPlaceReason(), exportFile.keptPath());
    stream = exportFile.stream();
  }
  // Each plan file's lines follow, from a buffer of their own.
  run.Flush();
  ScriptWriter script = SharedScript(stream, settings, toFile ? &exportFile : nullptr);

  Tally tally(files.size());
  bool any = false;
  for (const PlanFile& file : files) {
    Diagnostics about(settings.debugMode, stderr, file.name);
    Input input;
    if (!Open(file.name, about, tally, &input)) continue;
    const std::string line = FileLine(file.name, settings.sqlComments);
    // Under /x the name must pass as a statement would.
    const ClientCheck check = CheckStatementText(line.data(), line.size());
    if (check.Refused(settings.refusedFor)) {
      about.Fail(messages::kNameRefused);
      tally.Failed(file.name);
      continue;
    }
    const std::uint64_t mark = script.Mark();
    std::uint64_t count = 0;
    if (script.WriteLine(line) &&
        ExtractInto(std::move(input), settings, script, about, &count) == 0) {
      tally.Exported(count);
      any = true;
      continue;
    }
    tally.Failed(file.name);
    // The script's stream failed, or the file's blocks cannot be taken back: the script is
    // not whole, and an export file is left as it was.
    if (script.Failed() || !script.TakeBack(mark)) return run.Fail(messages::kCannotWriteScript);
  }
  if (!script.Flush()) return run.Fail(messages::kCannotWriteScript);
  // An export file that no plan file added to stays as it was.
  if (toFile && any) {
    const OutputFile::Outcome committed = exportFile.Commit();
    if (committed != OutputFile::Outcome::Done) {
      return FailToCommit(run, exportFile, committed, settings.outputPath,
                          messages::kCannotWriteScript);
    }
  }
  platform::OutputDelivered();
  run.Flush();
  return tally.Finish();
}

}  // namespace

int RunManyFiles(const RunSettings& settings, const std::vector<std::string>& warnings) {
  std::vector<PlanFile> files;
  for (const std::string& argument : settings.planFiles) {
    for (std::string& name : platform::ExpandPattern(argument)) files.push_back({std::move(name), {}});
  }
  FileSet planFiles;
  for (PlanFile& file : files) {
    if (platform::NamesAPipe(file.name)) continue;
    platform::IdOfPath(file.name, &file.id);
    planFiles.Add(file.id);
  }
  // Standard error is a plan file (2>> plans.qpf): any message would land in it.
  if (planFiles.Has(platform::IdOfStream(stderr))) return 1;
  for (const std::string& warning : warnings) {
    platform::WriteMessage(stderr, warning.data(), warning.size());
  }
  // Nothing of the run is described here: its /d lines come from the modes.
  Diagnostics run(false);
  if (files.empty()) return run.Fail(messages::kInvalidInput);
  const bool each = settings.outputPath.find('*') != std::string::npos;
  if (settings.repairMode && !each) return run.Fail(messages::kRepairNeedsStar);
  return each ? EachToItsOwn(files, planFiles, settings) : AllInOne(files, planFiles, settings);
}

}  // namespace stmtpick
