// UI library fixtures for the reader's tests and its fuzz seeds, and the checks that compare
// what the reader parsed with the writer's tree field by field.
#ifndef QVUI_UI_RESOURCES_XUL_TEST_UTIL_H
#define QVUI_UI_RESOURCES_XUL_TEST_UTIL_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "qvui/qvstream.h"
#include "ui/resources/xul_reader.h"
#include "ui/resources/xul_reader_seams.h"
#include "ui/resources/xul_records.h"
#include "xul_writer.h"

namespace qvtest {
namespace xul {

// Panels 10 and 20 with every record kind: nested panels (10 > 12 > 22 > 31) and layouts (a grid
// whose cell holds a linear layout whose cell holds a grid), content items of types 1, 2, 3 and 4,
// animations with and without the preset fields, properties of types 1, 2, 3 and 9, text,
// object-ID, touch and compound-animation records; template and array instances among panel 10's
// children. Templates 500 (source [10, 11]) and 501 (source [10, 12], a panel); arrays 600 (three
// copies of [10, 12, 21] with per-copy patches) and 601 (two copies of panel [10, 12]); two display
// surfaces.
Library RichLibrary();

// The widget (or panel) of `lib` that a path names, following the reader's rule: after a widget
// that is not last, the next ID is searched among the same panel's children. Null when none.
const Widget *FindByPath(const Library &lib, const std::vector<uint32_t> &path);

// Applies a template parameter to a tree as the byte image would: the low byte of the value into
// byte (offset % 4) of the word at `offset`, or into a string's byte. Only the offsets the tests
// use are known.
void ApplyPatch(Widget &w, const Param &p);

// Checks every field of a parsed record (and everything below it) against the tree it was written
// from. `panel` says whether the record was parsed as a panel.
void ExpectRecord(const XulWidgetRecord *r, const Widget &w, bool panel);

// A reader over a memory stream of the bytes, created and loaded (the result in `loaded`), with
// the given stream operations; destroyed with the stream.
struct OpenReader {
  Bytes data;
  MStream stream = nullptr;
  XulReader *reader = nullptr;
  MRESULT loaded = 0;

  explicit OpenReader(Bytes bytes, const XulStreamOps *ops = nullptr) : data(std::move(bytes)) {
    stream = MStreamOpenFromMemoryBlock(data.empty() ? nullptr : data.data(),
                                        static_cast<MInt32>(data.size()));
    const XulReaderParam param = {nullptr, 0};
    EXPECT_EQ(QVUI_XulRCreate(&param, &reader), 0u);
    XulReaderSetStreamOps(reader, ops);
    loaded = QVUI_XulRLoad(reader, stream);
  }
  ~OpenReader() {
    QVUI_XulRUnload(reader);
    QVUI_XulRDestroy(reader);
    MStreamClose(stream);
  }
  OpenReader(const OpenReader &) = delete;
  OpenReader &operator=(const OpenReader &) = delete;
};

namespace detail {}
using namespace detail;

namespace detail {

inline Item Colour(uint32_t id, uint32_t colour) {
  Item it;
  it.type = 1;
  it.id = id;
  it.p[0] = colour;
  return it;
}

inline Item Image(uint32_t id, uint32_t image, uint32_t mask, uint32_t zoom) {
  Item it;
  it.type = 2;
  it.id = id;
  it.p = {image, mask, zoom};
  return it;
}

inline Item Text(uint32_t id, const std::string &face) {
  Item it;
  it.type = 4;
  it.id = id;
  it.p = {0x1F, 18, 400, 0x8, 0xFFFFFF, 1, 0};
  it.face = face;
  return it;
}

inline Element SimpleElement(uint32_t objectIndex, Item item) {
  Element e;
  e.objectIndex = objectIndex;
  e.elementId = 100 + objectIndex;
  e.width = 40;
  e.height = 20;
  Content c;
  c.textureId = 1;
  c.width = 40;
  c.height = 20;
  c.items.push_back(item);
  e.contents.push_back(c);
  return e;
}

inline Layout LinearLayout(uint32_t child) {
  Layout l;
  l.w = {0, 0, 1, 0, 1, 2, 3, 4, 5, 6, 0, 0};
  Cell c;
  c.w = {child, 1, 2, 3, 4, 5, 6};
  l.cells.push_back(c);
  return l;
}

}  // namespace detail

inline Library RichLibrary() {
  Library lib;

  Widget p10 = MakePanel(10);
  p10.resourceId = 900;
  p10.classId = 2;
  p10.x = 5;
  p10.y = 7;
  p10.width = 480;
  p10.height = 800;
  p10.word268 = 268;
  p10.frameFlag = 1;
  p10.defaultFrameType = 2;
  p10.drawOrder = 4;
  p10.panelWords = {388, 392, 396, 400};
  p10.hasLayout = 1;
  p10.layout.w = {0, 1, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11};
  p10.layout.gridA = 2;
  p10.layout.gridB = 3;
  {
    Cell a, b;
    a.w = {11, 1, 2, 3, 4, 5, 6};
    b.w = {12, 7, 8, 9, 10, 11, 12};
    b.hasSub = 1;
    Layout inner = LinearLayout(21);
    inner.cells[0].hasSub = 5;
    Layout grid;
    grid.w = {0, 0, 3, 0, 1, 1, 1, 1, 1, 1, 0, 0};
    grid.gridA = 4;
    grid.gridB = 0x12345678;
    Cell g;
    g.w = {31, 0, 0, 0, 0, 0, 0};
    grid.cells.push_back(g);
    inner.cells[0].sub.push_back(grid);
    b.sub.push_back(inner);
    p10.layout.cells = {a, b};
  }

  Element a;
  a.objectIndex = 1;
  a.elementId = 101;
  a.classId = 0x1234;  // read and dropped
  a.flags = 0x8800;
  a.word16 = 16;
  a.x = 1;
  a.y = 2;
  a.word52 = 52;
  a.word56 = 56;
  a.drawOrder = 3;
  a.wrapType = 2;
  {
    Content c;
    c.textureId = 1;
    c.word4 = 4;
    c.background = 0xFF00FF;
    c.width = 64;
    c.height = 32;
    Item other;
    other.type = 3;  // carries nothing more
    other.id = 77;
    c.items = {Colour(1, 0x123456), Image(2, 300, 301, 5), other, Text(7000, "Arial"),
               Colour(9, 0xFFFFFFFF)};
    Content empty;
    empty.textureId = 3;
    a.contents = {c, empty};
    Animation anim;
    anim.resourceId = 60;
    anim.animationId = 6;
    anim.rules = {{0x1300, 1, 1, 2, 0, 1}};
    a.animations = {anim};
    a.properties = {{0x100, 1, 5, ""}, {0x101, 2, 0, "text"}};
  }
  Element b = SimpleElement(2, Image(1, 400, 0, 0));
  b.flags = 0x21;
  b.width = 0;
  b.height = 0;
  p10.elements = {a, b};

  Animation preset;
  preset.resourceId = 50;
  preset.animationId = 1;
  preset.mode = 2;
  preset.preset = 1;
  preset.presetClass = 0xFE0001;
  preset.frameCount = 30;
  preset.frameRate = 0x1001E;
  preset.valueA = "-1.5";
  preset.referenceObject = 2;
  preset.presetWords = {1, 2, 3, 4, 5};
  preset.angle = "90.25";
  preset.rules = {{0x1300, 0, 0, 0, 0, 1}, {0x1301, 5, 1, 6, 1, 7}};
  preset.events = {{9, 0x1010, 3}};
  preset.groups = {{1, {{1, 0, 1}, {2, 0, 1}}}, {2, {{0, 0, 3}}}};
  preset.curve = {{0, 5000}, {10, 20}};
  Animation plain;
  plain.resourceId = 51;
  plain.animationId = 2;
  plain.rules = {{0x1302, 0, 0, 0, 0, 2}};
  p10.animations = {preset, plain};
  p10.texts = {{{1, 2, 3}, "caption"}};
  p10.properties = {{1, 1, 7, ""}, {2, 2, 0, "hello"}, {3, 3, 0xFFFFFFFF, ""}, {4, 9, 0, ""}};
  p10.objectIds = {{1, 11}, {2, 22}};
  p10.touches = {{7, 1, 4, 100, 5, 1, 0, 0, 0, 0}};
  p10.compounds = {{1, 0, 2, 0, 1000, {{1, 2, 0}, {3, 4, 0}}}};

  Widget w11 = MakeWidget(11, "BUTTON");
  w11.resourceId = 1101;
  w11.classId = 0x7FFFE001;
  w11.x = 3;
  w11.y = 4;
  w11.width = 100;
  w11.height = 40;
  Element e11 = SimpleElement(1, Text(7, "DejaVu Sans"));
  e11.x = 1;
  w11.elements = {e11, SimpleElement(2, Colour(3, 0x00FF00))};

  Widget p12 = MakePanel(12, "LISTVIEW");
  p12.resourceId = 1201;
  p12.classId = 0x7FFFE00A;
  p12.x = 10;
  p12.y = 20;
  p12.hasLayout = 1;
  p12.layout = LinearLayout(21);
  Widget w21 = MakeWidget(21, "LISTITEM");
  w21.resourceId = 2101;
  w21.x = 1;
  w21.y = 1;
  w21.elements = {SimpleElement(1, Colour(1, 0xABCDEF))};
  Widget p22 = MakePanel(22);
  p22.resourceId = 2201;
  p22.x = 2;
  p22.y = 2;
  Widget w31 = MakeWidget(31, "STATICTEXT");
  w31.resourceId = 3101;
  w31.x = 3;
  w31.y = 3;
  p22.children = {w31};
  p12.children = {w21, p22};

  Widget w13 = MakeWidget(13);
  w13.resourceId = 500;
  w13.instanceKind = 1;
  Widget w14 = MakeWidget(14);
  w14.resourceId = 600;
  w14.instanceKind = 2;
  Widget w15 = MakeWidget(15);
  w15.resourceId = 601;
  w15.instanceKind = 7;  // any kind above 1 is an array
  Widget w16 = MakeWidget(16);
  w16.deferred = 1;
  w16.load = 0;
  p10.children = {w11, p12, w13, w14, w15, w16};

  Widget p20 = MakePanel(20);
  p20.resourceId = 2000;
  Widget w41 = MakeWidget(41);
  w41.resourceId = 4101;
  p20.children = {w41};

  lib.panels = {p10, p20};
  lib.surfaces = {{0xFF00001, 1, 2, 3, 4, 480, 800, 7, 8, 9, 10, 11, 12, 13},
                  {0xFF10001, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33}};
  lib.templates = {
      {500,
       {0,
        {10, 11},
        {{0, 4, 0x55, {1101}},
         {0, 12, 'X', {1101}},
         {0, 28, 0x109, {1101, 1}},
         {0, 4, 0x42, {1101, 1, 1, 7}}}}},
      {501, {0, {10, 12}, {{0, 392, 0x21, {1201}}}}},
  };
  lib.arrays = {
      {600,
       {0, 3, {10, 12, 21}, {{0, 4, 0x30, {2101}}, {2, 4, 0x32, {2101}}, {2, 280, 9, {2101}}}}},
      {601, {0, 2, {10, 12}, {{1, 400, 7, {1201}}}}},
  };
  return lib;
}

inline const Widget *FindByPath(const Library &lib, const std::vector<uint32_t> &path) {
  if (path.empty()) return nullptr;
  const Widget *panel = nullptr;
  for (const Widget &p : lib.panels)
    if (p.id == path[0]) {
      panel = &p;
      break;
    }
  if (!panel || path.size() == 1) return panel;
  const Widget *found = nullptr;
  for (size_t i = 1; i < path.size(); ++i) {
    found = nullptr;
    for (const Widget &c : panel->children)
      if (c.id == path[i]) {
        found = &c;
        break;
      }
    if (!found) return nullptr;
    if (found->panel && i + 1 < path.size()) panel = found;
  }
  return found;
}

namespace detail {

// The word of a widget or panel image at an offset, or null.
inline uint32_t *WidgetWord(Widget &w, uint32_t offset) {
  switch (offset) {
    case 0:
      return &w.resourceId;
    case 4:
      return &w.id;
    case 8:
      return &w.classId;
    case 268:
      return &w.word268;
    case 272:
      return &w.visible;
    case 276:
      return &w.enable;
    case 280:
      return &w.x;
    case 284:
      return &w.y;
    case 288:
      return &w.width;
    case 292:
      return &w.height;
    case 300:
      return &w.frameFlag;
    case 304:
      return &w.defaultFrameType;
    case 308:
      return &w.instanceKind;
    case 312:
      return &w.deferred;
    case 316:
      return &w.load;
    case 320:
      return &w.drawOrder;
    case 388:
      return &w.panelWords[0];
    case 392:
      return &w.panelWords[1];
    case 396:
      return &w.panelWords[2];
    case 400:
      return &w.panelWords[3];
    case 404:
      return &w.hasLayout;
  }
  return nullptr;
}

inline uint32_t *ElementWord(Element &e, uint32_t offset) {
  uint32_t *words[] = {&e.objectIndex, &e.elementId, &e.classId, &e.flags,
                       &e.word16,      &e.wrapType,  &e.visible, &e.x,
                       &e.y,           &e.width,     &e.height,  nullptr,
                       nullptr,        &e.word52,    &e.word56,  &e.drawOrder};
  return offset / 4 < 16 ? words[offset / 4] : nullptr;
}

inline uint32_t *ItemWord(Item &it, uint32_t offset) {
  if (offset < 4) return &it.type;
  if (offset < 8) return &it.id;
  if (offset < 36) return &it.p[(offset - 8) / 4];
  return nullptr;
}

inline void PatchWord(uint32_t *word, uint32_t offset, uint32_t value) {
  ASSERT_NE(word, nullptr) << "offset " << offset;
  const uint32_t shift = 8 * (offset % 4);
  *word = (*word & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
}

inline void PatchString(std::string &s, uint32_t index, uint32_t value) {
  if (s.size() <= index) s.resize(index + 1, '\0');
  s[index] = static_cast<char>(value & 0xFF);
}

inline bool Typed(const Item &it) {
  return it.type == 1 || it.type == 2 || it.type == 4;
}

}  // namespace detail

inline void ApplyPatch(Widget &w, const Param &p) {
  ASSERT_FALSE(p.path.empty());
  ASSERT_EQ(p.path[0], w.resourceId);
  const uint32_t o = p.offset - p.offset % 4;
  if (p.path.size() == 1) {
    if (p.offset >= 12 && p.offset < 267) return PatchString(w.tag, p.offset - 12, p.value);
    return PatchWord(WidgetWord(w, o), p.offset, p.value);
  }
  Element *e = nullptr;
  for (Element &x : w.elements)
    if (x.objectIndex == p.path[1] && !e) e = &x;
  ASSERT_NE(e, nullptr);
  if (p.path.size() == 2) return PatchWord(ElementWord(*e, o), p.offset, p.value);
  Content *c = nullptr;
  for (Content &x : e->contents)
    if (x.textureId == p.path[2] && !c) c = &x;
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(p.path.size(), 4u) << "content entry patches are not used";
  Item *it = nullptr;
  for (Item &x : c->items)
    if (Typed(x) && x.id == p.path[3] && !it) it = &x;
  ASSERT_NE(it, nullptr);
  if (p.offset >= 36 && p.offset < 67) return PatchString(it->face, p.offset - 36, p.value);
  PatchWord(ItemWord(*it, o), p.offset, p.value);
}

namespace detail {

// What a string field of `capacity` bytes holds for the string written.
inline std::string Kept(const std::string &s, size_t capacity) {
  std::string k = s.substr(0, capacity - 1);
  return k.substr(0, strlen(k.c_str()));
}

inline std::string Field(const MChar *f, size_t capacity) {
  EXPECT_EQ(f[capacity - 1], 0);
  return std::string(f, strnlen(f, capacity));
}

inline float Decimal(const std::string &s) {
  return strtof(s.c_str(), nullptr);
}

inline void ExpectItem(const XulContentItem &r, const Item &it) {
  if (!Typed(it)) {
    EXPECT_EQ(r.type, XUL_ITEM_OTHER);
    EXPECT_EQ(r.itemId, 0u);
    for (MDWord w : r.param) EXPECT_EQ(w, 0u);
    return;
  }
  EXPECT_EQ(r.type, it.type);
  EXPECT_EQ(r.itemId, it.id);
  const size_t words = it.type == 1 ? 1 : it.type == 2 ? 3 : 7;
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(r.param[i], i < words ? it.p[i] : 0u) << "word " << i;
  EXPECT_EQ(Field(r.faceName, XUL_FACE_NAME_CAPACITY),
            it.type == 4 ? Kept(it.face, XUL_FACE_NAME_CAPACITY) : "");
}

inline void ExpectProperties(MDWord count, const XulPropertyRecord *r,
                             const std::vector<Property> &ps) {
  ASSERT_EQ(count, ps.size());
  for (size_t i = 0; i < ps.size(); ++i) {
    SCOPED_TRACE("property " + std::to_string(i));
    const Property &p = ps[i];
    EXPECT_EQ(r[i].id, p.id);
    EXPECT_EQ(r[i].type, p.type);
    EXPECT_EQ(r[i].value, (p.type == 1 || p.type == 3) ? p.value : 0u);
    if (p.type != 2) {
      EXPECT_EQ(r[i].text, nullptr);
      continue;
    }
    ASSERT_NE(r[i].text, nullptr);
    EXPECT_EQ(Field(r[i].text, XUL_TEXT_CAPACITY), Kept(p.text, 256));
  }
}

inline void ExpectAnimations(MDWord count, const XulAnimationRecord *r,
                             const std::vector<Animation> &as) {
  ASSERT_EQ(count, as.size());
  for (size_t i = 0; i < as.size(); ++i) {
    SCOPED_TRACE("animation " + std::to_string(i));
    const Animation &a = as[i];
    const XulAnimationRecord &x = r[i];
    EXPECT_EQ(x.resourceId, a.resourceId);
    EXPECT_EQ(x.animationId, a.animationId);
    EXPECT_EQ(x.mode, a.mode);
    EXPECT_EQ(x.presetFlag, a.preset);
    const bool p = a.preset != 0;
    EXPECT_EQ(x.presetClass, p ? a.presetClass : 0u);
    EXPECT_EQ(x.frameCount, p ? a.frameCount : 0u);
    EXPECT_EQ(x.frameRate, p ? a.frameRate : 0u);
    EXPECT_EQ(x.presetValueA, p ? Decimal(a.valueA) : 0.0f);
    EXPECT_EQ(x.referenceObject, p ? a.referenceObject : 0u);
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(x.presetWords[k], p ? a.presetWords[k] : 0u);
    EXPECT_EQ(x.rotateAngle, p ? Decimal(a.angle) : 0.0f);
    ASSERT_EQ(x.ruleCount, a.rules.size());
    for (size_t k = 0; k < a.rules.size(); ++k) {
      const XulMessageRule &m = x.rules[k];
      EXPECT_EQ((std::array<uint32_t, 6>{m.messageId, m.wParam, m.checkWParam, m.lParam,
                                         m.checkLParam, m.operation}),
                a.rules[k]);
    }
    ASSERT_EQ(x.eventCount, a.events.size());
    for (size_t k = 0; k < a.events.size(); ++k) {
      const XulAnimationEvent &e = x.events[k];
      EXPECT_EQ((std::array<uint32_t, 3>{e.extra, e.messageId, e.operation}), a.events[k]);
    }
    ASSERT_EQ(x.groupCount, a.groups.size());
    for (size_t k = 0; k < a.groups.size(); ++k) {
      EXPECT_EQ(x.groups[k].track, a.groups[k].track);
      ASSERT_EQ(x.groups[k].itemCount, a.groups[k].items.size());
      for (size_t j = 0; j < a.groups[k].items.size(); ++j) {
        const XulBindingItem &b = x.groups[k].items[j];
        EXPECT_EQ((std::array<uint32_t, 3>{b.objectIndex, b.unused, b.kind}), a.groups[k].items[j]);
      }
    }
    ASSERT_EQ(x.curveCount, a.curve.size());
    for (size_t k = 0; k < a.curve.size(); ++k)
      EXPECT_EQ((std::array<uint32_t, 2>{x.curve[k].word, x.curve[k].value}), a.curve[k]);
  }
}

inline void ExpectElement(const XulElementRecord &r, const Element &e) {
  EXPECT_EQ(r.objectIndex, e.objectIndex);
  EXPECT_EQ(r.elementId, e.elementId);
  EXPECT_EQ(r.classId, XUL_ELEMENT_CLASS_ID);
  EXPECT_EQ(r.flags, e.flags);
  EXPECT_EQ(r.word16, e.word16);
  EXPECT_EQ(r.wrapType, e.wrapType);
  EXPECT_EQ(r.visible, e.visible);
  EXPECT_EQ((uint32_t)r.x, e.x);
  EXPECT_EQ((uint32_t)r.y, e.y);
  EXPECT_EQ((uint32_t)r.width, e.width);
  EXPECT_EQ((uint32_t)r.height, e.height);
  EXPECT_EQ(r.word52, e.word52);
  EXPECT_EQ(r.word56, e.word56);
  EXPECT_EQ(r.drawOrder, e.drawOrder);
  EXPECT_EQ(r.contentRef | r.propertyRef | r.animationRef, 0u);
  ASSERT_EQ(r.contentCount, e.contents.size());
  for (size_t i = 0; i < e.contents.size(); ++i) {
    SCOPED_TRACE("content " + std::to_string(i));
    const XulContentEntry &c = r.contents[i];
    const Content &x = e.contents[i];
    EXPECT_EQ(c.textureId, x.textureId);
    EXPECT_EQ(c.word4, x.word4);
    EXPECT_EQ(c.background, x.background);
    EXPECT_EQ((uint32_t)c.width, x.width);
    EXPECT_EQ((uint32_t)c.height, x.height);
    EXPECT_EQ(c.itemRef, 0u);
    ASSERT_EQ(c.itemCount, x.items.size());
    for (size_t j = 0; j < x.items.size(); ++j) {
      SCOPED_TRACE("item " + std::to_string(j));
      ExpectItem(c.items[j], x.items[j]);
    }
  }
  ExpectAnimations(r.animationCount, r.animations, e.animations);
  ExpectProperties(r.propertyCount, r.properties, e.properties);
}

inline void ExpectLayout(const XulLayoutInfo &r, const Layout &l) {
  const uint32_t words[12] = {r.word0,    r.word1,    r.type,     r.direction,
                              r.param[0], r.param[1], r.param[2], r.param[3],
                              r.param[4], r.param[5], r.word10,   r.word11};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(words[i], l.w[i]) << "layout word " << i;
  EXPECT_EQ(r.gridA, l.w[2] == 3 ? l.gridA : 0u);
  EXPECT_EQ(r.gridB, l.w[2] == 3 ? l.gridB : 0u);
  EXPECT_EQ(r.cellRef, 0u);
  ASSERT_EQ(r.cellCount, l.cells.size());
  for (size_t i = 0; i < l.cells.size(); ++i) {
    SCOPED_TRACE("cell " + std::to_string(i));
    const XulLayoutCell &c = r.cells[i];
    for (size_t k = 0; k < 7; ++k) EXPECT_EQ(c.word[k], l.cells[i].w[k]);
    EXPECT_EQ(c.word7, 0u);
    EXPECT_EQ(c.hasSubLayout, l.cells[i].hasSub);
    if (!l.cells[i].hasSub) {
      EXPECT_EQ(c.subLayout, nullptr);
      continue;
    }
    ASSERT_NE(c.subLayout, nullptr);
    ExpectLayout(*c.subLayout, l.cells[i].sub.at(0));
  }
}

}  // namespace detail

inline void ExpectRecord(const XulWidgetRecord *r, const Widget &w, bool panel) {
  ASSERT_NE(r, nullptr);
  SCOPED_TRACE("record " + std::to_string(w.id));
  EXPECT_EQ(r->resourceId, w.resourceId);
  EXPECT_EQ(r->id, w.id);
  EXPECT_EQ(r->classId, w.classId);
  EXPECT_EQ(Field(r->tag, XUL_TAG_CAPACITY), Kept(w.tag, XUL_TAG_CAPACITY));
  EXPECT_EQ(r->word268, w.word268);
  EXPECT_EQ(r->visible, w.visible);
  EXPECT_EQ(r->enable, w.enable);
  EXPECT_EQ((uint32_t)r->x, w.x);
  EXPECT_EQ((uint32_t)r->y, w.y);
  EXPECT_EQ((uint32_t)r->width, w.width);
  EXPECT_EQ((uint32_t)r->height, w.height);
  EXPECT_EQ(r->isWidget, panel ? 0u : (w.isWidget ? w.isWidget : XUL_IS_WIDGET));
  EXPECT_EQ(r->frameFlag, w.frameFlag);
  EXPECT_EQ(r->defaultFrameType, w.defaultFrameType);
  EXPECT_EQ(r->instanceKind, w.instanceKind);
  EXPECT_EQ(r->deferred, w.deferred);
  EXPECT_EQ(r->load, w.load);
  EXPECT_EQ(r->drawOrder, w.drawOrder);
  EXPECT_EQ(r->reservedCount | r->reservedRef, 0u);
  EXPECT_EQ(r->elementRef | r->animationRef | r->textRef | r->propertyRef | r->objectIdRef |
                r->touchRef | r->compoundRef,
            0u);
  ASSERT_EQ(r->elementCount, w.elements.size());
  for (size_t i = 0; i < w.elements.size(); ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    ExpectElement(r->elements[i], w.elements[i]);
  }
  ExpectAnimations(r->animationCount, r->animations, w.animations);
  ASSERT_EQ(r->textCount, w.texts.size());
  for (size_t i = 0; i < w.texts.size(); ++i) {
    EXPECT_EQ(
        (std::array<uint32_t, 3>{r->texts[i].word[0], r->texts[i].word[1], r->texts[i].word[2]}),
        w.texts[i].w);
    EXPECT_EQ(Field(r->texts[i].text, XUL_TEXT_CAPACITY), Kept(w.texts[i].text, 256));
  }
  ExpectProperties(r->propertyCount, r->properties, w.properties);
  ASSERT_EQ(r->objectIdCount, w.objectIds.size());
  for (size_t i = 0; i < w.objectIds.size(); ++i)
    EXPECT_EQ((std::array<uint32_t, 2>{r->objectIds[i].objectId, r->objectIds[i].word}),
              w.objectIds[i]);
  ASSERT_EQ(r->touchCount, w.touches.size());
  for (size_t i = 0; i < w.touches.size(); ++i) {
    const XulTouchRecord &t = r->touches[i];
    EXPECT_EQ(
        (std::array<uint32_t, 10>{t.animationId, t.axis, t.pageCount, t.phaseLength, t.phaseCount,
                                  t.reverse, t.unused[0], t.unused[1], t.unused[2], t.unused[3]}),
        w.touches[i]);
  }
  ASSERT_EQ(r->compoundCount, w.compounds.size());
  for (size_t i = 0; i < w.compounds.size(); ++i) {
    const XulCompoundRecord &c = r->compounds[i];
    const Compound &x = w.compounds[i];
    EXPECT_EQ((std::array<uint32_t, 5>{c.id, c.unused1, c.mode, c.unused3, c.duration}),
              (std::array<uint32_t, 5>{x.id, x.unused1, x.mode, x.unused3, x.duration}));
    ASSERT_EQ(c.stepCount, x.steps.size());
    for (size_t k = 0; k < x.steps.size(); ++k)
      EXPECT_EQ((std::array<uint32_t, 3>{c.steps[k].word0, c.steps[k].word1, c.steps[k].unused}),
                x.steps[k]);
  }
  const XulPanelRecord *p = XulAsPanelConst(r);
  if (!panel) {
    EXPECT_EQ(p, nullptr);
    return;
  }
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((std::array<uint32_t, 4>{p->word388, p->word392, p->word396, p->word400}),
            w.panelWords);
  EXPECT_EQ(p->hasLayout, w.hasLayout);
  ExpectLayout(p->layout, w.hasLayout ? w.layout : Layout{});
  EXPECT_EQ(p->childRef, 0u);
  ASSERT_EQ(p->childCount, w.children.size());
  for (size_t i = 0; i < w.children.size(); ++i) {
    const Widget &c = w.children[i];
    const bool childPanel = c.kind >= 0 ? c.kind == 0 : c.panel;
    ExpectRecord(p->children[i], c, childPanel);
  }
}

}  // namespace xul
}  // namespace qvtest

#endif
