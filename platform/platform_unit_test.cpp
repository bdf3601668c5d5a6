// The platform layer in this process: identities, and a plan file that its writer may
// rename or delete while a run reads it.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "testing/files.h"
#include "testing/process.h"

namespace {

using namespace stmtpick::platform;

TEST(Platform, FilesAreToldApartAndKnownAgain) {
  plantest::TempDir dir;
  plantest::WriteFile(dir / "a", "a");
  plantest::WriteFile(dir / "b", "b");
  FileId a, again, b;
  ASSERT_EQ(IdOfPath(dir / "a", &a), PathState::Found);
  ASSERT_EQ(IdOfPath(dir / "a", &again), PathState::Found);
  ASSERT_EQ(IdOfPath(dir / "b", &b), PathState::Found);
  EXPECT_TRUE(a.known);
  EXPECT_TRUE(SameFile(a, again));
  EXPECT_FALSE(SameFile(a, b));
  stmtpick::FilePtr stream = OpenForReading(dir / "a");
  ASSERT_TRUE(stream);
  EXPECT_TRUE(SameFile(IdOfStream(stream.get()), a));
  FileId missing;
  EXPECT_EQ(IdOfPath(dir / "none", &missing), PathState::Missing);
}

// The program that writes plan files renames or deletes one while a run reads it.
TEST(Platform, FileBeingReadCanBeRenamedAndDeleted) {
  plantest::TempDir dir;
  const std::string content(100000, 'p');
  plantest::WriteFile(dir / "plans.qpf", content);
  stmtpick::FilePtr stream = OpenForReading(dir / "plans.qpf");
  ASSERT_TRUE(stream);
  std::error_code error;
  std::filesystem::rename(plantest::FsPath(dir / "plans.qpf"), plantest::FsPath(dir / "moved.qpf"),
                          error);
  EXPECT_FALSE(error) << error.message();
  std::filesystem::remove(plantest::FsPath(dir / "moved.qpf"), error);
  EXPECT_FALSE(error) << error.message();
  std::string read(content.size() + 1, '\0');
  EXPECT_EQ(std::fread(&read[0], 1, read.size(), stream.get()), content.size());
  read.resize(content.size());
  EXPECT_EQ(read, content);
}

}  // namespace

namespace {

// Writing one could change the other: files, folders and pipes count; a terminal or other
// character device does not, and neither does a file nobody could identify.
TEST(Platform, SameFileCountsWhatWritingCouldChange) {
  FileId file;
  file.known = true;
  file.kind = FileKind::Regular;
  file.volume = 7;
  file.index = 42;
  FileId device = file;
  device.kind = FileKind::CharacterDevice;
  FileId unknown = file;
  unknown.known = false;
  FileId otherHalf = file;
  otherHalf.indexHigh = 1;
  EXPECT_TRUE(SameFile(file, file));
  EXPECT_FALSE(SameFile(device, device));
  EXPECT_FALSE(SameFile(unknown, file));
  EXPECT_FALSE(SameFile(file, otherHalf));
}

// A chain of links is followed to the file a replacement must go to; a way through /dev
// itself or /proc is the system's, a folder below /dev is not.
TEST(Platform, FollowLinksFindsTheFileAndTheSystemsOwnLinks) {
  if (!kSlashStartsAPath) GTEST_SKIP() << "symbolic links are made on POSIX";
  plantest::TempDir dir;
  plantest::WriteFile(dir / "target", "");
  std::filesystem::create_symlink("target", plantest::FsPath(dir / "first"));
  std::filesystem::create_symlink(dir / "first", plantest::FsPath(dir / "second"));
  LinkTarget followed = FollowLinks(dir / "second");
  EXPECT_EQ(followed.path, dir / "target");
  EXPECT_FALSE(followed.special);
  EXPECT_EQ(FollowLinks(dir / "target").path, dir / "target");
  if (std::filesystem::is_symlink("/dev/stdout")) {
    EXPECT_TRUE(FollowLinks("/dev/stdout").special);
  }
  if (std::filesystem::is_directory("/dev/shm")) {
    EXPECT_FALSE(FollowLinks("/dev/shm/stmtpick-none").special);
  }
}

}  // namespace

namespace {

// Set in the copy of this binary that the test below starts: the path of a file to write once
// its checks held.
constexpr const char* kProtectedMarker = "STMTPICK_TEST_PROTECTED_MARKER";

bool StandardDescriptorIsOpen(int descriptor) {
#ifdef _WIN32
  // The runtime marks a standard descriptor of a process started without it with -2 (or -1).
  const intptr_t handle = _get_osfhandle(descriptor);
  return handle != -1 && handle != -2 &&
         GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_UNKNOWN;
#else
  return fcntl(descriptor, F_GETFD) != -1;
#endif
}

// A process started with no standard input, output or error gets each opened on the null
// device, read-only: a write to them fails, and no file of the run can take their place.
TEST(Platform, StandardStreamsOfAProcessStartedWithoutThem) {
  if (const char* marker = std::getenv(kProtectedMarker)) {
    ProtectStandardStreams();
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
      ASSERT_TRUE(StandardDescriptorIsOpen(descriptor)) << descriptor;
    }
    ASSERT_TRUE(std::fputs("lost", stdout) == EOF || std::fflush(stdout) == EOF);
    plantest::WriteFile(marker, "protected");
    return;
  }
  plantest::TempDir dir;
  const std::string marker = dir / "marker";
#ifdef _WIN32
  _putenv_s(kProtectedMarker, marker.c_str());
#else
  setenv(kProtectedMarker, marker.c_str(), 1);
#endif
  plantest::RunOptions options;
  options.program = plantest::ThisProgram();
  options.closedStandard = 7;
  const int status =
      plantest::RunTool({"--gtest_filter=Platform.StandardStreamsOfAProcessStartedWithout*"}, options)
          .status;
#ifdef _WIN32
  _putenv_s(kProtectedMarker, "");
#else
  unsetenv(kProtectedMarker);
#endif
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(plantest::FsPath(marker)));
}

#ifdef F_GETPIPE_SZ
// A pipe the script goes to takes 1 MiB at a time; a file is left alone.
TEST(Platform, PipesForTheScriptAreRaised) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* writer = fdopen(ends[1], "wb");
  ASSERT_NE(writer, nullptr);
  RaisePipeBuffer(writer);
  EXPECT_EQ(fcntl(ends[0], F_GETPIPE_SZ), 1 << 20);
  std::fclose(writer);
  close(ends[0]);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  RaisePipeBuffer(file);
  std::fclose(file);
}
#endif

}  // namespace
