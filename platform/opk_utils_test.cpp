/*
 * Tests the version texts, the fit-in placement, the colour numbers and the two path functions,
 * mainly through tables of inputs and expected results. Text buffers are filled with '#' before
 * most table calls, so a missing terminator or a write past the given length becomes visible. The
 * error cases follow the tables, and the allocation hook is used once, at the end, where it is
 * switched off again after the failing call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/qv_testhooks.h"
#include "qvui/opk.h"
#include "qvui/qverror.h"

namespace {

TEST(VersionText, FormatsAndCutsToTheBuffer) {
  // Lengths 6 and 7 give the same text "1.2.0" but different results, because room for a following
  // dot is required. A number that does not fit is an overflow, whereas a date that does not fit
  // is cut and the call succeeds.
  struct Case {
    MDWord major, minor, build;
    const char *date;
    MDWord length;
    MRESULT result;
    const char *text;
  } cases[] = {
      {1, 2, 0, "", 7, MERR_NONE, "1.2.0"},
      {1, 2, 0, "", 6, MERR_BUFFER_OVERFLOW, "1.2.0"},
      {1, 2, 0, "01302007", 10, MERR_NONE, "1.2.0.013"},
      {1, 2, 0, "01302007", 64, MERR_NONE, "1.2.0.01302007"},
      {1, 2, 0, "01302007", 7, MERR_NONE, "1.2.0."},
      {123, 4, 5, "", 3, MERR_BUFFER_OVERFLOW, "12"},
      {1, 2, 0, "", 2, MERR_BUFFER_OVERFLOW, "1"},
      {1, 2, 0, "", 1, MERR_BUFFER_OVERFLOW, ""},
      {1, 234, 0, "", 6, MERR_BUFFER_OVERFLOW, "1.234"},
      {4294967295u, 4294967295u, 4294967295u, "x", 40, MERR_NONE,
       "4294967295.4294967295.4294967295.x"},
  };
  for (const Case &c : cases) {
    char buf[80];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(OPK_FormatVersionInfo(c.major, c.minor, c.build, c.date, buf, c.length), c.result)
        << c.text;
    EXPECT_STREQ(buf, c.text);
    // The longest length in the table is 64, so this index stays inside the 80 characters.
    EXPECT_EQ(buf[c.length], '#') << "nothing written past the buffer";
  }
  char buf[16];
  EXPECT_EQ(OPK_FormatVersionInfo(1, 2, 3, nullptr, buf, 16), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_FormatVersionInfo(1, 2, 3, "", nullptr, 16), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_FormatVersionInfo(1, 2, 3, "", buf, 0), MERR_INVALID_PARAM);
}

TEST(VersionText, KitVersion) {
  // The build starts at 9 because the expected value is 0, which an untouched zero would also
  // satisfy.
  MDWord major = 0, minor = 0, build = 9;
  char text[32];
  EXPECT_EQ(OPKUTILS_GetVersionInfo(&major, &minor, &build, text, sizeof text), MERR_NONE);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 2u);
  EXPECT_EQ(build, 0u);
  EXPECT_STREQ(text, "1.2.0.01302007");
  EXPECT_EQ(OPKUTILS_GetVersionInfo(nullptr, nullptr, nullptr, nullptr, 0), MERR_NONE);
  // Four characters hold "1.2" and the terminator. The cut is not reported, since the text is
  // optional in this call.
  EXPECT_EQ(OPKUTILS_GetVersionInfo(nullptr, nullptr, nullptr, text, 4), MERR_NONE);
  EXPECT_STREQ(text, "1.2");
}

TEST(FitIn, PlacesWithoutEnlarging) {
  // The first and third rows are limited by width and by height. In the 300 by 300 row both scales
  // are 333, the width takes the full 100 and the height truncates to 300 * 333 / 1000 = 99, so
  // the one spare pixel goes on top. The fourth row shows that the image's old position does not
  // matter.
  struct Case {
    MRECT frame, image;
    MRECT placed;
    MInt32 scale;
  } cases[] = {
      {{0, 0, 100, 100}, {0, 0, 200, 100}, {0, 25, 100, 75}, 500},
      {{0, 0, 100, 100}, {0, 0, 50, 50}, {25, 25, 75, 75}, 1000},
      {{0, 0, 100, 100}, {0, 0, 100, 200}, {25, 0, 75, 100}, 500},
      {{10, 20, 110, 120}, {5, 5, 105, 105}, {10, 20, 110, 120}, 1000},
      {{0, 0, 100, 100}, {0, 0, 300, 300}, {0, 1, 100, 100}, 333},
      {{0, 0, 100, 50}, {0, 0, 301, 100}, {0, 9, 100, 42}, 332},  // width limits, odd spare
      {{0, 0, 101, 100}, {0, 0, 51, 50}, {25, 25, 76, 75}, 1000},
  };
  for (const Case &c : cases) {
    // A copy, because the call overwrites the rectangle it is given.
    MRECT img = c.image;
    MInt32 scale = -1;
    EXPECT_EQ(OPK_GetFitinSize(&c.frame, &img, &scale), MERR_NONE);
    EXPECT_EQ(img.left, c.placed.left);
    EXPECT_EQ(img.top, c.placed.top);
    EXPECT_EQ(img.right, c.placed.right);
    EXPECT_EQ(img.bottom, c.placed.bottom);
    EXPECT_EQ(scale, c.scale);
  }
  // The empty rectangle has a height but no width, so one missing extent is enough for a refusal.
  MRECT frame = {0, 0, 100, 100}, img = {0, 0, 10, 10}, empty = {0, 0, 0, 10};
  EXPECT_EQ(OPK_GetFitinSize(&frame, &img, nullptr), MERR_NONE);
  EXPECT_EQ(OPK_GetFitinSize(nullptr, &img, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_GetFitinSize(&frame, nullptr, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_GetFitinSize(&empty, &img, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_GetFitinSize(&frame, &empty, nullptr), MERR_INVALID_PARAM);
  // Extreme extents compute without overflow.
  MRECT huge = {-2000000000, -2000000000, 2000000000, 2000000000}, tiny = {0, 0, 1, 1};
  MInt32 scale = 0;
  EXPECT_EQ(OPK_GetFitinSize(&tiny, &huge, &scale), MERR_NONE);
  // The width of 4000000000 is beyond 32 bits, and 1 * 1000 / 4000000000 truncates to 0. The call
  // still succeeds with that scale.
  EXPECT_EQ(scale, 0);
}

TEST(ColorNumbers, DepthAndBytes) {
  for (MInt32 c : {5, 6}) {
    EXPECT_EQ(OPK_GetColorDepth(c), 16);
    EXPECT_EQ(OPK_GetPixelBytes(c), 2);
  }
  // Numbers other than 5 and 6, negative ones included, fall back to 24 bits and 3 bytes.
  for (MInt32 c : {0, 1, 4, 7, 24, -1}) {
    EXPECT_EQ(OPK_GetColorDepth(c), 24);
    EXPECT_EQ(OPK_GetPixelBytes(c), 3);
  }
}

TEST(FileExt, LastDotOfTheLastComponent) {
  // Both kinds of slash end a component, so the dot in "a.b\\" belongs to the directory and gives
  // null. A lone dot at the end still counts, as does one that starts the name.
  struct Case {
    const char *path;
    int ext;  // offset of the result, -1 for null
  } cases[] = {{"/a/b/c.txt", 6}, {"c.txt", 1},  {"x.tar.gz", 5},    {"/a.b/c", -1},
               {"/a/", -1},       {"", -1},      {"noext", -1},      {"a.b\\c.d", 5},
               {"file.", 4},      {"a.b\\", -1}, {"dir\\.hidden", 4}};
  for (const Case &c : cases) {
    const MChar *r = OPK_GetFileExt(c.path);
    if (c.ext < 0) {
      EXPECT_EQ(r, nullptr) << c.path;
    } else {
      // Compares addresses rather than text: the result must point into the string that was passed
      // in.
      EXPECT_EQ(r, c.path + c.ext) << c.path;
    }
  }
  EXPECT_EQ(OPK_GetFileExt(nullptr), nullptr);
}

TEST(SplitPath, DirectoryNameExtension) {
  // The directory keeps its final separator and the extension its dot, so joining the three parts
  // gives the path back. With two dots the last one splits, and a name that begins with its only
  // dot is all extension.
  struct Case {
    const char *path, *dir, *name, *ext;
  } cases[] = {
      {"/a/b/c.txt", "/a/b/", "c", ".txt"},
      {"c.txt", "", "c", ".txt"},
      {"dir\\file", "dir\\", "file", ""},
      {"/a.b/c", "/a.b/", "c", ""},
      {"a/b.", "a/", "b", "."},
      {"/a/", "/a/", "", ""},
      {"x.tar.gz", "", "x.tar", ".gz"},
      {".profile", "", "", ".profile"},
      {"/", "/", "", ""},
      {"name", "", "name", ""},
  };
  for (const Case &c : cases) {
    char dir[256], name[256], ext[256];
    // The fill shows that parts which are absent are still written as empty strings.
    std::memset(dir, '#', sizeof dir);
    std::memset(name, '#', sizeof name);
    std::memset(ext, '#', sizeof ext);
    EXPECT_EQ(OPK_SplitFullPath(nullptr, c.path, dir, name, ext), MERR_NONE) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  char name[256];
  // Outputs that are not wanted may be null, and the name is still cut at the dot.
  EXPECT_EQ(OPK_SplitFullPath(nullptr, "/x/y.z", nullptr, name, nullptr), MERR_NONE);
  EXPECT_STREQ(name, "y");
}

TEST(SplitPath, RefusesLongEmptyAndNullPathsAndReportsNoMemory) {
  char dir[256], name[256], ext[256];
  // One slash, 250 letters and another slash make a directory of 252 characters, and "f.e" brings
  // the total to 255, the longest path accepted.
  std::string longest = "/" + std::string(250, 'd') + "/f.e";  // 255 characters
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(OPK_SplitFullPath(nullptr, longest.c_str(), dir, name, ext), MERR_NONE);
  EXPECT_EQ(std::strlen(dir), 252u);
  EXPECT_STREQ(name, "f");
  EXPECT_STREQ(ext, ".e");
  const std::string tooLong = longest + "x";  // 256 characters
  EXPECT_EQ(OPK_SplitFullPath(nullptr, tooLong.c_str(), dir, name, ext), MERR_INVALID_PARAM);
  const std::string much = std::string(5000, 'a') + ".b";
  EXPECT_EQ(OPK_SplitFullPath(nullptr, much.c_str(), dir, name, ext), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_SplitFullPath(nullptr, "", dir, name, ext), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_SplitFullPath(nullptr, nullptr, dir, name, ext), MERR_INVALID_PARAM);
  // The path itself is valid, so the error can come from nothing but the working copy that the
  // split allocates.
  QvTestFailAllocation(1);
  EXPECT_EQ(OPK_SplitFullPath(nullptr, "/a/b.c", dir, name, ext), MERR_NO_MEMORY);
  QvTestFailAllocation(0);
}

}  // namespace
