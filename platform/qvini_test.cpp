/*
 * Checks INI reading, editing and enumeration by running the calls on real files and comparing the
 * resulting bytes. Most tests follow one path: put a text on disk, open a handle, read or edit
 * through it, end the handle, then read the file back. Edits are made on the handle, and MIniEndS
 * reports whether the rewrite worked, so file contents are compared after it. The single-call
 * functions take a path and need no handle. Failure tests arm hooks that make an allocation or a
 * file step fail, then look for an unchanged original and no leftover "_tmp" file.
 */
#include "qvui/qvini.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/qv_testhooks.h"

namespace {

// Gives each test its own new directory. path_ is just a name until Write or the code under test
// creates the file, which lets a test start with no file at all.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qvini_XXXXXX";
    // mkdtemp overwrites the XXXXXX in place, so it needs the string's own writable buffer. dir_
    // is set after the check, once the name is final.
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/test.ini";
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // Binary mode keeps LF and CR LF exactly as given. The stream is a temporary that is flushed and
  // closed at the end of the statement, so an open that follows sees the whole text.
  void Write(const std::string &text) { std::ofstream(path_, std::ios::binary) << text; }
  // An empty argument selects path_. A file that cannot be opened reads as an empty string, so a
  // test that cares about existence must use Exists.
  std::string Read(const std::string &p = "") {
    std::ifstream in(p.empty() ? path_ : p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

  std::string dir_, path_;
};

// LF and CR LF versions of one text.
std::string Crlf(const std::string &lf) {
  // Puts a CR before each LF, so "a\n" becomes "a\r\n". The input must have plain LF line ends,
  // since an existing CR would be doubled.
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// `size` is the capacity told to the reader and must not exceed the 4096 bytes of buf. On success
// p.size comes back as the length without the terminator, 3 for "a=b". On failure *out keeps its
// old value, so check the result first.
bool ReadString(MIniHandle h, const char *cat, const char *name, std::string *out,
                MDWord size = 64) {
  char buf[4096] = {};
  MIniPara p = {cat, name, buf, MINI_TYPE_STRING, size};
  if (!MIniReadS(h, &p)) return false;
  EXPECT_EQ(p.size, strlen(buf));
  *out = buf;
  return true;
}

MBool WriteString(MIniHandle h, const char *cat, const char *name, const char *value) {
  // The size counts the terminator, so "20" is passed as 3. The cast is needed because the same
  // parameter struct carries output buffers for reads.
  MIniPara p = {cat, name, (MVoid *)value, MINI_TYPE_STRING, (MDWord)strlen(value) + 1};
  return MIniWriteS(h, &p);
}

// A null name removes the whole category instead of one entry.
MBool Remove(MIniHandle h, const char *cat, const char *name) {
  MIniPara p = {cat, name, nullptr, 0, 0};
  return MIniRemoveS(h, &p);
}

// The lines cover blanks inside the brackets and around the key, a second '=' that belongs to the
// value, an empty value and a tab before a name.
const char kSample[] =
    "; leading comment\n"
    "\n"
    "[ Section ]\n"
    "key = a=b \n"
    "empty=\n"
    "\tnum = 42\n"
    "[x] trailing\n"
    "neg=-7\n"
    "[Other]\n"
    "five=abcde";  // no line end on the last line

// Both forms must give the same values, so a CR may not end up in a value or a category name.
TEST_F(IniTest, ParsesLinesWithLfAndCrLf) {
  for (const std::string &text : {std::string(kSample), Crlf(kSample)}) {
    Write(text);
    MIniHandle h = MIniStartS(path_.c_str());
    ASSERT_NE(h, nullptr);
    std::string v;
    EXPECT_TRUE(ReadString(h, "section", "KEY", &v));  // names ignore case
    EXPECT_EQ(v, "a=b");
    EXPECT_TRUE(ReadString(h, " Section ", "empty", &v));
    EXPECT_EQ(v, "");
    // "[x] trailing" is not a category: its entry belongs to Section.
    EXPECT_TRUE(ReadString(h, "Section", "neg", &v));
    EXPECT_FALSE(ReadString(h, "x", "neg", &v));
    EXPECT_FALSE(ReadString(h, "Other", "five", &v, 5));  // 5 characters need 6 bytes
    EXPECT_TRUE(ReadString(h, "Other", "five", &v, 6));
    EXPECT_EQ(v, "abcde");
    MInt32 n = 0;
    MIniPara p = {"Section", "num", &n, MINI_TYPE_INT, 4};
    EXPECT_TRUE(MIniReadS(h, &p));
    EXPECT_EQ(n, 42);
    p.name = "neg";
    EXPECT_TRUE(MIniReadS(h, &p));
    EXPECT_EQ(n, -7);
    p.name = "missing";
    EXPECT_FALSE(MIniReadS(h, &p));
    p.type = 3;
    EXPECT_FALSE(MIniReadS(h, &p));
    EXPECT_TRUE(MIniEndS(h));
    EXPECT_EQ(Read(), text);  // nothing changed, nothing written
  }
}

TEST_F(IniTest, RefusesWhatCannotBeParsed) {
  Write("# fine\n\nkey=value\n[a]\n");
  EXPECT_EQ(MIniStartS(path_.c_str()), nullptr);  // entry before the first category
  EXPECT_EQ(MIniStartS(nullptr), nullptr);
  // The limit is the same with or without a line end: 2,046 characters pass and 2,047 do not. With
  // its LF the longest accepted line takes 2,047 bytes.
  struct {
    std::string text;
    bool opens;
  } cases[] = {
      {"[a]\n" + std::string(2046, 'c') + "\n[b]\n", true},   // a line of 2,047 bytes
      {"[a]\n" + std::string(2047, 'c') + "\n[b]\n", false},  // 2,048 bytes
      {"[a]\n" + std::string(2046, 'c'), true},               // last line of 2,046 bytes
      {"[a]\n" + std::string(2047, 'c'), false},
      {"[a]\nk=" + std::string(5000, 'v') + "\n", false},
  };
  for (const auto &c : cases) {
    Write(c.text);
    MIniHandle h = MIniStartS(path_.c_str());
    EXPECT_EQ(h != nullptr, c.opens) << c.text.size();
    if (h) {
      EXPECT_TRUE(MIniEndS(h));
    }
    // Opening must leave the file alone whether the text was accepted or refused.
    EXPECT_EQ(Read(), c.text);
  }
}

TEST_F(IniTest, EditsGiveExactFiles) {
  const std::string in = "# top\n[a]\nx=1\ny=2\n\n[b]\nz=3\n";
  // Written lines end in CR LF while untouched lines keep their own bytes. A new entry goes after
  // the last line of its category, so w=5 follows the blank line before [b], and a new category
  // goes to the end of the file. In the third case the unfinished "z=3" must first get a line end,
  // or q=9 would run into it.
  struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {in, "# top\n[a]\nx=1\ny=20\r\n\nw=5\r\n[b]\nz=3\nq=9\r\n[c]\r\nk=v\r\n"},
      {Crlf(in), Crlf("# top\n[a]\nx=1\ny=20\n\nw=5\n[b]\nz=3\nq=9\n[c]\nk=v\n")},
      {"[a]\ny=2\n[b]\nz=3", "[a]\ny=20\r\nw=5\r\n[b]\nz=3\r\nq=9\r\n[c]\r\nk=v\r\n"},
  };
  for (const auto &c : cases) {
    Write(c.input);
    MIniHandle h = MIniStartS(path_.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(WriteString(h, "a", "y", "20"));
    EXPECT_TRUE(WriteString(h, "a", "w", "5"));
    EXPECT_TRUE(WriteString(h, "b", "q", "9"));
    EXPECT_TRUE(WriteString(h, "c", "k", "v"));
    std::string v;
    // This read comes before MIniEndS, so the handle itself has to return the pending value.
    EXPECT_TRUE(ReadString(h, "a", "y", &v));
    EXPECT_EQ(v, "20");
    EXPECT_TRUE(MIniEndS(h));
    EXPECT_EQ(Read(), c.expected);
    EXPECT_FALSE(Exists(path_ + "_tmp"));
  }
}

TEST_F(IniTest, RemovesCategoriesAndEntries) {
  // The note sits inside [a] and must outlive that category's removal; z appears twice so that one
  // removal has to take both.
  Write("[a]\nx=1\n; note\ny=2\n[b]\nz=3\nz=4\n[c]\n");
  MIniHandle h = MIniStartS(path_.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Remove(h, "a", nullptr));
  EXPECT_TRUE(Remove(h, "b", "z"));     // every entry of the name
  EXPECT_TRUE(Remove(h, "c", "none"));  // the category exists
  EXPECT_FALSE(Remove(h, "d", "z"));
  EXPECT_FALSE(Remove(h, nullptr, "z"));
  EXPECT_TRUE(WriteString(h, "new", "k", "v"));  // added and removed again: not written
  EXPECT_TRUE(Remove(h, "new", nullptr));
  std::string v;
  EXPECT_FALSE(ReadString(h, "a", "x", &v));
  EXPECT_TRUE(MIniEndS(h));
  EXPECT_EQ(Read(), "; note\n[b]\n[c]\n");

  // Writing to a removed category brings it back.
  h = MIniStartS(path_.c_str());
  ASSERT_NE(h, nullptr);
  // Category b is revived at its old place, before [c], and its header keeps its LF; the new entry
  // gets CR LF.
  EXPECT_TRUE(Remove(h, "b", nullptr));
  EXPECT_TRUE(WriteString(h, "b", "z", "5"));
  EXPECT_TRUE(MIniEndS(h));
  EXPECT_EQ(Read(), "; note\n[b]\nz=5\r\n[c]\n");
}

TEST_F(IniTest, IntegersAreWrittenAndReadAs32Bit) {
  // 4294967295 is 0xFFFFFFFF, which as a signed 32-bit value is -1. For "lead" the blank is
  // skipped and the number ends at the first letter.
  Write("[n]\nbig=4294967295\nlead= 12abc\n");
  MIniHandle h = MIniStartS(path_.c_str());
  ASSERT_NE(h, nullptr);
  MInt32 v = 0;
  MIniPara p = {"n", "big", &v, MINI_TYPE_INT, 4};
  EXPECT_TRUE(MIniReadS(h, &p));
  EXPECT_EQ(v, -1);  // the low 32 bits, on every target
  p.name = "lead";
  EXPECT_TRUE(MIniReadS(h, &p));
  EXPECT_EQ(v, 12);
  MInt32 values[] = {-5, INT32_MIN, INT32_MAX};
  const char *names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; i++) {
    MIniPara w = {"n", names[i], &values[i], MINI_TYPE_INT, 4};
    EXPECT_TRUE(MIniWriteS(h, &w));
  }
  // On a little-endian target the first two bytes are 78 56, that is 0x5678, written as 22136.
  MInt32 wide = 0x12345678;
  MIniPara w2 = {"n", "d", &wide, MINI_TYPE_INT, 2};  // only the first two bytes
  EXPECT_TRUE(MIniWriteS(h, &w2));
  EXPECT_TRUE(MIniEndS(h));
  EXPECT_EQ(
      Read(),
      "[n]\nbig=4294967295\nlead= 12abc\na=-5\r\nb=-2147483648\r\nc=2147483647\r\nd=22136\r\n");
}

TEST_F(IniTest, FailedRewriteKeepsTheOriginal) {
  const std::string original = "[a]\nx=1\n";
  Write(original);
  MIniHandle h = MIniStartS(path_.c_str());
  ASSERT_NE(h, nullptr);
  std::string longName(2050, 'n');  // a category line the work buffer cannot hold
  // The write is accepted although the file cannot take it; the failure surfaces in MIniEndS,
  // which must then drop the good edit of x as well.
  EXPECT_TRUE(WriteString(h, longName.c_str(), "k", "v"));
  EXPECT_TRUE(WriteString(h, "a", "x", "2"));
  EXPECT_FALSE(MIniEndS(h));
  EXPECT_EQ(Read(), original);
  EXPECT_FALSE(Exists(path_ + "_tmp"));

  // The temporary file cannot be created.
  ASSERT_EQ(mkdir((path_ + "_tmp").c_str(), 0755), 0);
  h = MIniStartS(path_.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(WriteString(h, "a", "x", "3"));
  EXPECT_FALSE(MIniEndS(h));
  EXPECT_EQ(Read(), original);
  // The directory has to go before the next part, whose rewrite needs that name for its temporary
  // file.
  rmdir((path_ + "_tmp").c_str());

  // Too long an entry is refused when it is written.
  h = MIniStartS(path_.c_str());
  ASSERT_NE(h, nullptr);
  // With name x, 2,044 characters are one too many. Dropping one gives "x=" plus 2,043, or 2,045
  // characters, and CR LF makes 2,047 bytes, the longest line the parser accepts.
  std::string value(2044, 'v');
  EXPECT_FALSE(WriteString(h, "a", "x", value.c_str()));
  EXPECT_TRUE(WriteString(h, "a", "x", value.c_str() + 1));  // 1 + 2,043
  EXPECT_TRUE(MIniEndS(h));
  EXPECT_EQ(Read(), "[a]\nx=" + value.substr(1) + "\r\n");
}

// The temporary file's sync or its rename over the old file fails: the rewrite reports it, the
// old file survives and the temporary file is gone, for the handle's rewrite and the single write.
TEST_F(IniTest, FailedSyncOrRenameKeepsTheOriginal) {
  const std::string original = "[a]\nx=1\n";
  for (MDWord step : {QVTEST_FILE_SYNC, QVTEST_FILE_RENAME}) {
    SCOPED_TRACE(step);
    Write(original);
    MIniHandle h = MIniStartS(path_.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(WriteString(h, "a", "x", "2"));
    // Armed after the open and the edit, so the failure falls in the rewrite done by MIniEndS.
    QvTestFailFileStep(step);
    EXPECT_FALSE(MIniEndS(h));
    EXPECT_EQ(Read(), original);
    EXPECT_FALSE(Exists(path_ + "_tmp"));

    MIniPara p = {"a", "x", (MVoid *)"3", MINI_TYPE_STRING, 2};
    QvTestFailFileStep(step);
    EXPECT_FALSE(MIniWriteSingleS(path_.c_str(), &p));
    EXPECT_EQ(Read(), original);
    EXPECT_FALSE(Exists(path_ + "_tmp"));
    // Each failure was taken once: the next rewrite goes through.
    EXPECT_TRUE(MIniWriteSingleS(path_.c_str(), &p));
    EXPECT_EQ(Read(), "[a]\nx=3\r\n");
  }
  // The hook's state lives outside the fixture, so it is cleared here to keep a failure from
  // reaching a later test.
  QvTestFailFileStep(0);
}

TEST_F(IniTest, EnumeratesCategories) {
  Write("[first]\n[]\n[second-long-name]\n[third]\n");
  MIniHandle h = MIniStartS(path_.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Remove(h, "third", nullptr));
  char name[32];
  // The size is the buffer's capacity going in and the name's length with terminator coming out: 6
  // for "first", 17 for "second-long-name".
  MDWord size = sizeof(name);
  EXPECT_TRUE(MIniFindFirstCategoryS(h, name, &size));
  EXPECT_STREQ(name, "first");
  EXPECT_EQ(size, 6u);
  size = 8;  // too small: the needed size comes back and the cursor stays
  EXPECT_FALSE(MIniFindNextCategoryS(h, name, &size));
  EXPECT_EQ(size, 17u);
  // The 17 left by the refused call is used as the capacity here, and the same name must come back
  // rather than the next one.
  EXPECT_TRUE(MIniFindNextCategoryS(h, name, &size));
  EXPECT_STREQ(name, "second-long-name");
  size = sizeof(name);
  EXPECT_FALSE(MIniFindNextCategoryS(h, name, &size));  // nameless and removed ones skipped
  EXPECT_EQ(name[0], 0);
  EXPECT_TRUE(MIniEndS(h));
}

TEST_F(IniTest, MissingFileIsCreatedEmpty) {
  // A path without a file still gives a usable handle, one with no categories.
  MIniHandle h = MIniStartS(path_.c_str());
  ASSERT_NE(h, nullptr);
  char name[8];
  MDWord size = sizeof(name);
  EXPECT_FALSE(MIniFindFirstCategoryS(h, name, &size));
  EXPECT_TRUE(WriteString(h, nullptr, "k", "v"));  // null category means "default"
  EXPECT_TRUE(MIniEndS(h));
  EXPECT_EQ(Read(), "[default]\r\nk=v\r\n");
}

TEST_F(IniTest, SingleReadAndWrite) {
  // The cases are replacing an entry, adding one to a category matched without regard to case,
  // adding after an unfinished last line, and adding a category with LF and CR LF input.
  struct {
    std::string input;
    const char *category;
    const char *name;
    std::string expected;
  } cases[] = {
      {"[a]\nx=1\ny=2\n[b]\nz=3\n", "a", "y", "[a]\nx=1\ny=new\r\n[b]\nz=3\n"},
      {"[a]\nx=1\n[b]\nz=3\n", "A", "w", "[a]\nx=1\nw=new\r\n[b]\nz=3\n"},
      {"[a]\nx=1", "a", "w", "[a]\nx=1\r\nw=new\r\n"},
      {"[a]\nx=1\n", "c", "w", "[a]\nx=1\n[c]\r\nw=new\r\n"},
      {Crlf("[a]\nx=1\n"), "c", "w", Crlf("[a]\nx=1\n[c]\nw=new\n")},
  };
  for (const auto &c : cases) {
    Write(c.input);
    MIniPara p = {c.category, c.name, (MVoid *)"new", MINI_TYPE_STRING, 4};
    EXPECT_TRUE(MIniWriteSingleS(path_.c_str(), &p));
    EXPECT_EQ(Read(), c.expected);
    EXPECT_FALSE(Exists(path_ + "_tmp"));
    char buf[8] = {};
    MIniPara r = {c.category, c.name, buf, MINI_TYPE_STRING, 3};
    EXPECT_FALSE(MIniReadSingleS(path_.c_str(), &r));  // does not fit; the size says why
    EXPECT_EQ(r.size, 3u);
    // The failed read used this field for its answer, so the capacity must be set again.
    r.size = sizeof(buf);
    EXPECT_TRUE(MIniReadSingleS(path_.c_str(), &r));
    EXPECT_STREQ(buf, "new");
  }
  std::string fresh = dir_ + "/fresh.ini";
  MInt32 v = 77;
  MIniPara p = {"n", "v", &v, MINI_TYPE_INT, 4};
  EXPECT_TRUE(MIniWriteSingleS(fresh.c_str(), &p));
  EXPECT_EQ(Read(fresh), "[n]\r\nv=77\r\n");
  // Cleared so that 77 can come only from the file, as p still points at v.
  v = 0;
  EXPECT_TRUE(MIniReadSingleS(fresh.c_str(), &p));
  EXPECT_EQ(v, 77);
  EXPECT_FALSE(MIniReadSingleS((dir_ + "/none.ini").c_str(), &p));
}

// Every allocation of the open and of a write may fail; nothing leaks and the handle is as
// before the failed write.
TEST_F(IniTest, AllocationFailures) {
  Write("[a]\nx=1\n[b]\n");
  // n selects which allocation fails. Once n is larger than the number an open makes, the open
  // succeeds and the handle is ended normally.
  for (int n = 1; n < 40; n++) {
    QvTestFailAllocation(n);
    MIniHandle h = MIniStartS(path_.c_str());
    QvTestFailAllocation(0);
    if (h) {
      EXPECT_TRUE(MIniEndS(h));
    }
  }
  MIniHandle h = MIniStartS(path_.c_str());
  ASSERT_NE(h, nullptr);
  for (int n = 1; n < 4; n++) {
    QvTestFailAllocation(n);
    MBool ok = WriteString(h, "new", "k", "v");
    QvTestFailAllocation(0);
    // The write got through, so its category is removed again to keep the final file comparison
    // valid.
    if (ok) {
      EXPECT_TRUE(Remove(h, "new", nullptr));
      break;
    }
    char name[8];
    MDWord size = sizeof(name);
    EXPECT_TRUE(MIniFindFirstCategoryS(h, name, &size));
    // No reset of size is needed here: "a" left it at 2, which is also enough for "b".
    EXPECT_TRUE(MIniFindNextCategoryS(h, name, &size));
    size = sizeof(name);
    EXPECT_FALSE(MIniFindNextCategoryS(h, name, &size)) << "a half-made category stayed";
  }
  EXPECT_TRUE(MIniEndS(h));
  EXPECT_EQ(Read(), "[a]\nx=1\n[b]\n");
}

}  // namespace
