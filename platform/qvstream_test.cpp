// File streams, wide paths and file operations by path, in a temporary folder.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvstream.h"

namespace {

class FileStream : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvstream-XXXXXX").string();
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

  static void WriteFile(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

  // A 16-bit path: the folder (ASCII) followed by the given units.
  std::vector<MWChar> WidePath(const std::vector<MWChar> &name) const {
    std::vector<MWChar> w;
    for (char c : dir_ + "/") w.push_back(static_cast<unsigned char>(c));
    w.insert(w.end(), name.begin(), name.end());
    w.push_back(0);
    return w;
  }

  std::string dir_;
};

// The six modes (and an unknown one), over a missing and an existing file: whether the open
// succeeds, what reading from the start gives, and the file after writing "XY" and closing.
TEST_F(FileStream, OpenModes) {
  struct {
    MInt32 mode;
    bool exists;
    bool opens;
    std::string read;  // first 5 bytes read right after opening
    std::string after;
  } cases[] = {
      {1, false, false, "", ""},         {1, true, true, "hello", "hello"},
      {2, false, true, "", "XY"},        {2, true, true, "", "XY"},
      {3, false, true, "", "XY"},        {3, true, true, "", "helloXY"},
      {4, false, false, "", ""},         {4, true, true, "hello", "helloXY"},
      {5, false, true, "", "XY"},        {5, true, true, "", "XY"},
      {6, false, true, "", "XY"},        {6, true, true, "hello", "helloXY"},
      {9, true, true, "hello", "hello"}, {0, true, true, "hello", "hello"},
  };
  int i = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " exists " << c.exists);
    const std::string p = Path("f" + std::to_string(i++));
    if (c.exists) WriteFile(p, "hello");
    MStream s = MStreamOpenFromFileS(p.c_str(), c.mode);
    EXPECT_EQ(s != nullptr, c.opens);
    if (!s) {
      EXPECT_EQ(Exists(p), c.exists);
      continue;
    }
    char buf[8] = {};
    EXPECT_EQ(MStreamRead(s, buf, 5), static_cast<MInt32>(c.read.size()));
    EXPECT_EQ(std::string(buf, c.read.size()), c.read);
    EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_END, 0), 0);  // switch to writing at the end
    MStreamWrite(s, "XY", 2);
    EXPECT_EQ(MStreamClose(s), MTRUE);
    EXPECT_EQ(ReadFile(p), c.after);
  }
}

TEST_F(FileStream, SeekTellSize) {
  const std::string p = Path("data");
  WriteFile(p, "0123456789");
  MStream s = MStreamOpenFromFileS(p.c_str(), MSTREAM_MODE_READWRITE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_BEGIN, 3), 0);
  EXPECT_EQ(MStreamGetSize(s), 10);
  EXPECT_EQ(MStreamTell(s), 3);  // the size does not move the position
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_CUR, 2), 0);
  EXPECT_EQ(MStreamTell(s), 5);
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_END, -1), 0);
  EXPECT_EQ(MStreamTell(s), 9);
  EXPECT_EQ(MStreamSeek(s, 7, 4), 0);  // an unknown origin seeks from the beginning
  EXPECT_EQ(MStreamTell(s), 4);
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_BEGIN, -5), -1);
  char c = 0;
  EXPECT_EQ(MStreamRead(s, &c, 1), 1);
  EXPECT_EQ(c, '4');
  EXPECT_EQ(MStreamSetSize(s, 2), -1);
  EXPECT_EQ(MStreamGetSize(s), 10);
  EXPECT_EQ(MStreamRead(s, &c, -1), 0);
  EXPECT_EQ(MStreamWrite(s, "x", -1), 0);
  EXPECT_EQ(MStreamFlush(s), MTRUE);
  EXPECT_EQ(MStreamClose(s), MTRUE);
}

TEST_F(FileStream, CreateAndFailures) {
  const std::string p = Path("new");
  MStream s = MStreamFileCreateS(p.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamWrite(s, "abc", 3), 3);
  EXPECT_EQ(MStreamClose(s), MTRUE);
  EXPECT_EQ(ReadFile(p), "abc");

  EXPECT_EQ(MStreamOpenFromFileS(nullptr, 1), nullptr);
  EXPECT_EQ(MStreamFileCreateS(nullptr), nullptr);
  EXPECT_EQ(MStreamOpenFromFileS(Path("missing/x").c_str(), MSTREAM_MODE_WRITE), nullptr);
  // No memory for the record: null, and the file is not left open (LeakSanitizer would tell).
  QvTestFailAllocation(1);
  EXPECT_EQ(MStreamOpenFromFileS(p.c_str(), MSTREAM_MODE_READ), nullptr);
  QvTestFailAllocation(0);
}

TEST_F(FileStream, FullDeviceReportsFailure) {
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  MStream s = MStreamOpenFromFileS("/dev/full", MSTREAM_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamWrite(s, "abc", 3), 3);  // buffered
  EXPECT_EQ(MStreamFlush(s), MFALSE);
  MStreamClose(s);

  const std::string src = Path("src");
  WriteFile(src, std::string(3000, 'q'));
  EXPECT_EQ(MStreamFileCopyS("/dev/full", src.c_str()), MFALSE);
}

TEST_F(FileStream, CopyFileStreamToMemory) {
  const std::string p = Path("big");
  std::string content;
  for (int i = 0; i < 300000; ++i) content.push_back(static_cast<char>(i * 7));
  WriteFile(p, content);
  MStream in = MStreamOpenFromFileS(p.c_str(), MSTREAM_MODE_READ);
  MStream out = MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(MStreamCopy(in, out, 1 << 30), 300000);
  std::vector<char> got(300000);
  EXPECT_EQ(MStreamSeek(out, MSTREAM_SEEK_BEGIN, 0), 0);
  EXPECT_EQ(MStreamRead(out, got.data(), 300000), 300000);
  EXPECT_EQ(std::string(got.begin(), got.end()), content);
  EXPECT_EQ(MStreamClose(in), MTRUE);
  EXPECT_EQ(MStreamClose(out), MTRUE);
}

TEST_F(FileStream, WidePathsAreUtf8) {
  // "café.txt" is stored under its UTF-8 name.
  auto wide = WidePath({'c', 'a', 'f', 0xE9, '.', 't', 'x', 't'});
  MStream s = MStreamFileCreateW(wide.data());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamWrite(s, "w", 1), 1);
  EXPECT_EQ(MStreamClose(s), MTRUE);
  EXPECT_EQ(ReadFile(Path("caf\xC3\xA9.txt")), "w");
  EXPECT_EQ(MStreamFileExistsW(wide.data()), MTRUE);
  s = MStreamOpenFromFileW(wide.data(), MSTREAM_MODE_READ);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamClose(s), MTRUE);

  // Units whose low bytes spell an existing name do not reach it.
  WriteFile(Path("secret"), "s");
  std::vector<MWChar> disguised;
  for (char c : std::string("secret")) disguised.push_back(static_cast<MWChar>(0x100 | c));
  auto w = WidePath(disguised);
  EXPECT_EQ(MStreamFileExistsW(w.data()), MFALSE);
  EXPECT_EQ(MStreamOpenFromFileW(w.data(), MSTREAM_MODE_READ), nullptr);
  // Neither do units whose low bytes are '/' and '.'.
  auto up = WidePath({0x12E, 0x12E, 0x12F, 's', 'e', 'c', 'r', 'e', 't'});
  EXPECT_EQ(MStreamFileExistsW(up.data()), MFALSE);

  const MWChar empty[] = {0};
  EXPECT_EQ(MStreamOpenFromFileW(nullptr, 1), nullptr);
  EXPECT_EQ(MStreamOpenFromFileW(empty, 1), nullptr);
  EXPECT_EQ(MStreamFileCreateW(nullptr), nullptr);
  EXPECT_EQ(MStreamFileExistsW(nullptr), MFALSE);
}

// The UTF-8 form of a wide path must fit 255 bytes plus the terminator; a longer one is refused.
TEST_F(FileStream, WidePathLengthLimit) {
  const size_t prefix = dir_.size() + 1;
  ASSERT_LT(prefix + 10, 255u);
  // 255 bytes: the name is made of 'a's, with one two-byte unit at the end.
  std::vector<MWChar> name(255 - prefix - 2, 'a');
  name.push_back(0xE9);
  auto fits = WidePath(name);
  MStream s = MStreamFileCreateW(fits.data());
  ASSERT_NE(s, nullptr) << "a path of exactly 255 bytes";
  EXPECT_EQ(MStreamClose(s), MTRUE);
  EXPECT_EQ(MStreamFileExistsW(fits.data()), MTRUE);

  // One more byte, either as an ASCII unit or as a wider last unit, does not fit.
  std::vector<MWChar> longer(name);
  longer.insert(longer.begin(), 'a');
  auto over = WidePath(longer);
  EXPECT_EQ(MStreamFileCreateW(over.data()), nullptr);
  std::vector<MWChar> wider(name);
  wider.back() = 0x20AC;
  auto over3 = WidePath(wider);
  EXPECT_EQ(MStreamFileCreateW(over3.data()), nullptr);
  EXPECT_EQ(MStreamOpenFromFileW(over.data(), MSTREAM_MODE_CREATE_RW), nullptr);
  EXPECT_EQ(MStreamFileExistsW(over.data()), MFALSE);
  // Nothing was created under a cut name.
  size_t entries = 0;
  for (auto &e : std::filesystem::directory_iterator(dir_)) entries += (void(e), 1);
  EXPECT_EQ(entries, 1u);
}

TEST_F(FileStream, FileOperations) {
  const std::string a = Path("a"), b = Path("b"), c = Path("c");
  std::string content(5000, 0);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
  WriteFile(a, content);
  EXPECT_EQ(MStreamFileExistsS(a.c_str()), MTRUE);
  EXPECT_EQ(MStreamFileExistsS(b.c_str()), MFALSE);
  EXPECT_EQ(MStreamFileGetSizeS(a.c_str()), 5000);
  EXPECT_EQ(MStreamFileGetSizeS(b.c_str()), -1);

  // Copy takes the destination first.
  EXPECT_EQ(MStreamFileCopyS(c.c_str(), a.c_str()), MTRUE);
  EXPECT_EQ(ReadFile(c), content);
  EXPECT_EQ(MStreamFileCopyS(c.c_str(), b.c_str()), MFALSE);  // no source
  EXPECT_EQ(MStreamFileCopyS(Path("no/dir").c_str(), a.c_str()), MFALSE);
  // A copy onto itself is refused and leaves the file as it was.
  EXPECT_EQ(MStreamFileCopyS(a.c_str(), a.c_str()), MFALSE);
  EXPECT_EQ(ReadFile(a), content);

  // Move takes the destination first, rename the source first: both rename a to b.
  EXPECT_EQ(MStreamFileMoveS(b.c_str(), a.c_str()), MTRUE);
  EXPECT_FALSE(Exists(a));
  EXPECT_EQ(ReadFile(b), content);
  EXPECT_EQ(MStreamFileRenameS(b.c_str(), a.c_str()), MTRUE);
  EXPECT_FALSE(Exists(b));
  EXPECT_EQ(ReadFile(a), content);
  EXPECT_EQ(MStreamFileMoveS(c.c_str(), b.c_str()), MFALSE);
  EXPECT_EQ(MStreamFileRenameS(b.c_str(), c.c_str()), MFALSE);

  EXPECT_EQ(MStreamFileDeleteS(a.c_str()), MTRUE);
  EXPECT_FALSE(Exists(a));
  EXPECT_EQ(MStreamFileDeleteS(a.c_str()), MFALSE);

  EXPECT_EQ(MStreamFileExistsS(nullptr), MFALSE);
  EXPECT_EQ(MStreamFileCopyS(nullptr, c.c_str()), MFALSE);
  EXPECT_EQ(MStreamFileCopyS(c.c_str(), nullptr), MFALSE);
  EXPECT_EQ(MStreamFileMoveS(nullptr, c.c_str()), MFALSE);
  EXPECT_EQ(MStreamFileRenameS(c.c_str(), nullptr), MFALSE);
  EXPECT_EQ(MStreamFileDeleteS(nullptr), MFALSE);
  EXPECT_EQ(MStreamFileGetSizeS(nullptr), -1);
}

}  // namespace
