/*
 * Checks the directory search and path helpers against real files in a temporary folder and
 * against the running executable. DirTest builds the folder, and its Find helper runs a whole
 * search from start to end and returns the bare names for comparison. The remaining tests cover
 * file information, creating and removing folders, paths at the length limit and the module path
 * with buffers of exact size.
 */
#include "qvui/qvdir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "platform/qv_testhooks.h"

namespace {

class DirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qvdir_XXXXXX";
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir_ = tmpl + "/";
    // Five bytes each, the size that the file information test expects. The folder sub.png shares
    // its ending with two of the files, so the type filter is tested apart from the pattern.
    for (const char *f : {"a.png", "B.PNG", "c.PnG.txt", "notes.txt", "README", "x.y.z"})
      std::ofstream(dir_ + f) << "12345";
    ASSERT_TRUE(MDirectoryCreateS((dir_ + "sub").c_str()));
    ASSERT_TRUE(MDirectoryCreateS((dir_ + "sub.png").c_str()));
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::set<std::string> Find(const std::string &search, MInt32 filter) {
    std::set<std::string> names;
    MDirHandle h = MDirStartFindS(search.c_str(), &filter);
    EXPECT_NE(h, nullptr) << search;
    if (!h) return names;
    char buf[QV_MAX_PATH];
    MBool isDir = 0;
    while (MDirFindNextS(h, buf, &isDir)) {
      std::string full = buf;
      EXPECT_EQ(full.compare(0, dir_.size(), dir_), 0) << full;  // the full path comes back
      std::string name = full.substr(dir_.size());
      struct stat st;
      EXPECT_EQ(stat(buf, &st), 0);
      EXPECT_EQ(isDir != 0, S_ISDIR(st.st_mode)) << name;
      names.insert(name);
    }
    // The search empties the name when it runs out of entries, so buf holds no leftover from the
    // last match.
    EXPECT_EQ(buf[0], 0);
    MDirEndFind(h);
    return names;
  }
  std::string dir_;
};

// A set, because readdir returns entries in no fixed order.
typedef std::set<std::string> Names;

TEST_F(DirTest, PatternsSelectNames) {
  const Names all = {".",         "..",     "a.png", "B.PNG", "c.PnG.txt",
                     "notes.txt", "README", "x.y.z", "sub",   "sub.png"};
  struct {
    std::string pattern;
    MInt32 filter;
    Names expected;
  } cases[] = {
      {"", MDIR_FIND_ALL, all},
      {"*", MDIR_FIND_ALL, all},
      {"*.*", MDIR_FIND_ALL, all},
      {"*.png", MDIR_FIND_ALL, {"a.png", "B.PNG", "sub.png"}},
      {"*.PNG", MDIR_FIND_FILES, {"a.png", "B.PNG"}},
      {"*.txt", MDIR_FIND_FILES, {"c.PnG.txt", "notes.txt"}},
      {"c*", MDIR_FIND_ALL, {"c.PnG.txt"}},
      {"read*", MDIR_FIND_ALL, {"README"}},
      {"?.png", MDIR_FIND_ALL, {"a.png", "B.PNG"}},
      {"x*z", MDIR_FIND_ALL, {"x.y.z"}},
      {"*", MDIR_FIND_DIRS, {".", "..", "sub", "sub.png"}},
      {"nothing*", MDIR_FIND_ALL, {}},
  };
  // "*.png" finds B.PNG because the pattern is lowered and the backward pass accepts G, N and P
  // for g, n and p until it reaches the star. "?.png" rejects sub.png: after ".png" and one
  // character the pattern is used up while "su" remains. "*.*" finds README because the search
  // drops that pattern altogether.
  for (const auto &c : cases) EXPECT_EQ(Find(dir_ + c.pattern, c.filter), c.expected) << c.pattern;
  // Backslashes separate too; a bare pattern names no folder.
  std::string back = dir_.substr(0, dir_.size() - 1) + "\\*.png";
  EXPECT_EQ(MDirStartFindS(back.c_str(), nullptr), nullptr);  // no such folder on POSIX
  EXPECT_EQ(MDirStartFindS("*.png", nullptr), nullptr);
  EXPECT_EQ(MDirStartFindS((dir_ + "missing/*").c_str(), nullptr), nullptr);
  MDirEndFind(nullptr);
}

TEST_F(DirTest, FileInformationAndSearchEx) {
  MInt32 filter = MDIR_FIND_FILES;
  MDirHandle h = MDirStartFindExS((dir_ + "notes.*").c_str(), &filter);
  ASSERT_NE(h, nullptr);
  char buf[QV_MAX_PATH];
  MFileInfo info = {};
  ASSERT_TRUE(MDirFindNextExS(h, buf, &info));
  EXPECT_EQ(std::string(buf), dir_ + "notes.txt");
  EXPECT_EQ(info.attributes, (MDWord)MFILE_ATTR_FILE);
  EXPECT_EQ(info.size, 5u);
  EXPECT_GT(info.modifyTime, 1600000000u);
  EXPECT_FALSE(MDirFindNextExS(h, buf, &info));
  MDirEndFindEx(h);

  ASSERT_TRUE(MGetFileInfoS(&info, (dir_ + "sub").c_str()));
  EXPECT_EQ(info.attributes, (MDWord)MFILE_ATTR_DIRECTORY);
  EXPECT_FALSE(MGetFileInfoS(&info, (dir_ + "none").c_str()));
  EXPECT_TRUE(MIsDirectoryS((dir_ + "sub").c_str()));
  EXPECT_FALSE(MIsDirectoryS((dir_ + "notes.txt").c_str()));
}

TEST_F(DirTest, CreateRemoveAndCompare) {
  std::string d = dir_ + "made";
  EXPECT_TRUE(MDirectoryCreateS(d.c_str()));
  EXPECT_FALSE(MDirectoryCreateS(d.c_str()));
  struct stat st;
  ASSERT_EQ(stat(d.c_str(), &st), 0);
  std::ofstream(d + "/f") << "x";
  EXPECT_FALSE(MDirectoryRemoveS(d.c_str()));  // not empty
  unlink((d + "/f").c_str());
  EXPECT_TRUE(MDirectoryRemoveS(d.c_str()));
  EXPECT_TRUE(MIsSameFileS("/Data/File.TXT", "/data/file.txt"));
  // The comparison stops at the end of the shorter path, where the terminator differs from the 2.
  // It looks at text only, so the files need not exist.
  EXPECT_FALSE(MIsSameFileS("/data/file.txt", "/data/file.txt2"));
  EXPECT_FALSE(MIsSameFileS(nullptr, "a"));
}

TEST_F(DirTest, LongNamesAreSkippedNotOverflowed) {
  // Names that make the full path reach 256 characters are skipped.
  std::string longName(QV_MAX_PATH - dir_.size(), 'L');
  std::ofstream(dir_ + longName) << "x";
  std::string fits(QV_MAX_PATH - dir_.size() - 1, 'F');
  std::ofstream(dir_ + fits) << "x";
  Names names = Find(dir_ + "*", MDIR_FIND_FILES);
  EXPECT_EQ(names.count(fits), 1u);
  EXPECT_EQ(names.count(longName), 0u);
  // The six files from SetUp and fits.
  EXPECT_EQ(names.size(), 7u);
  std::string tooLong(QV_MAX_PATH, 'd');
  EXPECT_EQ(MDirStartFindS(tooLong.c_str(), nullptr), nullptr);
}

TEST(ModulePath, ComesFromTheRunningExecutable) {
  char exe[QV_MAX_PATH];
  MInt32 n = MGetModuleFileName(nullptr, exe);
  ASSERT_GT(n, 0);
  char real[4096];
  ssize_t r = readlink("/proc/self/exe", real, sizeof(real) - 1);
  ASSERT_GT(r, 0);
  real[r] = 0;
  EXPECT_STREQ(exe, real);
  EXPECT_EQ(MGetModuleFileName((MHandle)1, exe), 0);

  std::string dir(real, strrchr(real, '/') + 1);
  char buf[QV_MAX_PATH];
  // The exact minimum: the folder with its trailing slash plus the terminator.
  ASSERT_EQ(MGetModulePathS(buf, (MDWord)dir.size() + 1), 0u);
  EXPECT_EQ(std::string(buf), dir);
  EXPECT_EQ(MGetModulePathS(buf, (MDWord)dir.size()), 1u);  // one byte short
  MWChar wide[QV_MAX_PATH];
  ASSERT_EQ(MGetModulePathW(wide, QV_MAX_PATH), 0u);
  // Runs up to and including the terminator. Comparing one unit per byte holds as long as the path
  // is plain ASCII.
  for (size_t i = 0; i <= dir.size(); i++)
    EXPECT_EQ(wide[i], (MWChar)(unsigned char)dir.c_str()[i]);
  EXPECT_EQ(MGetModulePathW(wide, (MDWord)dir.size()), 1u);
  // MGetModulePathS allocates a work buffer for the full path, so this failure reaches the caller
  // as 4.
  QvTestFailAllocation(1);
  EXPECT_EQ(MGetModulePathS(buf, sizeof(buf)), 4u);
  QvTestFailAllocation(0);
}

}  // namespace
