// Template parameters against the byte images: every field offset of the widget, panel, element,
// content entry and content item images changes exactly the field that this file's own map names,
// and the refused offsets change nothing.
#include "ui/resources/xul_records.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "qvui/qverror.h"
#include "ui/resources/xul_reader.h"

namespace {

// A panel whose every image byte is set (distinct values), with one element holding one content
// entry holding two items. Patches reach each level through the target path.
struct Fixture {
  XulContentItem items[2];
  XulContentEntry entry;
  XulElementRecord element;
  XulPanelRecord panel;

  Fixture() {
    memset(this, 0, sizeof(*this));
    Fill(&panel.widget, XUL_WIDGET_IMAGE_BYTES, 0x10);
    Fill(&panel.word388,
         offsetof(XulPanelRecord, layout) + XUL_LAYOUT_IMAGE_BYTES -
             offsetof(XulPanelRecord, word388),
         0x40);
    Fill(&element, XUL_ELEMENT_IMAGE_BYTES, 0x70);
    Fill(&entry, XUL_CONTENT_ENTRY_IMAGE_BYTES, 0x90);
    Fill(&items[0], sizeof(items), 0xB0);
    panel.widget.resourceId = 77;
    panel.widget.isWidget = 0;
    panel.widget.elementCount = 1;
    panel.widget.elements = &element;
    element.objectIndex = 5;
    element.contentCount = 1;
    element.contents = &entry;
    entry.textureId = 9;
    entry.itemCount = 2;
    entry.items = items;
    items[0].type = XUL_ITEM_OTHER;  // never a target, even with the same ID
    items[0].itemId = 3;
    items[1].type = XUL_ITEM_TEXT;
    items[1].itemId = 3;
    for (MChar *s :
         {panel.widget.tag + XUL_TAG_CAPACITY - 1, items[0].faceName + 31, items[1].faceName + 31})
      *s = 0;
  }
  Fixture(const Fixture &) = delete;
  static void Fill(MVoid *at, size_t n, MByte seed) {
    for (size_t i = 0; i < n; ++i) ((MByte *)at)[i] = (MByte)(seed + i * 7);
  }
};

// The fixture's bytes with its three links zeroed (they point into each fixture itself), after
// checking that a patch left them alone.
std::vector<MByte> Snapshot(const Fixture &f) {
  EXPECT_EQ(f.panel.widget.elements, &f.element);
  EXPECT_EQ(f.element.contents, &f.entry);
  EXPECT_EQ(f.entry.items, f.items);
  std::vector<MByte> b((const MByte *)&f, (const MByte *)&f + sizeof(Fixture));
  for (const MVoid *link : {(const MVoid *)&f.panel.widget.elements,
                            (const MVoid *)&f.element.contents, (const MVoid *)&f.entry.items})
    memset(b.data() + ((const MByte *)link - (const MByte *)&f), 0, sizeof(MVoid *));
  return b;
}

// One field of an image: where the image puts it, and the member this map says it is.
struct Field {
  const char *name;
  MDWord offset;
  MDWord bytes;  // 4 for a word, the capacity for a string
  MByte *(*at)(Fixture &f);
};

#define WIDGET_FIELD(m, off)                                           \
  {                                                                    \
#m, off, 4, [](Fixture & f) { return (MByte *)&f.panel.widget.m; } \
  }
#define PANEL_FIELD(m, off)                                     \
  {                                                             \
#m, off, 4, [](Fixture & f) { return (MByte *)&f.panel.m; } \
  }
#define ELEMENT_FIELD(m, off)                                     \
  {                                                               \
#m, off, 4, [](Fixture & f) { return (MByte *)&f.element.m; } \
  }
#define ENTRY_FIELD(m, off)                                     \
  {                                                             \
#m, off, 4, [](Fixture & f) { return (MByte *)&f.entry.m; } \
  }
#define ITEM_FIELD(m, off)                                         \
  {                                                                \
#m, off, 4, [](Fixture & f) { return (MByte *)&f.items[1].m; } \
  }

const Field kWidgetFields[] = {
    WIDGET_FIELD(resourceId, 0),
    WIDGET_FIELD(id, 4),
    WIDGET_FIELD(classId, 8),
    {"tag", 12, 256, [](Fixture &f) { return (MByte *)f.panel.widget.tag; }},
    WIDGET_FIELD(word268, 268),
    WIDGET_FIELD(visible, 272),
    WIDGET_FIELD(enable, 276),
    WIDGET_FIELD(x, 280),
    WIDGET_FIELD(y, 284),
    WIDGET_FIELD(width, 288),
    WIDGET_FIELD(height, 292),
    WIDGET_FIELD(frameFlag, 300),
    WIDGET_FIELD(defaultFrameType, 304),
    WIDGET_FIELD(instanceKind, 308),
    WIDGET_FIELD(deferred, 312),
    WIDGET_FIELD(load, 316),
    WIDGET_FIELD(drawOrder, 320),
};

const Field kPanelFields[] = {
    PANEL_FIELD(word388, 388),          PANEL_FIELD(word392, 392),
    PANEL_FIELD(word396, 396),          PANEL_FIELD(word400, 400),
    PANEL_FIELD(hasLayout, 404),        PANEL_FIELD(layout.word0, 408),
    PANEL_FIELD(layout.word1, 412),     PANEL_FIELD(layout.type, 416),
    PANEL_FIELD(layout.direction, 420), PANEL_FIELD(layout.param[0], 424),
    PANEL_FIELD(layout.param[1], 428),  PANEL_FIELD(layout.param[2], 432),
    PANEL_FIELD(layout.param[3], 436),  PANEL_FIELD(layout.param[4], 440),
    PANEL_FIELD(layout.param[5], 444),  PANEL_FIELD(layout.word10, 448),
    PANEL_FIELD(layout.word11, 452),    PANEL_FIELD(layout.gridA, 456),
    PANEL_FIELD(layout.gridB, 460),
};

const Field kElementFields[] = {
    ELEMENT_FIELD(objectIndex, 0), ELEMENT_FIELD(elementId, 4),  ELEMENT_FIELD(classId, 8),
    ELEMENT_FIELD(flags, 12),      ELEMENT_FIELD(word16, 16),    ELEMENT_FIELD(wrapType, 20),
    ELEMENT_FIELD(visible, 24),    ELEMENT_FIELD(x, 28),         ELEMENT_FIELD(y, 32),
    ELEMENT_FIELD(width, 36),      ELEMENT_FIELD(height, 40),    ELEMENT_FIELD(word52, 52),
    ELEMENT_FIELD(word56, 56),     ELEMENT_FIELD(drawOrder, 60),
};

const Field kEntryFields[] = {
    ENTRY_FIELD(textureId, 0), ENTRY_FIELD(word4, 4),   ENTRY_FIELD(background, 8),
    ENTRY_FIELD(width, 12),    ENTRY_FIELD(height, 16),
};

const Field kItemFields[] = {
    ITEM_FIELD(type, 0),
    ITEM_FIELD(itemId, 4),
    ITEM_FIELD(param[0], 8),
    ITEM_FIELD(param[1], 12),
    ITEM_FIELD(param[2], 16),
    ITEM_FIELD(param[3], 20),
    ITEM_FIELD(param[4], 24),
    ITEM_FIELD(param[5], 28),
    ITEM_FIELD(param[6], 32),
    {"faceName", 36, 32, [](Fixture &f) { return (MByte *)f.items[1].faceName; }},
};

// The target path of each image kind: the panel, its element, its content entry, its text item.
struct Target {
  const char *name;
  std::vector<MDWord> path;
};
const Target kPanel{"panel", {77}};
const Target kElement{"element", {77, 5}};
const Target kEntry{"entry", {77, 5, 9}};
const Target kItem{"item", {77, 5, 9, 3}};

MRESULT Patch(Fixture &f, const Target &t, MDWord offset, MDWord value) {
  return QVUI_XulRChangeWidgetInfo(nullptr, (MDWord)t.path.size(), t.path.data(), offset, value,
                                   &f.panel.widget);
}

// Patches byte k of the field and checks that the field took it and nothing else moved.
void CheckField(const Target &t, const Field &field, MDWord k) {
  SCOPED_TRACE(std::string(t.name) + " " + field.name + " byte " + std::to_string(k));
  Fixture before, after;
  const MDWord value = 0x1C3;  // only the low 8 bits land
  ASSERT_EQ(Patch(after, t, field.offset + k, value), 0u);
  MByte *was = field.at(before), *now = field.at(after);
  if (field.bytes == 4) {
    MDWord w0, w1;
    memcpy(&w0, was, 4);
    memcpy(&w1, now, 4);
    EXPECT_EQ(w1, (w0 & ~(0xFFu << (8 * k))) | (0xC3u << (8 * k)));
  } else {
    EXPECT_EQ(now[k], 0xC3);
  }
  // Everything outside the field is as it was, the links included.
  const std::vector<MByte> a = Snapshot(before), b = Snapshot(after);
  const size_t from = (size_t)(now - (MByte *)&after), to = from + field.bytes;
  for (size_t i = 0; i < sizeof(Fixture); ++i) {
    if (i >= from && i < to) continue;
    ASSERT_EQ(a[i], b[i]) << "byte " << i << " of the fixture";
  }
}

template <size_t N>
void CheckFields(const Target &t, const Field (&fields)[N]) {
  for (const Field &f : fields) {
    if (f.bytes == 4) {
      for (MDWord k = 0; k < 4; ++k) CheckField(t, f, k);
    } else {
      for (MDWord k : {0u, 1u, f.bytes - 2}) CheckField(t, f, k);
    }
  }
}

TEST(XulPatch, EveryFieldOffsetChangesExactlyItsField) {
  CheckFields(kPanel, kWidgetFields);
  CheckFields(kPanel, kPanelFields);
  CheckFields(kElement, kElementFields);
  CheckFields(kEntry, kEntryFields);
  CheckFields(kItem, kItemFields);
}

TEST(XulPatch, AWidgetRecordHasOnlyTheWidgetImage) {
  const MDWord path[] = {77};
  Fixture f;
  f.panel.widget.isWidget = 1;
  EXPECT_EQ(QVUI_XulRChangeWidgetInfo(nullptr, 1, path, 320, 0xAB, &f.panel.widget), 0u);
  EXPECT_EQ(f.panel.widget.drawOrder & 0xFFu, 0xABu);
  for (MDWord offset : {388u, 392u, 404u, 479u}) {
    SCOPED_TRACE(offset);
    Fixture before, after;
    before.panel.widget.isWidget = after.panel.widget.isWidget = 1;
    EXPECT_EQ(QVUI_XulRChangeWidgetInfo(nullptr, 1, path, offset, 1, &after.panel.widget), 2u);
    EXPECT_EQ(Snapshot(before), Snapshot(after));
  }
}

TEST(XulPatch, RefusedOffsetsChangeNothing) {
  const struct {
    const Target *target;
    std::vector<MDWord> offsets;
  } cases[] = {
      // Tag terminator, is-widget flag, the reserved pair, every count and reference slot; the
      // layout's cell count and reference, the child count and reference; past the image.
      {&kPanel,
       {267, 296, 297, 298, 299, 324, 328, 332, 336, 340, 344, 348, 352, 356, 360,
        364, 368, 372, 376, 380, 384, 387, 464, 468, 471, 472, 476, 479, 480, 0xFFFFFFFFu}},
      {&kElement, {44, 48, 51, 64, 68, 72, 76, 79, 80, 0x80000000u}},
      {&kEntry, {20, 24, 27, 28}},
      {&kItem, {67, 68, 1000}},
  };
  for (const auto &c : cases)
    for (MDWord offset : c.offsets) {
      SCOPED_TRACE(std::string(c.target->name) + " offset " + std::to_string(offset));
      Fixture before, after;
      EXPECT_EQ(Patch(after, *c.target, offset, 0x5A), 2u);
      EXPECT_EQ(Snapshot(before), Snapshot(after));
    }
}

TEST(XulPatch, TargetPaths) {
  const struct {
    std::vector<MDWord> path;
    MRESULT expected;
  } cases[] = {
      {{}, 0},                // nothing to change
      {{78}, 2},              // not the record's resource ID
      {{77, 6}, 2},           // no element with that object index
      {{77, 5, 8}, 2},        // no content entry with that texture ID
      {{77, 5, 9, 4}, 2},     // no item with that ID
      {{77, 5, 9, 3, 1}, 3},  // longer than four
      {{77, 5, 9, 3, 1, 2}, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path));
    Fixture before, after;
    EXPECT_EQ(QVUI_XulRChangeWidgetInfo(nullptr, (MDWord)c.path.size(), c.path.data(), 4, 0x66,
                                        &after.panel.widget),
              c.expected);
    EXPECT_EQ(Snapshot(before), Snapshot(after));
  }
  // A widget without elements has no element target.
  Fixture f;
  f.panel.widget.elementCount = 0;
  f.panel.widget.elements = nullptr;
  const MDWord path[] = {77, 5};
  EXPECT_EQ(QVUI_XulRChangeWidgetInfo(nullptr, 2, path, 4, 1, &f.panel.widget), 2u);
  EXPECT_EQ(QVUI_XulRChangeWidgetInfo(nullptr, 1, path, 4, 1, nullptr), 2u);
  EXPECT_EQ(QVUI_XulRChangeWidgetInfo(nullptr, 1, nullptr, 4, 1, &f.panel.widget), 2u);
}

}  // namespace
