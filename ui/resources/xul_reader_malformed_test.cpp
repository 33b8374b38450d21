// The reader over malformed files: bad versions and tables, impossible counts, trees nested too
// deeply, templates and arrays that lead back to themselves or cannot be resolved, parameters that
// fail, records cut short, a file cut at every byte, and every allocation failed in turn.
#include "ui/resources/xul_reader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "ui/resources/xul_test_util.h"
#include "xul_writer.h"

namespace {

using namespace qvtest::xul;

const Library kLib = RichLibrary();

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

Bytes Var(uint32_t v) {
  Bytes b;
  PutVar(b, v);
  return b;
}

Bytes DW(uint32_t v) {
  Bytes b;
  PutDWord(b, v);
  return b;
}

// A file with only a panel section holding `record` under panel ID 1.
Bytes PanelFile(const Bytes &record) {
  File f;
  f.sections.resize(1);
  f.sections[0].entries.push_back({1, record});
  return Build(f);
}

// The bytes of a widget's fields up to its draw order (no counts after them).
Bytes Head(uint32_t id, uint32_t isWidget) {
  Widget w = MakeWidget(id);
  w.isWidget = isWidget;
  Bytes b = WidgetBytes(w);
  b.resize(b.size() - 7);  // its seven empty counts
  return b;
}

MRESULT Lock(OpenReader &r, MDWord id) {
  XulPanelRecord *p = nullptr;
  return QVUI_XulRLock(r.reader, id, &p);
}

TEST(XulMalformed, VersionsAndTables) {
  const Bytes five = Cat({Var(0)});  // an empty section table
  const struct {
    const char *name;
    Bytes bytes;
    MRESULT load;
  } cases[] = {
      {"empty file", {}, 5},
      {"cut version", {0, 0, 0}, 5},
      {"version 2", Cat({DW(2), Var(0)}), 5},
      {"version 0", Cat({DW(0), Var(0)}), 5},
      {"no count", DW(1), 5},
      {"cut count", Cat({DW(1), {0x81}}), 5},
      {"no sections", Cat({DW(1), Var(0)}), 0},
      {"count 2^31", Cat({DW(1), {0x88, 0x80, 0x80, 0x80, 0x00}, DW(1), DW(13)}), 4},
      {"count 2^32 - 1", Cat({DW(1), Var(0xFFFFFFFF), DW(1), DW(13)}), 4},
      // 8 times the count wraps to 8 in 32 bits.
      {"count 2^29 + 1", Cat({DW(1), Var(0x20000001), DW(1), DW(13), five}), 4},
      {"more entries than bytes", Cat({DW(1), Var(2), DW(1), DW(13), five}), 4},
      {"table out of the file", Cat({DW(1), Var(1), DW(1), DW(100)}), 5},
      {"table past 2^31", Cat({DW(1), Var(1), DW(1), DW(0x80000000)}), 5},
      {"table count 2^31", Cat({DW(1), Var(1), DW(1), DW(13), {0x88, 0x80, 0x80, 0x80, 0}}), 4},
      {"table count too large", Cat({DW(1), Var(1), DW(1), DW(13), Var(2), DW(1), DW(0)}), 4},
      {"table cut in its count", Cat({DW(1), Var(1), DW(1), DW(13), {0x81}}), 5},
      {"one good table", Cat({DW(1), Var(1), DW(1), DW(13), Var(1), DW(1), DW(0)}), 0},
      // Tables past position 4 are never read, so a sixth that is out of the file is harmless.
      {"sixth table out of the file",
       Cat({DW(1), Var(6), DW(1), DW(53), DW(2), DW(53), DW(3), DW(53), DW(4), DW(53), DW(5),
            DW(53), DW(6), DW(9999), five}),
       0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OpenReader r(c.bytes);
    EXPECT_EQ(r.loaded, c.load);
    // A refused file leaves no panel section to look in.
    if (c.load != 0) {
      EXPECT_EQ(Lock(r, 1), 5u);
    }
  }
}

TEST(XulMalformed, ImpossibleCountsFailTheLockAndCacheNothing) {
  // Each record is cut right after a count that promises more records than bytes are left. A
  // count of 2^30 children also wraps to 0 when multiplied by a 32-bit pointer's size.
  const Bytes counts7 = Bytes(7, 0);
  const struct {
    const char *name;
    Bytes record;
  } cases[] = {
      {"elements", Cat({Head(1, 0), Var(1000)})},
      {"properties", Cat({Head(1, 0), Var(0), Var(0), Var(0), Var(70), Bytes(20, 0)})},
      {"children", Cat({Head(1, 0), counts7, Bytes(5, 0), Var(0x40000000)})},
      {"children 2^32 - 1", Cat({Head(1, 0), counts7, Bytes(5, 0), Var(0xFFFFFFFF)})},
      {"layout cells", Cat({Head(1, 0), counts7, Bytes(4, 0), Var(1), Bytes(12, 0), Var(500)})},
      {"content items",
       Cat({Head(1, 0), Var(1), Bytes(14, 0), Var(1), Bytes(5, 0), Var(0x7FFFFFFF)})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    f.sections.resize(1);
    f.sections[0].entries.push_back({1, c.record});
    f.sections[0].entries.push_back({2, WidgetBytes(MakePanel(2))});
    OpenReader r(Build(f));
    ASSERT_EQ(r.loaded, 0u);
    EXPECT_EQ(Lock(r, 1), 4u);
    EXPECT_EQ(Lock(r, 1), 4u);  // nothing was cached
    EXPECT_EQ(Lock(r, 2), 0u);  // the other panel is unaffected
  }
  // A display whose surface count cannot be: the record is handed out without surfaces.
  Library lib;
  lib.panels = {MakePanel(1)};
  File f = LibraryFile(lib);
  f.sections[2].entries[0].record = Cat({Var(100), Bytes(30, 1)});
  OpenReader r(Build(f));
  XulDisplayRecord *d = nullptr;
  EXPECT_EQ(QVUI_XulRLockDisplay(r.reader, &d), 4u);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->surfaceCount, 0u);
  EXPECT_EQ(d->surfaces, nullptr);
  EXPECT_EQ(QVUI_XulRUnlockDisplay(r.reader, &d), 0u);
}

// Panels nested `levels` deep (the top-level panel is level 1), IDs 1, 2, ...; the last level
// holds a widget when `widgetLast`.
Widget Chain(uint32_t levels, bool widgetLast) {
  Widget last = widgetLast ? MakeWidget(levels) : MakePanel(levels);
  for (uint32_t id = levels - 1; id >= 1; --id) {
    Widget p = MakePanel(id);
    p.children = {last};
    last = p;
  }
  return last;
}

TEST(XulMalformed, NestingBounds) {
  const struct {
    uint32_t levels;
    bool widgetLast;
    MRESULT lock;
  } cases[] = {
      {20, false, 0},
      {20, true, 0},
      {21, true, QVUI_ERR_XUL_WIDGET},
      {21, false, QVUI_ERR_XUL_WIDGET},
      {40, false, QVUI_ERR_XUL_WIDGET},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.levels);
    Library lib;
    lib.panels = {Chain(c.levels, c.widgetLast), MakePanel(99)};
    OpenReader r(Build(LibraryFile(lib)));
    EXPECT_EQ(Lock(r, 1), c.lock);
    EXPECT_EQ(Lock(r, 1), c.lock);  // a refused tree is not cached
    EXPECT_EQ(Lock(r, 99), 0u);
    if (c.lock) continue;
    // The deepest record has a path of 20 IDs.
    std::vector<MDWord> path;
    for (MDWord id = 1; id <= c.levels; ++id) path.push_back(id);
    XulWidgetRecord *w = nullptr;
    MDWord count = 0, scene = 0;
    MPOINT pos;
    ASSERT_EQ(QVUI_XulRLockWidget(r.reader, 20, path.data(), &w, &count, &pos, &scene), 0u);
    EXPECT_EQ(w->id, 20u);
    QVUI_XulRUnlockWidget(r.reader, &w);
    path.push_back(21);
    EXPECT_EQ(QVUI_XulRLockWidget(r.reader, 21, path.data(), &w, &count, &pos, &scene), 2u);
  }
  // Layouts: eight levels are read, a ninth is refused.
  for (uint32_t levels : {8u, 9u}) {
    SCOPED_TRACE(levels);
    Layout l;
    for (uint32_t i = 1; i < levels; ++i) {
      Layout outer;
      Cell cell;
      cell.hasSub = 1;
      cell.sub.push_back(l);
      outer.cells.push_back(cell);
      l = outer;
    }
    Widget p = MakePanel(1);
    p.hasLayout = 1;
    p.layout = l;
    OpenReader r(PanelFile(WidgetBytes(p)));
    EXPECT_EQ(Lock(r, 1), levels == 8 ? 0u : QVUI_ERR_XUL_LAYOUT);
  }
}

TEST(XulMalformed, PathsLongerThanAPathRecordAreRefused) {
  // After a widget that is not last the search stays in its panel, so [1, 2, 2, ..., 2] names
  // widget 2 at any length; only 20 IDs fit a path record.
  Widget p = MakePanel(1);
  p.children = {MakeWidget(2)};
  OpenReader r(PanelFile(WidgetBytes(p)));
  for (MDWord length : {2u, 20u, 21u, 100u}) {
    SCOPED_TRACE(length);
    std::vector<MDWord> path(length, 2);
    path[0] = 1;
    XulWidgetRecord *w = nullptr;
    MDWord count = 0, scene = 0;
    MPOINT pos;
    EXPECT_EQ(QVUI_XulRLockWidget(r.reader, length, path.data(), &w, &count, &pos, &scene),
              length <= 20 ? 0u : 2u);
    EXPECT_EQ(w != nullptr, length <= 20);
    QVUI_XulRUnlockWidget(r.reader, &w);
  }
}

// Panel 1 with children 2 (instance kind `kind2`, resource ID `res2`) and 3 (a plain widget).
Library Instances(uint32_t kind2, uint32_t res2) {
  Library lib;
  Widget p = MakePanel(1);
  Widget w2 = MakeWidget(2);
  w2.instanceKind = kind2;
  w2.resourceId = res2;
  Widget w3 = MakeWidget(3);
  w3.resourceId = 30;
  w3.elements = {Element{}};
  p.children = {w2, w3};
  lib.panels = {p};
  return lib;
}

TEST(XulMalformed, ExpansionsThatLeadBackToThemselvesStop) {
  // Template 7's source is a template instance of 7; array 8's source an array instance of 8; a
  // template whose source is an array instance whose source is the template.
  Library t = Instances(1, 7);
  t.templates = {{7, {0, {1, 2}, {}}}};
  Library a = Instances(2, 8);
  a.arrays = {{8, {0, 2, {1, 2}, {}}}};
  Library mixed = Instances(1, 7);
  mixed.panels[0].children[1].instanceKind = 2;
  mixed.panels[0].children[1].resourceId = 8;
  mixed.templates = {{7, {0, {1, 3}, {}}}};
  mixed.arrays = {{8, {0, 3, {1, 2}, {}}}};
  for (const Library *lib : {&t, &a, &mixed}) {
    OpenReader r(Build(LibraryFile(*lib)));
    XulWidgetRecord *w = nullptr;
    MDWord count = 0, scene = 0;
    MPOINT pos;
    const MDWord path[] = {1, 2};
    EXPECT_EQ(QVUI_XulRLockWidget(r.reader, 2, path, &w, &count, &pos, &scene),
              QVUI_ERR_XUL_WIDGET);
    EXPECT_EQ(w, nullptr);
    if (lib == &t) {
      EXPECT_EQ(QVUI_XulRLockTemplateWidget(r.reader, 7, &w), QVUI_ERR_XUL_WIDGET);
    }
    if (lib == &a) {
      EXPECT_EQ(QVUI_XulRLockArrayWidgets(r.reader, 8, &w, &count), QVUI_ERR_XUL_WIDGET);
    }
    EXPECT_EQ(w, nullptr);
  }
}

TEST(XulMalformed, UnresolvableInstancesReportTheirFailure) {
  // Instances whose template or array the file does not hold, or whose source path is bad.
  Library missing = Instances(1, 999);
  Library badSource = Instances(2, 8);
  badSource.arrays = {{8, {0, 2, {1, 99}, {}}}};
  Library longSource = Instances(1, 7);
  longSource.templates = {{7, {0, std::vector<uint32_t>(21, 1), {}}}};
  for (const Library *lib : {&missing, &badSource, &longSource}) {
    OpenReader r(Build(LibraryFile(*lib)));
    XulWidgetRecord *w = nullptr;
    MDWord count = 5, scene = 0;
    MPOINT pos;
    const MDWord path[] = {1, 2};
    EXPECT_EQ(QVUI_XulRLockWidget(r.reader, 2, path, &w, &count, &pos, &scene), 2u);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(count, 0u);
  }
}

TEST(XulMalformed, AFailedParameterStopsThePatching) {
  Library lib = Instances(0, 0);
  const Param id0{0, 4, 0x61, {30}}, id1{0, 4, 0x62, {30}};
  lib.templates = {
      {1, {0, {1, 3}, {id0, {0, 8, 1, {30, 0, 0, 0, 0}}, id1}}},  // five IDs: 3
      {2, {0, {1, 3}, {id0, {0, 296, 0, {30}}, id1}}},            // the is-widget flag: 2
      {3, {0, {1, 3}, {id0, {0, 388, 1, {30}}, id1}}},            // past a widget's image: 2
      {4, {0, {1, 3}, {id0, {0, 4, 1, {31}}, id1}}},              // not its resource ID: 2
  };
  lib.arrays = {{5, {0, 2, {1, 3}, {{1, 4, 0x61, {30}}, {2, 4, 1, {30}}, {0, 4, 0x62, {30}}}}}};
  OpenReader r(Build(LibraryFile(lib)));
  const MRESULT expected[] = {3, 2, 2, 2};
  for (MDWord id = 1; id <= 4; ++id) {
    SCOPED_TRACE(id);
    XulWidgetRecord *w = nullptr;
    EXPECT_EQ(QVUI_XulRLockTemplateWidget(r.reader, id, &w), expected[id - 1]);
    ASSERT_NE(w, nullptr);    // the copy stays with the caller
    EXPECT_EQ(w->id, 0x61u);  // the first parameter applied, the third not
    EXPECT_EQ(w->isWidget, XUL_IS_WIDGET);
    EXPECT_EQ(QVUI_XulRUnLockTemplateWidget(r.reader, &w), 0u);
  }
  // A copy index not below the copy count.
  XulWidgetRecord *recs = nullptr;
  MDWord count = 0;
  EXPECT_EQ(QVUI_XulRLockArrayWidgets(r.reader, 5, &recs, &count), 2u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(XulRecordAt(recs, 0)->id, 3u);
  EXPECT_EQ(XulRecordAt(recs, 1)->id, 0x61u);
  QVUI_XulRUnLockArrayWidgets(r.reader, &recs);
}

TEST(XulMalformed, TheKindWordDecidesTheRecordKind) {
  // A widget child whose file flag says panel, then a panel child whose flag says widget; the
  // third child must still be read from the right place.
  Widget p = MakePanel(1);
  Widget w = MakeWidget(2);
  w.isWidget = 0;
  Widget q = MakePanel(3);
  q.isWidget = 3;
  q.children = {MakeWidget(31)};
  Widget last = MakeWidget(4, "LAST");
  last.kind = 9;
  p.children = {w, q, last};
  Library lib;
  lib.panels = {p};
  OpenReader r(Build(LibraryFile(lib)));
  XulPanelRecord *rec = nullptr;
  ASSERT_EQ(QVUI_XulRLock(r.reader, 1, &rec), 0u);
  ExpectRecord(&rec->widget, p, true);
  EXPECT_EQ(rec->children[0]->isWidget, XUL_IS_WIDGET);
  EXPECT_EQ(rec->children[1]->isWidget, 0u);
  // Copies of each are released by their kind.
  for (MDWord id : {2u, 3u, 4u}) {
    XulWidgetRecord *c = nullptr;
    MDWord count = 0, scene = 0;
    MPOINT pos;
    const MDWord path[] = {1, id};
    ASSERT_EQ(QVUI_XulRLockWidget(r.reader, 2, path, &c, &count, &pos, &scene), 0u);
    EXPECT_EQ(QVUI_XulRUnlockWidget(r.reader, &c), 0u);
  }
}

TEST(XulMalformed, RecordsCutShortReadAsZeros) {
  Widget p = MakePanel(1, "CUT");
  p.resourceId = 5;
  p.visible = 1;
  p.children = {MakeWidget(2)};
  const Bytes record = WidgetBytes(p);
  const Bytes file = PanelFile(record);
  // Cut right after the tag: every later field is zero.
  const size_t tagEnd = file.size() - record.size() + 1 + 1 + 1 + 5;
  OpenReader r(Bytes(file.begin(), file.begin() + tagEnd));
  XulPanelRecord *rec = nullptr;
  ASSERT_EQ(QVUI_XulRLock(r.reader, 1, &rec), 0u);
  EXPECT_EQ(rec->widget.resourceId, 5u);
  EXPECT_STREQ(rec->widget.tag, "CUT");
  EXPECT_EQ(rec->widget.visible | rec->widget.enable | rec->widget.load, 0u);
  EXPECT_EQ(rec->childCount, 0u);
  // A record out of the file's reach reads as zeros too.
  File f;
  f.sections.resize(1);
  f.sections[0].entries.push_back({1, {}, 0x90000000});
  f.sections[0].entries.push_back({2, {}, 100000});
  OpenReader far(Build(f));
  for (MDWord id : {1u, 2u}) {
    ASSERT_EQ(QVUI_XulRLock(far.reader, id, &rec), 0u);
    EXPECT_EQ(rec->widget.id | rec->widget.isWidget | rec->childCount, 0u);
  }
}

// Locks everything the file holds the way the loader would and checks each result against the
// codes the reader may give.
int LockEverything(OpenReader &r) {
  const std::set<MRESULT> allowed = {0, 2, 3, 4, 5, QVUI_ERR_XUL_WIDGET, QVUI_ERR_XUL_LAYOUT};
  int locked = 0;
  auto check = [&](MRESULT res) {
    EXPECT_TRUE(allowed.count(res)) << std::hex << res;
    if (res == 0) ++locked;
  };
  for (MDWord i = 0; i < XulReaderSectionSize(r.reader, 0); ++i) {
    const MDWord id = XulReaderSectionEntryId(r.reader, 0, i);
    XulPanelRecord *p = nullptr;
    const MRESULT res = QVUI_XulRLock(r.reader, id, &p);
    check(res);
    if (res) continue;
    for (MDWord c = 0; c <= p->childCount; ++c) {
      const MDWord path[] = {id, c < p->childCount ? p->children[c]->id : 0};
      XulWidgetRecord *w = nullptr;
      MDWord count = 0, scene = 0;
      MPOINT pos;
      check(
          QVUI_XulRLockWidget(r.reader, c < p->childCount ? 2 : 1, path, &w, &count, &pos, &scene));
      EXPECT_EQ(QVUI_XulRUnlockWidget(r.reader, &w), 0u);
    }
  }
  for (MDWord i = 0; i < XulReaderSectionSize(r.reader, 3); ++i) {
    XulWidgetRecord *w = nullptr;
    check(QVUI_XulRLockTemplateWidget(r.reader, XulReaderSectionEntryId(r.reader, 3, i), &w));
    EXPECT_EQ(QVUI_XulRUnLockTemplateWidget(r.reader, &w), 0u);
  }
  for (MDWord i = 0; i < XulReaderSectionSize(r.reader, 4); ++i) {
    XulWidgetRecord *w = nullptr;
    MDWord count = 0;
    check(QVUI_XulRLockArrayWidgets(r.reader, XulReaderSectionEntryId(r.reader, 4, i), &w, &count));
    for (MDWord k = 0; k < count; ++k) EXPECT_NE(XulRecordAt(w, k), nullptr);
    EXPECT_EQ(QVUI_XulRUnLockArrayWidgets(r.reader, &w), 0u);
  }
  MChar names[XUL_RESOURCE_BYTES];
  check(QVUI_XulRGetResource(r.reader, 0, names));
  XulDisplayRecord *d = nullptr;
  check(QVUI_XulRLockDisplay(r.reader, &d));
  EXPECT_EQ(QVUI_XulRUnlockDisplay(r.reader, &d), 0u);
  return locked;
}

TEST(XulMalformed, AFileCutAtEveryByte) {
  const Bytes file = Build(LibraryFile(kLib));
  int loaded = 0;
  for (size_t n = 0; n < file.size(); ++n) {
    SCOPED_TRACE(n);
    OpenReader r(Bytes(file.begin(), file.begin() + n));
    EXPECT_TRUE(r.loaded == 0 || r.loaded == 4 || r.loaded == 5) << r.loaded;
    if (r.loaded == 0) {
      ++loaded;
      LockEverything(r);
    }
    if (HasFailure()) break;
  }
  // The tables come first, so most cuts load and leave records cut short.
  EXPECT_GT(loaded, (int)file.size() / 2);
  // The whole file: two panels, nine paths, two templates, two arrays, names and display.
  OpenReader whole(file);
  EXPECT_EQ(LockEverything(whole), 17);
}

TEST(XulMalformed, EveryAllocationFailedInTurn) {
  const Bytes file = Build(LibraryFile(kLib));
  const struct {
    const char *name;
    std::function<MRESULT(OpenReader &)> run;
  } ops[] = {
      {"reload", [](OpenReader &r) { return QVUI_XulRLoad(r.reader, r.stream); }},
      {"panel", [](OpenReader &r) { return Lock(r, 10); }},
      {"path",
       [](OpenReader &r) {
         const MDWord path[] = {10, 12, 22};
         XulWidgetRecord *w = nullptr;
         MDWord count = 0, scene = 0;
         MPOINT pos;
         const MRESULT res = QVUI_XulRLockWidget(r.reader, 3, path, &w, &count, &pos, &scene);
         QVUI_XulRUnlockWidget(r.reader, &w);
         return res;
       }},
      {"array by path",
       [](OpenReader &r) {
         const MDWord path[] = {10, 14};
         XulWidgetRecord *w = nullptr;
         MDWord count = 0, scene = 0;
         MPOINT pos;
         const MRESULT res = QVUI_XulRLockWidget(r.reader, 2, path, &w, &count, &pos, &scene);
         QVUI_XulRUnlockWidget(r.reader, &w);
         return res;
       }},
      {"template",
       [](OpenReader &r) {
         XulWidgetRecord *w = nullptr;
         const MRESULT res = QVUI_XulRLockTemplateWidget(r.reader, 501, &w);
         QVUI_XulRUnLockTemplateWidget(r.reader, &w);
         return res;
       }},
      {"array",
       [](OpenReader &r) {
         XulWidgetRecord *w = nullptr;
         MDWord count = 0;
         const MRESULT res = QVUI_XulRLockArrayWidgets(r.reader, 601, &w, &count);
         QVUI_XulRUnLockArrayWidgets(r.reader, &w);
         return res;
       }},
      {"display",
       [](OpenReader &r) {
         XulDisplayRecord *d = nullptr;
         const MRESULT res = QVUI_XulRLockDisplay(r.reader, &d);
         QVUI_XulRUnlockDisplay(r.reader, &d);
         return res;
       }},
  };
  for (const auto &op : ops) {
    SCOPED_TRACE(op.name);
    int allocations;
    {
      OpenReader r(file);
      QvTestFailAllocation(0);
      ASSERT_EQ(op.run(r), 0u);
      allocations = QvTestAllocationCount();
    }
    ASSERT_GT(allocations, 0);
    for (int i = 1; i <= allocations; ++i) {
      SCOPED_TRACE(i);
      OpenReader r(file);
      QvTestFailAllocation(i);
      const MRESULT res = op.run(r);
      QvTestFailAllocation(0);
      EXPECT_EQ(res, 4u);
      // Nothing half-built stays behind: the same lock works afterwards.
      EXPECT_EQ(op.run(r), 0u);
    }
  }
  // Creating the reader itself.
  for (int i = 1; i <= 2; ++i) {
    XulReader *reader = nullptr;
    const XulReaderParam param = {nullptr, 0};
    QvTestFailAllocation(i);
    EXPECT_EQ(QVUI_XulRCreate(&param, &reader), 4u);
    QvTestFailAllocation(0);
    EXPECT_EQ(reader, nullptr);
  }
}

}  // namespace
