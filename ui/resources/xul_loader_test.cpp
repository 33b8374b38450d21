// The UI library loader's own records: creation over a writer-made library, the resource names
// cut to their buffers, the display profile rearranged from the file's surfaces, and every
// allocation failed in turn.
#include "ui/resources/xul_loader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvstream.h"
#include "xul_fixtures.h"
#include "xul_writer.h"

namespace {

using namespace qvtest::xul;

// A memory stream over a library's bytes and a loader on it.
struct Opened {
  // Declared ahead of the stream and the loader, so it is destroyed after the destructor's body
  // has closed the stream opened over it.
  Bytes data;
  MStream stream = nullptr;
  MHandle loader = nullptr;
  MRESULT created = 0;
  explicit Opened(const Library &lib, const QVUI_UID *uid = nullptr)
      : Opened(Build(LibraryFile(lib)), uid) {}
  // Takes the bytes by value, so a test can pass the same Bytes again or go on changing its own.
  explicit Opened(Bytes bytes, const QVUI_UID *uid = nullptr) : data(std::move(bytes)) {
    stream = MStreamOpenFromMemoryBlock(data.data(), MInt32(data.size()));
    const XulLoaderParam p = {nullptr, stream, 0, uid};
    created = QVUI_XulLDCreate(&p, &loader);
  }
  // A refused creation leaves the loader null, and destroying null gives 2, so only a loader that
  // was made is destroyed. It goes before the stream it was created on.
  ~Opened() {
    if (loader) {
      EXPECT_EQ(QVUI_XulLDDestroy(loader), 0u);
    }
    MStreamClose(stream);
  }
  XulLoader *L() const { return static_cast<XulLoader *>(loader); }
};

TEST(XulLoaderTest, CreateKeepsACopyOfTheUid) {
  QVUI_UID uid = {{1, 0xAB, 0, 0xFFFFFFFF}};
  Opened o(RichLibrary(), &uid);
  ASSERT_EQ(o.created, 0u);
  ASSERT_NE(o.L()->uid, nullptr);
  // Changing the caller's UID after creation tells a copy from a kept pointer: the loader must
  // still show 1, not 7.
  uid.dwUID[0] = 7;
  EXPECT_EQ(o.L()->uid->dwUID[0], 1u);
  EXPECT_EQ(o.L()->uid->dwUID[3], 0xFFFFFFFFu);
  EXPECT_EQ(QVUI_XulLDSetBinID(o.loader, 42), 0u);
  EXPECT_EQ(o.L()->binId, 42u);
  Opened none(RichLibrary());
  EXPECT_EQ(none.L()->uid, nullptr);

  // The reader's refusal is the result, and nothing is handed out.
  Bytes v2 = Build(LibraryFile(RichLibrary()));
  // Changing this one byte is enough for the reader to refuse the whole library.
  v2[3] = 2;
  Opened bad(v2);
  EXPECT_EQ(bad.created, 5u);
  EXPECT_EQ(bad.loader, nullptr);
  MHandle l = nullptr;
  const XulLoaderParam noStream = {nullptr, nullptr, 0, nullptr};
  EXPECT_EQ(QVUI_XulLDCreate(&noStream, &l), 2u);
  EXPECT_EQ(QVUI_XulLDCreate(nullptr, &l), 2u);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(QVUI_XulLDDestroy(nullptr), 2u);
  EXPECT_EQ(QVUI_XulLDSetBinID(nullptr, 1), 2u);
}

TEST(XulLoaderTest, ResourceNamesAreCutToTheirBuffers) {
  Library lib = RichLibrary();
  // Entries 1, 2 and 3 come back as image, package and language; entry 0 is returned by none of
  // the calls here.
  lib.resources = {"unused", "images.res", "model.bin", "de"};
  Opened o(lib);
  // The language parameter has no size beside it, so its buffer must hold XUL_RESOURCE_SLOT_BYTES.
  // The four extra bytes, filled with '#', show a write past that.
  MChar image[16], package[6], language[XUL_RESOURCE_SLOT_BYTES + 4];
  memset(package, '#', sizeof(package));
  memset(language, '#', sizeof(language));
  ASSERT_EQ(QVUI_XulLDGetResource(o.loader, 0, image, sizeof(image), package, 4, language), 0u);
  EXPECT_STREQ(image, "images.res");
  // A size counts the terminator: "model.bin" in 4 bytes leaves three characters and the zero.
  EXPECT_STREQ(package, "mod");
  EXPECT_EQ(package[4], '#');  // nothing past the size given
  EXPECT_STREQ(language, "de");
  // A name of 255 bytes fits the language buffer whole.
  lib.resources[3] = std::string(255, 'x');
  Opened longCode(lib);
  // An image size of 1 has room for the terminator alone, which gives an empty name and still
  // succeeds.
  ASSERT_EQ(QVUI_XulLDGetResource(longCode.loader, 0, image, 1, package, 6, language), 0u);
  EXPECT_STREQ(image, "");
  EXPECT_EQ(strlen(language), 255u);
  EXPECT_EQ(language[XUL_RESOURCE_SLOT_BYTES], '#');
  // A size of 0 cannot hold even the terminator, so it is refused as a null buffer is.
  EXPECT_EQ(QVUI_XulLDGetResource(o.loader, 0, image, 0, package, 6, language), 2u);
  EXPECT_EQ(QVUI_XulLDGetResource(o.loader, 0, nullptr, 4, package, 6, language), 2u);
  EXPECT_EQ(QVUI_XulLDGetResource(nullptr, 0, image, 4, package, 6, language), 2u);
  // A library without a resource section: the reader's 5 and empty names.
  File f = LibraryFile(lib);
  // Only the first section is kept. The language buffer was last filled with 255 x's, so finding
  // it empty below shows that the failed call cleared it.
  f.sections.resize(1);
  Opened bare(Build(f));
  EXPECT_EQ(QVUI_XulLDGetResource(bare.loader, 0, image, 16, package, 6, language), 5u);
  EXPECT_STREQ(image, "");
  EXPECT_STREQ(language, "");
}

TEST(XulLoaderTest, DisplayProfileRearrangesTheSurfaces) {
  Library lib = RichLibrary();
  Opened o(lib);
  DisplayProfile *p = nullptr;
  ASSERT_EQ(QVUI_XulLDLockDisplay(o.loader, &p), 0u);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->reserved, 0);
  EXPECT_EQ(p->driverClass, 0xF0001u);
  ASSERT_EQ(p->surfaceCount, 2);
  for (int s = 0; s < 2; ++s) {
    const auto &file = lib.surfaces[size_t(s)];
    // The surface is read back as 14 plain words, so the order of its fields in memory is checked,
    // not just their values.
    MDWord w[14];
    memcpy(w, &p->surfaces[s], sizeof(w));
    // File words 1 to 11 move down one place to 0 to 10, and word 0 goes into the gap at 11; words
    // 12 and 13 stay where they were.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(w[i], file[size_t(i) + 1]) << s << " word " << i;
    EXPECT_EQ(w[11], file[0]) << s;  // the surface class
    EXPECT_EQ(w[12], file[12]);
    EXPECT_EQ(w[13], file[13]);
  }
  EXPECT_EQ(p->surfaces[0].classId, 0xFF00001u);
  EXPECT_EQ(p->width, 480);
  EXPECT_EQ(p->height, 800);
  EXPECT_EQ(p->userData, nullptr);
  EXPECT_EQ(p->app, nullptr);
  EXPECT_EQ(p->device, 0);
  EXPECT_EQ(QVUI_XulLDUnlockDisplay(o.loader, &p), 0u);
  EXPECT_EQ(p, nullptr);
  // The first unlock set p to null, so this one passes a null profile, which is accepted; only a
  // null address gives 2.
  EXPECT_EQ(QVUI_XulLDUnlockDisplay(o.loader, &p), 0u);
  EXPECT_EQ(QVUI_XulLDUnlockDisplay(o.loader, nullptr), 2u);
  EXPECT_EQ(QVUI_XulLDLockDisplay(nullptr, &p), 2u);
  EXPECT_EQ(QVUI_XulLDLockDisplay(o.loader, nullptr), 2u);

  lib.surfaces.clear();
  Opened empty(lib);
  // No surfaces is still a success: a profile is handed out with a null array, so a caller must go
  // by surfaceCount before reading surfaces.
  ASSERT_EQ(QVUI_XulLDLockDisplay(empty.loader, &p), 0u);
  EXPECT_EQ(p->surfaceCount, 0);
  EXPECT_EQ(p->surfaces, nullptr);
  EXPECT_EQ(p->width, 0);
  QVUI_XulLDUnlockDisplay(empty.loader, &p);
}

TEST(XulLoaderTest, EachAllocationFailedInTurn) {
  const Bytes bytes = Build(LibraryFile(RichLibrary()));
  const QVUI_UID uid = {{1, 2, 3, 4}};
  // There is no fixed bound: n rises until creation makes fewer than n allocations and so
  // succeeds. With three allocations, rounds 1 to 3 must give 4 and round 4 ends the loop.
  for (MInt32 n = 1;; ++n) {
    Bytes data = bytes;
    MStream s = MStreamOpenFromMemoryBlock(data.data(), MInt32(data.size()));
    const XulLoaderParam p = {nullptr, s, 0, &uid};
    MHandle l = nullptr;
    QvTestFailAllocation(n);
    const MRESULT res = QVUI_XulLDCreate(&p, &l);
    // Disarmed right after the call, so that a failure not yet reached cannot strike the cleanup
    // or the next round's setup.
    QvTestFailAllocation(0);
    MStreamClose(s);
    if (res == 0) {
      QVUI_XulLDDestroy(l);
      break;
    }
    EXPECT_EQ(res, 4u) << n;
    EXPECT_EQ(l, nullptr);
  }
  // One loader serves every round below, so a lock that failed must leave it fit for the next
  // attempt.
  Opened o(bytes);
  for (MInt32 n = 1;; ++n) {
    DisplayProfile *p = nullptr;
    QvTestFailAllocation(n);
    const MRESULT res = QVUI_XulLDLockDisplay(o.loader, &p);
    QvTestFailAllocation(0);
    if (res == 0) {
      QVUI_XulLDUnlockDisplay(o.loader, &p);
      break;
    }
    EXPECT_EQ(res, 4u) << n;
    EXPECT_EQ(p, nullptr);
  }
  MChar a[8], b[8], c[XUL_RESOURCE_SLOT_BYTES];
  QvTestFailAllocation(1);
  EXPECT_EQ(QVUI_XulLDGetResource(o.loader, 0, a, 8, b, 8, c), 4u);
  QvTestFailAllocation(0);
}

}  // namespace
