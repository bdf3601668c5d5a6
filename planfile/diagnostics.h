// The /d option's lines on standard error: what the reader saw, to explain a short script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "planfile/client_check.h"
#include "planfile/format.h"
#include "planfile/output_buffer.h"
#include "planfile/reader.h"

namespace stmtpick {

class Diagnostics {
 public:
  // Without /d every call does nothing. The lines go to standard error, or to the stream
  // given (tests). With about (one plan file of several), every line and message is one
  // line that begins "about: ".
  explicit Diagnostics(bool enabled, std::FILE* lines = stderr, std::string about = {});
  bool Enabled() const { return out_ != nullptr; }

  void ShortHeader(std::size_t bytes);
  // A read of the input that failed at offset, while reading what, with the system's reason:
  // the line that says where the input ends.
  void ReadFailed(std::uint64_t offset, const char* what, const char* failure);
  void Header(const PlanFileHeader& header);
  // A line for each record read, whole or cut, and one, only one, for where the input ends.
  // endOffset: how far the input was read, where it ended inside the record.
  void Record(const RecordRead& read, std::uint64_t endOffset);
  void TrailerCut(const RecordRead& read, std::uint64_t endOffset);
  void Copy(std::uint64_t copied, const std::string& outputPath);
  // Why a file could not be opened, before the message that says so.
  void CannotOpen(const std::string& path, const std::string& reason);
  // Why a file could not be finished (flushed, synced, put in place), likewise.
  void CannotWrite(const std::string& path, const std::string& reason);
  // A statement that lost text or may have: its number and offset, and what befell it.
  void Loss(std::uint64_t number, std::uint64_t offset, const char* what);
  // What a client would misread in a statement: each command with its line, and what the
  // text ends inside.
  void Clients(std::uint64_t number, std::uint64_t offset, const char* text, std::size_t length,
               const ClientCheck& check);
  // How a file is written when it is not replaced: in place, and why.
  // keptIn: where its old content waits until the run ends, or "".
  void InPlace(const std::string& path, const std::string& why, const std::string& keptIn);
  // A file not written, since a stopped run left its old content in kept.
  void KeptLeft(const std::string& path, const std::string& kept);
  // The lines go out before any message that follows them.
  void Flush();
  // The one way a run reports a failure: the lines so far, then the message, once; returns
  // the exit status.
  int Fail(const char* message);
  // A run that worked: its warnings (whole lines, each begun by a line feed), then the
  // summary; for one plan file of several, the warnings alone and, with /d, its count.
  void Finish(const std::string& warnings, std::uint64_t count);

 private:
  void Line(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  // A message as one line per line of it, each begun by "about: ".
  std::string About(const char* message) const;

  std::string about_;
  std::unique_ptr<OutputBuffer> out_;
  bool endReported_ = false;  // a line has said where the input ends
};

}  // namespace stmtpick
