// UI library fixtures (see xul_fixtures.h).
#include "xul_fixtures.h"

#include <gtest/gtest.h>

namespace qvtest {
namespace xul {

namespace {

Item Colour(uint32_t id, uint32_t colour) {
  Item it;
  it.type = 1;
  it.id = id;
  it.p[0] = colour;
  return it;
}

Item Image(uint32_t id, uint32_t image, uint32_t mask, uint32_t zoom) {
  Item it;
  it.type = 2;
  it.id = id;
  it.p = {image, mask, zoom};
  return it;
}

Item Text(uint32_t id, const std::string &face) {
  Item it;
  it.type = 4;
  it.id = id;
  it.p = {0x1F, 18, 400, 0x8, 0xFFFFFF, 1, 0};
  it.face = face;
  return it;
}

// One content of texture 1, as large as the element; object index 2 gets element ID 102.
Element SimpleElement(uint32_t objectIndex, Item item) {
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

Layout LinearLayout(uint32_t child) {
  Layout l;
  l.w = {0, 0, 1, 0, 1, 2, 3, 4, 5, 6, 0, 0};
  Cell c;
  c.w = {child, 1, 2, 3, 4, 5, 6};
  l.cells.push_back(c);
  return l;
}

}  // namespace

// Built by value: assigning to a vector copies the records, so a child must be complete before its
// parent takes it. The templates and arrays at the end depend on the IDs and resource IDs given
// here.
Library RichLibrary() {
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
    // Any nonzero value means that a nested layout follows; 5 is written as it stands, and sub
    // then needs an entry because the writer takes sub.at(0).
    inner.cells[0].hasSub = 5;
    Layout grid;
    grid.w = {0, 0, 3, 0, 1, 1, 1, 1, 1, 1, 0, 0};
    grid.gridA = 4;
    // Above 2^28 - 1, so this value takes the full five bytes of the variable-length coding.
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
    // The type 3 item is written as its type word alone, so its ID 77 does not reach the file; the
    // last colour needs five bytes.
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
  // One property per payload form: a number for types 1 and 3, text for type 2, and for type 9
  // nothing after ID and type.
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

  // resourceId is the link to the tables below: instance kind 1 goes with template 500, kinds 2
  // and 7 with arrays 600 and 601.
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
  // source walks widget IDs (10, then 11), while a parameter's path starts with the resource ID
  // 1101. Under ApplyPatch the four parameters of template 500 turn w11's ID from 11 into 0x55,
  // its tag into "XUTTON", the x of its element 1 from 1 into 9 (offset 28 is word 7, and only the
  // low byte of 0x109 counts) and the ID of text item 7 into 0x42.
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
  // The first number of each parameter is the copy it applies to: of the three copies in array
  // 600, copy 0 gets one patch, copy 2 gets two and copy 1 stays like its source.
  lib.arrays = {
      {600,
       {0, 3, {10, 12, 21}, {{0, 4, 0x30, {2101}}, {2, 4, 0x32, {2101}}, {2, 280, 9, {2101}}}}},
      {601, {0, 2, {10, 12}, {{1, 400, 7, {1201}}}}},
  };
  return lib;
}

// Descends only through panels. [10, 12, 22, 31] enters 10, 12 and 22 in turn; in [10, 11, 12]
// widget 11 is no panel, so 12 is looked up in panel 10 again and found. The first match wins
// among equal IDs, and an ID that is not found ends the search with null.
const Widget *FindByPath(const Library &lib, const std::vector<uint32_t> &path) {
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

namespace {

// The word of a widget or panel image at an offset, or null.
uint32_t *WidgetWord(Widget &w, uint32_t offset) {
  // Expects a multiple of 4. Offsets without a case, such as 296, give null, which PatchWord
  // reports as a test failure.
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

// Indexed by offset / 4: 28 gives words[7], x. This is the order in the byte image, not the file
// order of PutElement, where wrapType comes last. Offsets 44 and 48 and those from 64 up give
// null.
uint32_t *ElementWord(Element &e, uint32_t offset) {
  uint32_t *words[] = {&e.objectIndex, &e.elementId, &e.classId, &e.flags,
                       &e.word16,      &e.wrapType,  &e.visible, &e.x,
                       &e.y,           &e.width,     &e.height,  nullptr,
                       nullptr,        &e.word52,    &e.word56,  &e.drawOrder};
  return offset / 4 < 16 ? words[offset / 4] : nullptr;
}

uint32_t *ItemWord(Item &it, uint32_t offset) {
  if (offset < 4) return &it.type;
  if (offset < 8) return &it.id;
  if (offset < 36) return &it.p[(offset - 8) / 4];
  return nullptr;
}

// Replaces one byte, the lowest when offset % 4 is 0: offset 29 with value 0x109 on a word of 1
// has shift 8 and gives 0x901. ASSERT_NE returns from this function on null, so nothing is written
// through it.
void PatchWord(uint32_t *word, uint32_t offset, uint32_t value) {
  ASSERT_NE(word, nullptr) << "offset " << offset;
  const uint32_t shift = 8 * (offset % 4);
  *word = (*word & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
}

// A byte past the end first pads the string with NULs: index 3 on "ab" gives four characters.
void PatchString(std::string &s, uint32_t index, uint32_t value) {
  if (s.size() <= index) s.resize(index + 1, '\0');
  s[index] = static_cast<char>(value & 0xFF);
}

}  // namespace

bool IsTypedItem(const Item &it) {
  return it.type == 1 || it.type == 2 || it.type == 4;
}

// Each path entry goes one level down: resource ID, element object index, texture ID, item ID; the
// first match wins at each level. The gtest ASSERT macros return from the function, which is why
// it returns void.
void ApplyPatch(Widget &w, const Param &p) {
  ASSERT_FALSE(p.path.empty());
  ASSERT_EQ(p.path[0], w.resourceId);
  // Rounded down to the word, 30 to 28; PatchWord still needs the full offset to pick the byte.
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
    if (IsTypedItem(x) && x.id == p.path[3] && !it) it = &x;
  ASSERT_NE(it, nullptr);
  if (p.offset >= 36 && p.offset < 67) return PatchString(it->face, p.offset - 36, p.value);
  PatchWord(ItemWord(*it, o), p.offset, p.value);
}

}  // namespace xul
}  // namespace qvtest
