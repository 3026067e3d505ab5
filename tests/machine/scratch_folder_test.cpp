// The private temporary folder: what it refuses, and that it is its owner's
// alone and leaves nothing behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host/scratch.h"

namespace {

namespace fs = std::filesystem;

// TMPDIR set for one test, as it was again afterwards.
struct Tmpdir {
  std::string saved;
  bool had;
  explicit Tmpdir(const std::string& value) {
    const char* old = getenv("TMPDIR");
    had = old != nullptr;
    if (had) saved = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~Tmpdir() {
    if (had) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
  }
};

fs::path Fresh_Folder() {
  std::string t = (fs::temp_directory_path() / "scratch-test-XXXXXX").string();
  return mkdtemp(t.data()) ? fs::path(t) : fs::path();
}

TEST(Scratch_Folder, NoFolderWhereTmpdirCannotHoldOne) {
  const fs::path base = Fresh_Folder();
  ASSERT_FALSE(base.empty());
  {
    Tmpdir tmp((base / "missing").string());
    host::Scratch_Folder folder;
    EXPECT_FALSE(folder.Make("tolvane-test-"));
    EXPECT_EQ(folder.Path(), "");
    // Nothing is written anywhere for a folder that is not there.
    EXPECT_FALSE(folder.Make_Folder("io"));
    EXPECT_FALSE(folder.Write_File("io/RUN.BAT", "x"));
    EXPECT_EQ(folder.Read_File("io/RUN.BAT"), "");
  }
  EXPECT_TRUE(fs::is_empty(base));
  fs::remove_all(base);
}

TEST(Scratch_Folder, OwnersAloneAndGoneWithEverythingInIt) {
  const fs::path base = Fresh_Folder();
  ASSERT_FALSE(base.empty());
  {
    Tmpdir tmp(base.string());
    host::Scratch_Folder folder;
    ASSERT_TRUE(folder.Make("tolvane-test-"));
    EXPECT_EQ(fs::path(folder.Path()).parent_path(), base);
    EXPECT_EQ(fs::path(folder.Path()).filename().string().rfind("tolvane-test-", 0), 0u);
    struct stat st{};
    ASSERT_EQ(stat(folder.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A file in a folder not made yet is refused; one that is missing reads empty.
    EXPECT_FALSE(folder.Write_File("io/RUN.BAT", "x"));
    EXPECT_EQ(folder.Read_File("io/CODE.TXT"), "");
    ASSERT_TRUE(folder.Make_Folder("io"));
    const std::string text("ECHO 0\r\n\0\xff", 10);
    ASSERT_TRUE(folder.Write_File("io/RUN.BAT", text));
    EXPECT_EQ(folder.Read_File("io/RUN.BAT"), text);
    ASSERT_TRUE(folder.Write_File("io/RUN.BAT", "short"));
    EXPECT_EQ(folder.Read_File("io/RUN.BAT"), "short");
  }
  EXPECT_TRUE(fs::is_empty(base));
  fs::remove_all(base);
}

}  // namespace
