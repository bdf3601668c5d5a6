// A file written in place, from its start over its old content and cut to its new length
// only at the end, where a rename could not keep it the file it was (another owner, hard
// links, a sticky or read-only folder). Its old content is first put in a named kept copy
// on the disk. Failure or a caught signal: the old content goes back and the copy goes;
// kill -9 or a crash: the copy stays, and the next run names it and writes nothing.
// A file the run makes anew, or that a link in /dev leads to, has no old content to keep.
#pragma once

#include <memory>
#include <string>

#include "output/file_writer.h"

namespace stmtpick::output {

class InPlaceWriter : public FileWriter {
 public:
  // file: open read-write (when its old content is kept) and locked.
  InPlaceWriter(FilePtr file, const std::string& path, Closer close);
  // Copies the first old.size bytes aside, with target the file's path, links followed.
  // False: nothing was changed; LastError() says why.
  bool KeepOldContent(const std::string& target, const platform::FileId& old);
  const std::string& keptPath() const override;
  Outcome Commit(std::string* reason) override;
  void Undo() override;

 private:
  std::string path_;
  std::unique_ptr<platform::KeptCopy> kept_;
  std::string notRestored_;  // what an undo says when the old content cannot go back
};

}  // namespace stmtpick::output
