// The platform layer in this process: identities, and a plan file that its writer may
// rename or delete while a run reads it.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/files.h"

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
