// The reader over well-formed files: every record kind read back field by field, path
// resolution, templates and arrays, the cache, the buffered reads, resource names and display.
#include "ui/resources/xul_reader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "ui/resources/xul_test_util.h"
#include "xul_writer.h"

namespace {

using namespace qvtest::xul;

// Counts the reader's stream accesses.
int g_accesses;
MInt32 CountedRead(MStream s, MVoid *b, MInt32 n) {
  ++g_accesses;
  return MStreamRead(s, b, n);
}
MInt32 CountedSeek(MStream s, MInt32 origin, MInt32 offset) {
  ++g_accesses;
  return MStreamSeek(s, origin, offset);
}
const XulStreamOps kCounted = {CountedRead, CountedSeek, MStreamGetSize};

const Library kLib = RichLibrary();

Bytes RichFile() {
  return Build(LibraryFile(kLib));
}

// A copy by path, released at the end of the scope.
struct Copy {
  XulReader *reader;
  XulWidgetRecord *record = nullptr;
  MDWord count = 0;
  MPOINT position = {0, 0};
  MDWord scene = 0;
  MRESULT result;
  Copy(XulReader *r, const std::vector<MDWord> &path) : reader(r) {
    result = QVUI_XulRLockWidget(r, (MDWord)path.size(), path.data(), &record, &count, &position,
                                 &scene);
  }
  ~Copy() { EXPECT_EQ(QVUI_XulRUnlockWidget(reader, &record), 0u); }
};

TEST(XulWriter, MatchesAFileSpelledOutByteByByte) {
  Widget panel = MakePanel(3, "P");
  panel.resourceId = 300;
  panel.x = 0xFFFFFFFF;  // -1: five bytes
  panel.hasLayout = 1;
  panel.layout.w[2] = 3;
  panel.layout.gridA = 128;
  Widget child = MakeWidget(4, "W");
  Element e;
  e.objectIndex = 1;
  e.flags = 0x8800;
  Content c;
  c.textureId = 2;
  c.items = {Item{1, 5, {0x7F}, ""}};
  e.contents = {c};
  child.elements = {e};
  panel.children = {child};
  Library lib;
  lib.panels = {panel};
  lib.resources = {"", "r", "", "en"};
  File f = LibraryFile(lib);
  f.sections.resize(3);  // panels, resource names, display
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x01,  // version
      0x03,                    // three sections: {ID, table offset}
      0, 0, 0, 1, 0, 0, 0, 29, 0, 0, 0, 2, 0, 0, 0, 38, 0, 0, 0, 3, 0, 0, 0, 47, 0x01, 0, 0, 0, 3,
      0, 0, 0, 56,                     // 29: panel 3 at 56
      0x01, 0, 0, 0, 0, 0, 0, 0, 166,  // 38: resource names at 166
      0x01, 0, 0, 0, 0, 0, 0, 0, 177,  // 47: display at 177
      // 56: panel: resource ID 300, ID 3, class 0, tag "P\0"
      0x82, 0x2C, 0x03, 0x00, 0x02, 'P', 0x00,
      // word 268, visible, enable, x = -1, y, width, height, is-widget 0, frame flag, default
      // frame type, instance kind, deferred, load, draw order
      0x00, 0x01, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x00,
      // elements, animations, texts, properties, object IDs, touches, compounds: none
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      // panel words 388 to 400, has-layout 1
      0x00, 0x00, 0x00, 0x00, 0x01,
      // layout words 0 to 11 (type 3), grid A = 128, grid B, no cells
      0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x00, 0x00,
      0x00,
      // one child of kind 1: widget 4, tag "W\0", is-widget 1
      0x01, 0x01, 0x00, 0x04, 0x00, 0x02, 'W', 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
      // one element: object index 1, element ID, class, flags 0x8800, word 16, visible 1, x, y,
      // width, height, word 52, word 56, draw order, wrap type
      0x01, 0x01, 0x00, 0x00, 0x82, 0x90, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00,
      // one content entry: texture 2, word 4, background, width, height, one colour item {5, 127}
      0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x05, 0x7F,
      // the element's animations and properties; the widget's other six arrays
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      // 166: resource names "", "r", "", "en"
      0x01, 0x00, 0x02, 'r', 0x00, 0x01, 0x00, 0x03, 'e', 'n', 0x00,
      // 177: display without surfaces
      0x00};
  ASSERT_EQ(Build(f), expected);
}

TEST(XulReader, EveryRecordKindReadsBackFieldByField) {
  // The same tree wherever its records lie.
  for (int layout = 0; layout < 4; ++layout) {
    SCOPED_TRACE(layout);
    File f = LibraryFile(kLib);
    f.recordsFirst = layout == 1;
    f.reverse = layout >= 2;
    f.gap = layout == 3 ? 4000 : 0;
    OpenReader r(Build(f));
    ASSERT_EQ(r.loaded, 0u);
    for (const Widget &p : kLib.panels) {
      XulPanelRecord *rec = nullptr;
      ASSERT_EQ(QVUI_XulRLock(r.reader, p.id, &rec), 0u);
      ExpectRecord(&rec->widget, p, true);
      EXPECT_EQ(QVUI_XulRUnlock(r.reader, rec), 0u);
    }
  }
}

TEST(XulReader, PathsResolveToCopiesOfTheRecordTheyName) {
  OpenReader r(RichFile());
  const struct {
    std::vector<MDWord> path;
    MInt32 x, y;
  } cases[] = {
      {{10}, 5, 7},
      {{10, 11}, 8, 11},
      {{10, 12}, 15, 27},
      {{10, 12, 21}, 16, 28},
      {{10, 12, 22, 31}, 20, 32},
      {{10, 11, 12}, 18, 31},      // after widget 11, 12 is searched in panel 10
      {{10, 11, 12, 22}, 20, 33},  // and then inside panel 12
      {{10, 16}, 5, 7},            // deferred and not loaded: still resolved
      {{20, 41}, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path));
    Copy copy(r.reader, c.path);
    ASSERT_EQ(copy.result, 0u);
    EXPECT_EQ(copy.count, 1u);
    EXPECT_EQ(copy.position.x, c.x);
    EXPECT_EQ(copy.position.y, c.y);
    EXPECT_EQ(copy.scene, c.path[0] == 10 ? 900u : 2000u);
    const Widget *w = FindByPath(kLib, c.path);
    ASSERT_NE(w, nullptr);
    ExpectRecord(copy.record, *w, w->panel);
  }
  for (const std::vector<MDWord> &bad :
       std::vector<std::vector<MDWord>>{{99}, {10, 99}, {10, 11, 21}, {10, 12, 21, 31}, {20, 11}}) {
    SCOPED_TRACE(::testing::PrintToString(bad));
    Copy copy(r.reader, bad);
    EXPECT_EQ(copy.result, 2u);
    EXPECT_EQ(copy.record, nullptr);
    EXPECT_EQ(copy.count, 0u);
  }
}

TEST(XulReader, CopiesShareNothingWithTheCache) {
  OpenReader r(RichFile());
  XulPanelRecord *cached = nullptr;
  ASSERT_EQ(QVUI_XulRLock(r.reader, 10, &cached), 0u);
  {
    Copy copy(r.reader, {10});
    ASSERT_EQ(copy.result, 0u);
    // Change every array of the copy, down to the nested layouts and grandchildren.
    XulPanelRecord *p = XulAsPanel(copy.record);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->children, cached->children);
    p->widget.elements[0].contents[0].items[0].param[0] = 1;
    p->widget.animations[0].groups[0].items[0].kind = 9;
    p->widget.properties[1].text[0] = 'J';
    p->layout.cells[1].subLayout->cells[0].subLayout->cells[0].word[0] = 5;
    XulAsPanel(p->children[1])->children[1]->x = 99;
    p->widget.compounds[0].steps[0].word0 = 8;
  }
  ExpectRecord(&cached->widget, kLib.panels[0], true);
  // The same path again gives an equal copy.
  Copy again(r.reader, {10});
  ExpectRecord(again.record, kLib.panels[0], true);
}

TEST(XulReader, LockingAPanelTwiceParsesItOnce) {
  OpenReader r(RichFile(), &kCounted);
  XulPanelRecord *first = nullptr, *second = nullptr;
  ASSERT_EQ(QVUI_XulRLock(r.reader, 10, &first), 0u);
  const int accesses = g_accesses;
  QvTestFailAllocation(0);
  ASSERT_EQ(QVUI_XulRLock(r.reader, 10, &second), 0u);
  EXPECT_EQ(second, first);
  EXPECT_EQ(g_accesses, accesses);
  EXPECT_EQ(QvTestAllocationCount(), 0);
  // Unloading keeps the cache but leaves nothing to look the panel up in.
  QVUI_XulRUnload(r.reader);
  EXPECT_EQ(QVUI_XulRLock(r.reader, 10, &second), 5u);
  ExpectRecord(&first->widget, kLib.panels[0], true);
}

TEST(XulReader, SectionTablesInsideTheBufferCostNoStreamAccess) {
  // The whole file fits the read-ahead: loading is one seek and one read.
  g_accesses = 0;
  {
    OpenReader r(RichFile(), &kCounted);
    ASSERT_EQ(r.loaded, 0u);
    EXPECT_EQ(g_accesses, 2);
  }
  // Records first, 4,000-byte gaps: each section table beyond the buffered bytes costs a seek and
  // a read; the tables then sit together and the rest are inside the buffer.
  File f = LibraryFile(kLib);
  f.recordsFirst = true;
  f.gap = 4000;
  g_accesses = 0;
  OpenReader r(Build(f), &kCounted);
  ASSERT_EQ(r.loaded, 0u);
  EXPECT_EQ(g_accesses, 4);
}

TEST(XulReader, TemplatesAreCopiesOfTheirSourceWithTheirParametersApplied) {
  OpenReader r(RichFile());
  for (const auto &[id, t] : kLib.templates) {
    SCOPED_TRACE(id);
    Widget expected = *FindByPath(kLib, t.source);
    for (const Param &p : t.params) ApplyPatch(expected, p);
    XulWidgetRecord *rec = nullptr;
    ASSERT_EQ(QVUI_XulRLockTemplateWidget(r.reader, id, &rec), 0u);
    ExpectRecord(rec, expected, expected.panel);
    EXPECT_EQ(QVUI_XulRUnLockTemplateWidget(r.reader, &rec), 0u);
    EXPECT_EQ(rec, nullptr);
  }
  // A template instance on a path resolves to the template its resource ID names.
  Copy copy(r.reader, {10, 13});
  ASSERT_EQ(copy.result, 0u);
  EXPECT_EQ(copy.count, 1u);
  Widget expected = kLib.panels[0].children[0];
  for (const Param &p : kLib.templates[0].second.params) ApplyPatch(expected, p);
  ExpectRecord(copy.record, expected, false);
  EXPECT_EQ(copy.record->id, 0x55u);
  EXPECT_EQ(copy.record->elements[0].x, 9);
  XulWidgetRecord *none = nullptr;
  EXPECT_EQ(QVUI_XulRLockTemplateWidget(r.reader, 502, &none), 2u);  // not in the section
  EXPECT_EQ(none, nullptr);
}

TEST(XulReader, ArraysAreConsecutiveCopiesPatchedOneByOne) {
  OpenReader r(RichFile());
  for (const auto &[id, a] : kLib.arrays) {
    SCOPED_TRACE(id);
    XulWidgetRecord *recs = nullptr;
    MDWord count = 0;
    ASSERT_EQ(QVUI_XulRLockArrayWidgets(r.reader, id, &recs, &count), 0u);
    ASSERT_EQ(count, a.copies);
    const Widget *source = FindByPath(kLib, a.source);
    for (MDWord i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      Widget expected = *source;
      for (const Param &p : a.params)
        if (p.copyIndex == i) ApplyPatch(expected, p);
      // A panel's copies stay panels, with their children.
      ExpectRecord(XulRecordAt(recs, i), expected, source->panel);
    }
    EXPECT_EQ(QVUI_XulRUnLockArrayWidgets(r.reader, &recs), 0u);
  }
  // Array instances on a path; the panel's copies are released through the widget unlock too.
  for (const auto &[path, copies] : {std::pair<std::vector<MDWord>, MDWord>{{10, 14}, 3},
                                     std::pair<std::vector<MDWord>, MDWord>{{10, 15}, 2}}) {
    Copy copy(r.reader, path);
    ASSERT_EQ(copy.result, 0u);
    EXPECT_EQ(copy.count, copies);
  }
  Copy third(r.reader, {10, 14});
  EXPECT_EQ(XulRecordAt(third.record, 0)->id, 0x30u);
  EXPECT_EQ(XulRecordAt(third.record, 1)->id, 21u);
  EXPECT_EQ(XulRecordAt(third.record, 2)->id, 0x32u);
  EXPECT_EQ(XulRecordAt(third.record, 2)->x, 9);
}

TEST(XulReader, ResourceNamesAndDisplay) {
  OpenReader r(RichFile());
  MChar names[XUL_RESOURCE_BYTES];
  memset(names, 0x55, sizeof(names));
  ASSERT_EQ(QVUI_XulRGetResource(r.reader, 0, names), 0u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(names + 256 * i), kLib.resources[i]);
    EXPECT_EQ(names[256 * i + 255], 0);
  }
  XulDisplayRecord *d = nullptr;
  ASSERT_EQ(QVUI_XulRLockDisplay(r.reader, &d), 0u);
  EXPECT_EQ(d->driverClass, XUL_DISPLAY_DRIVER_CLASS);
  EXPECT_EQ(d->zero1 | d->zero2, 0u);
  EXPECT_EQ((std::vector<MDWord>(d->surfaceWord, d->surfaceWord + 4)),
            (std::vector<MDWord>{3, 4, 480, 800}));
  ASSERT_EQ(d->surfaceCount, 2u);
  for (MDWord i = 0; i < 2; ++i)
    for (MDWord w = 0; w < XUL_SURFACE_WORDS; ++w)
      EXPECT_EQ(d->surfaces[i].word[w], kLib.surfaces[i][w]);
  EXPECT_EQ(QVUI_XulRUnlockDisplay(r.reader, &d), 0u);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(QVUI_XulRUnlockDisplay(r.reader, &d), 0u);
  // Without surfaces the head words are zero.
  Library empty;
  empty.panels = {MakePanel(1)};
  OpenReader e(Build(LibraryFile(empty)));
  ASSERT_EQ(QVUI_XulRLockDisplay(e.reader, &d), 0u);
  EXPECT_EQ(d->surfaceCount, 0u);
  EXPECT_EQ(d->surfaces, nullptr);
  EXPECT_EQ(d->surfaceWord[0] | d->surfaceWord[1] | d->surfaceWord[2] | d->surfaceWord[3], 0u);
  QVUI_XulRUnlockDisplay(e.reader, &d);
}

TEST(XulReader, SectionsAreAddressedByPosition) {
  // Swapped IDs change nothing.
  File f = LibraryFile(kLib);
  std::swap(f.sections[0].id, f.sections[3].id);
  OpenReader swapped(Build(f));
  XulPanelRecord *p = nullptr;
  ASSERT_EQ(QVUI_XulRLock(swapped.reader, 10, &p), 0u);
  XulWidgetRecord *t = nullptr;
  EXPECT_EQ(QVUI_XulRLockTemplateWidget(swapped.reader, 500, &t), 0u);
  QVUI_XulRUnLockTemplateWidget(swapped.reader, &t);
  // A top table of two sections: the missing ones have no entries.
  f = LibraryFile(kLib);
  f.sections.resize(2);
  OpenReader two(Build(f));
  ASSERT_EQ(two.loaded, 0u);
  EXPECT_EQ(QVUI_XulRLock(two.reader, 10, &p), 0u);
  MChar names[XUL_RESOURCE_BYTES];
  EXPECT_EQ(QVUI_XulRGetResource(two.reader, 0, names), 0u);
  XulDisplayRecord *d = nullptr;
  EXPECT_EQ(QVUI_XulRLockDisplay(two.reader, &d), 5u);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(QVUI_XulRLockTemplateWidget(two.reader, 500, &t), 5u);
  MDWord count = 9;
  EXPECT_EQ(QVUI_XulRLockArrayWidgets(two.reader, 600, &t, &count), 5u);
  EXPECT_EQ(count, 0u);
  Copy templateChild(two.reader, {10, 13});
  EXPECT_EQ(templateChild.result, 5u);  // its template cannot be resolved
  EXPECT_EQ(templateChild.record, nullptr);
  // No sections at all.
  f.sections.clear();
  OpenReader none(Build(f));
  ASSERT_EQ(none.loaded, 0u);
  EXPECT_EQ(QVUI_XulRLock(none.reader, 10, &p), 5u);
}

TEST(XulReader, ArgumentsAndLifecycle) {
  XulReader *reader = nullptr;
  const XulReaderParam param = {nullptr, 0};
  EXPECT_EQ(QVUI_XulRCreate(nullptr, &reader), 2u);
  EXPECT_EQ(QVUI_XulRCreate(&param, nullptr), 2u);
  ASSERT_EQ(QVUI_XulRCreate(&param, &reader), 0u);
  EXPECT_EQ(QVUI_XulRGetApp(reader), nullptr);
  EXPECT_EQ(QVUI_XulRGetApp(nullptr), nullptr);
  EXPECT_EQ(QVUI_XulRLoad(nullptr, nullptr), 2u);
  EXPECT_EQ(QVUI_XulRLoad(reader, nullptr), MERR_FILE_OPEN);
  XulPanelRecord *p = nullptr;
  EXPECT_EQ(QVUI_XulRLock(reader, 10, &p), 5u);  // not loaded
  EXPECT_EQ(QVUI_XulRLock(nullptr, 10, &p), 2u);
  XulWidgetRecord *w = nullptr;
  MDWord count = 0, scene = 0;
  MPOINT pos;
  const MDWord path[] = {10};
  EXPECT_EQ(QVUI_XulRLockWidget(nullptr, 1, path, &w, &count, &pos, &scene), 2u);
  EXPECT_EQ(QVUI_XulRLockWidget(reader, 1, path, &w, &count, nullptr, &scene), 2u);
  EXPECT_EQ(QVUI_XulRLockWidget(reader, 1, path, &w, &count, &pos, nullptr), 2u);
  EXPECT_EQ(QVUI_XulRLockWidget(reader, 0, path, &w, &count, &pos, &scene), 2u);
  EXPECT_EQ(QVUI_XulRUnlockWidget(nullptr, &w), 2u);
  EXPECT_EQ(QVUI_XulRUnlockWidget(reader, nullptr), 2u);
  EXPECT_EQ(QVUI_XulRUnlockWidget(reader, &w), 0u);  // empty reference
  EXPECT_EQ(QVUI_XulRLockTemplateWidget(nullptr, 1, &w), 2u);
  EXPECT_EQ(QVUI_XulRLockArrayWidgets(reader, 1, &w, nullptr), 2u);
  EXPECT_EQ(QVUI_XulRGetResource(reader, 0, nullptr), 2u);
  EXPECT_EQ(QVUI_XulRLockDisplay(nullptr, nullptr), 2u);
  EXPECT_EQ(QVUI_XulRUnlockDisplay(nullptr, nullptr), 2u);
  EXPECT_EQ(QVUI_XulRUnload(nullptr), 0u);
  EXPECT_EQ(QVUI_XulRDestroy(nullptr), 0u);
  // A cached record is not a copy: its unlock is refused.
  Bytes data = RichFile();
  MStream s = MStreamOpenFromMemoryBlock(data.data(), (MInt32)data.size());
  ASSERT_EQ(QVUI_XulRLoad(reader, s), 0u);
  ASSERT_EQ(QVUI_XulRLock(reader, 10, &p), 0u);
  w = p->children[0];
  EXPECT_EQ(QVUI_XulRUnlockWidget(reader, &w), 2u);
  // Loading again replaces the tables and keeps the cache.
  ASSERT_EQ(QVUI_XulRLoad(reader, s), 0u);
  XulPanelRecord *again = nullptr;
  EXPECT_EQ(QVUI_XulRLock(reader, 10, &again), 0u);
  EXPECT_EQ(again, p);
  EXPECT_EQ(QVUI_XulRUnload(reader), 0u);
  EXPECT_EQ(QVUI_XulRDestroy(reader), 0u);
  MStreamClose(s);
}

}  // namespace
