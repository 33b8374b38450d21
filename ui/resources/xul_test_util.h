// The reader's side of the UI library tests: a reader over a file's bytes, and the checks that
// compare what the reader parsed with the writer's tree field by field.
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
#include "xul_fixtures.h"
#include "xul_writer.h"

namespace qvtest {
namespace xul {

// Checks every field of a parsed record (and everything below it) against the tree it was written
// from. `panel` says whether the record was parsed as a panel.
void ExpectRecord(const XulWidgetRecord *r, const Widget &w, bool panel);

// A reader over a memory stream of the bytes, created and loaded (the result in `loaded`), with
// the given stream operations; destroyed with the stream.
struct OpenReader {
  // Held as a member so that the buffer handed to the stream outlives it: the destructor's body
  // closes the stream before the members are destroyed.
  Bytes data;
  MStream stream = nullptr;
  XulReader *reader = nullptr;
  // Kept rather than checked here, so that a test can also expect a load to be refused.
  MRESULT loaded = 0;

  // The creation is checked with EXPECT, which doesn't stop the constructor, so a failed create is
  // reported and the calls after it still run with whatever `reader` holds.
  explicit OpenReader(Bytes bytes, const XulStreamOps *ops = nullptr) : data(std::move(bytes)) {
    // An empty file is passed as a null pointer with size 0, so the result doesn't depend on what
    // `data()` returns for an empty buffer.
    stream = MStreamOpenFromMemoryBlock(data.empty() ? nullptr : data.data(),
                                        static_cast<MInt32>(data.size()));
    const XulReaderParam param = {nullptr, 0};
    EXPECT_EQ(QVUI_XulRCreate(&param, &reader), 0u);
    // Must come before the load, since the load is where the reader is handed the stream and the
    // operations have to be in place by then.
    XulReaderSetStreamOps(reader, ops);
    loaded = QVUI_XulRLoad(reader, stream);
  }
  // Undoes the constructor in reverse: the reader is unloaded and destroyed first, and the stream
  // it was loaded from is closed last. This runs whatever `loaded` says, so a refused load is
  // cleaned up the same way.
  ~OpenReader() {
    QVUI_XulRUnload(reader);
    QVUI_XulRDestroy(reader);
    MStreamClose(stream);
  }
  // A copy would hold the same two handles, and both destructors would then destroy one reader and
  // close one stream twice.
  OpenReader(const OpenReader &) = delete;
  OpenReader &operator=(const OpenReader &) = delete;
};

namespace detail {

// What a string field of `capacity` bytes holds for the string written.
inline std::string Kept(const std::string &s, size_t capacity) {
  // One byte of the capacity goes to the terminator: with a capacity of 32, a 40-byte string keeps
  // its first 31 bytes.
  std::string k = s.substr(0, capacity - 1);
  // A zero byte inside the written string ends it for a C string reader, so "ab", a zero and "cd"
  // count as "ab".
  return k.substr(0, strlen(k.c_str()));
}

// The last byte has to be zero even when the string is shorter. That check doesn't stop the
// function, so strnlen keeps the read inside the field when the terminator is missing.
inline std::string Field(const MChar *f, size_t capacity) {
  EXPECT_EQ(f[capacity - 1], 0);
  return std::string(f, strnlen(f, capacity));
}

// The tree holds these numbers as text. Callers compare the result for exact equality, so the
// parsed float must match strtof to the last bit; text with no leading number counts as 0.
inline float Decimal(const std::string &s) {
  return strtof(s.c_str(), nullptr);
}

inline void ExpectItem(const XulContentItem &r, const Item &it) {
  // For an item that isn't typed, the ID and parameters of the tree are not expected back: the
  // record must hold the catch-all type and zeros.
  if (!IsTypedItem(it)) {
    EXPECT_EQ(r.type, XUL_ITEM_OTHER);
    EXPECT_EQ(r.itemId, 0u);
    for (MDWord w : r.param) EXPECT_EQ(w, 0u);
    return;
  }
  EXPECT_EQ(r.type, it.type);
  EXPECT_EQ(r.itemId, it.id);
  // How many parameter words the type carries: one for type 1, three for type 2, seven for the
  // rest. For type 2, words 0 to 2 must match the tree and words 3 to 6 must be zero, even if the
  // tree has values there.
  const size_t words = it.type == 1 ? 1 : it.type == 2 ? 3 : 7;
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(r.param[i], i < words ? it.p[i] : 0u) << "word " << i;
  EXPECT_EQ(Field(r.faceName, XUL_FACE_NAME_CAPACITY),
            it.type == 4 ? Kept(it.face, XUL_FACE_NAME_CAPACITY) : "");
}

inline void ExpectProperties(MDWord count, const XulPropertyRecord *r,
                             const std::vector<Property> &ps) {
  // A count mismatch has to end this helper before r[i] is read past its array. ASSERT returns
  // only from the function it stands in, so the caller still goes on to its next checks.
  ASSERT_EQ(count, ps.size());
  for (size_t i = 0; i < ps.size(); ++i) {
    SCOPED_TRACE("property " + std::to_string(i));
    const Property &p = ps[i];
    EXPECT_EQ(r[i].id, p.id);
    EXPECT_EQ(r[i].type, p.type);
    // Types 1 and 3 carry a number. For other types the record must hold 0, whatever the tree has
    // in `value`.
    EXPECT_EQ(r[i].value, (p.type == 1 || p.type == 3) ? p.value : 0u);
    if (p.type != 2) {
      EXPECT_EQ(r[i].text, nullptr);
      continue;
    }
    ASSERT_NE(r[i].text, nullptr);
    // The expected side is cut at a literal 256, not at the constant: a 300-byte text must come
    // back as its first 255 bytes.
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
    // Any nonzero flag counts as a preset. Without one, the preset fields below must be zero even
    // where the tree has values for them.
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
      // The member order here is the word order of the tree's rule arrays; the two must be changed
      // together. Comparing whole arrays reports a differing rule in one failure.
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

// Compares the element's own words first, then its contents, animations and properties. A wrong
// content count returns early and leaves the last two unchecked.
inline void ExpectElement(const XulElementRecord &r, const Element &e) {
  EXPECT_EQ(r.objectIndex, e.objectIndex);
  EXPECT_EQ(r.elementId, e.elementId);
  // The tree has no say in this one: the class ID is expected to be the same constant for all
  // elements.
  EXPECT_EQ(r.classId, XUL_ELEMENT_CLASS_ID);
  EXPECT_EQ(r.flags, e.flags);
  EXPECT_EQ(r.word16, e.word16);
  EXPECT_EQ(r.wrapType, e.wrapType);
  EXPECT_EQ(r.visible, e.visible);
  // The record's coordinates are compared as raw 32-bit words, so a signed -1 matches 0xFFFFFFFF
  // in the tree.
  EXPECT_EQ((uint32_t)r.x, e.x);
  EXPECT_EQ((uint32_t)r.y, e.y);
  EXPECT_EQ((uint32_t)r.width, e.width);
  EXPECT_EQ((uint32_t)r.height, e.height);
  EXPECT_EQ(r.word52, e.word52);
  EXPECT_EQ(r.word56, e.word56);
  EXPECT_EQ(r.drawOrder, e.drawOrder);
  // The OR is zero only if all three reference slots are zero, so one check covers them, though a
  // failure doesn't tell which slot was set.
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

// Calls itself for the layouts nested in cells, so the depth of the written tree bounds the
// recursion.
inline void ExpectLayout(const XulLayoutInfo &r, const Layout &l) {
  // Listed in the order of the tree's `w` array, which makes w[2] the layout type that the grid
  // checks below depend on.
  const uint32_t words[12] = {r.word0,    r.word1,    r.type,     r.direction,
                              r.param[0], r.param[1], r.param[2], r.param[3],
                              r.param[4], r.param[5], r.word10,   r.word11};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(words[i], l.w[i]) << "layout word " << i;
  // The grid words count for type 3 alone; with another type they must read as zero even if the
  // tree sets them.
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
    // The bounds-checked `at` turns a tree that sets `hasSub` without giving a sub-layout into an
    // exception instead of a stray read.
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
  EXPECT_EQ(detail::Field(r->tag, XUL_TAG_CAPACITY), detail::Kept(w.tag, XUL_TAG_CAPACITY));
  EXPECT_EQ(r->word268, w.word268);
  EXPECT_EQ(r->visible, w.visible);
  EXPECT_EQ(r->enable, w.enable);
  EXPECT_EQ((uint32_t)r->x, w.x);
  EXPECT_EQ((uint32_t)r->y, w.y);
  EXPECT_EQ((uint32_t)r->width, w.width);
  EXPECT_EQ((uint32_t)r->height, w.height);
  // A panel must hold 0. A widget keeps a nonzero flag as written, while a written 0 is expected
  // to come back as XUL_IS_WIDGET.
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
    detail::ExpectElement(r->elements[i], w.elements[i]);
  }
  detail::ExpectAnimations(r->animationCount, r->animations, w.animations);
  ASSERT_EQ(r->textCount, w.texts.size());
  for (size_t i = 0; i < w.texts.size(); ++i) {
    EXPECT_EQ(
        (std::array<uint32_t, 3>{r->texts[i].word[0], r->texts[i].word[1], r->texts[i].word[2]}),
        w.texts[i].w);
    EXPECT_EQ(detail::Field(r->texts[i].text, XUL_TEXT_CAPACITY),
              detail::Kept(w.texts[i].text, 256));
  }
  detail::ExpectProperties(r->propertyCount, r->properties, w.properties);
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
  // The conversion must give null for a plain widget, which has no panel part to compare, so the
  // checks end there.
  const XulPanelRecord *p = XulAsPanelConst(r);
  if (!panel) {
    EXPECT_EQ(p, nullptr);
    return;
  }
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((std::array<uint32_t, 4>{p->word388, p->word392, p->word396, p->word400}),
            w.panelWords);
  EXPECT_EQ(p->hasLayout, w.hasLayout);
  // Without a layout, the record is compared with a default-constructed one, so layout values left
  // in the tree are ignored.
  detail::ExpectLayout(p->layout, w.hasLayout ? w.layout : Layout{});
  EXPECT_EQ(p->childRef, 0u);
  ASSERT_EQ(p->childCount, w.children.size());
  for (size_t i = 0; i < w.children.size(); ++i) {
    const Widget &c = w.children[i];
    // A `kind` of 0 or more overrides the `panel` flag, and then 0 alone means a panel: kind 1
    // with `panel` set is expected as a widget. A negative kind leaves the choice to the flag.
    const bool childPanel = c.kind >= 0 ? c.kind == 0 : c.panel;
    ExpectRecord(p->children[i], c, childPanel);
  }
}

}  // namespace xul
}  // namespace qvtest

#endif
