// Test-side writer of UI library files (see xul_writer.h).
#include "xul_writer.h"

#include <algorithm>
#include <map>
#include <utility>

namespace qvtest {
namespace xul {

// Collects 7-bit groups from the low end and writes them from the high end, with 0x80 on each byte
// but the last: 300 splits into 0x2C and 0x02 and comes out as 82 2C. The do loop gives zero its
// one byte, and five groups hold any 32-bit value.
void PutVar(Bytes &b, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(groups[i] | (i ? 0x80 : 0)));
}

void PutDWord(Bytes &b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// The count includes the NUL, so an empty string is 01 00 and "en" is 03 65 6E 00.
void PutString(Bytes &b, const std::string &s) {
  PutVar(b, static_cast<uint32_t>(s.size() + 1));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

void PutBytes(Bytes &b, const std::string &s) {
  PutVar(b, static_cast<uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

namespace {

template <size_t N>
void PutAll(Bytes &b, const std::array<uint32_t, N> &words) {
  for (uint32_t w : words) PutVar(b, w);
}

// Types other than 1, 2 and 4 end right after the type word; not even the ID follows.
void PutItem(Bytes &b, const Item &it) {
  PutVar(b, it.type);
  size_t words = 0;
  if (it.type == 1) words = 1;
  if (it.type == 2) words = 3;
  if (it.type == 4) words = 7;
  if (it.type != 1 && it.type != 2 && it.type != 4) return;
  PutVar(b, it.id);
  for (size_t i = 0; i < words; ++i) PutVar(b, it.p[i]);
  if (it.type == 4) PutString(b, it.face);
}

void PutContent(Bytes &b, const Content &c) {
  for (uint32_t w : {c.textureId, c.word4, c.background, c.width, c.height}) PutVar(b, w);
  PutVar(b, static_cast<uint32_t>(c.items.size()));
  for (const Item &it : c.items) PutItem(b, it);
}

// A type outside 1 to 3 writes ID and type and nothing more.
void PutProperty(Bytes &b, const Property &p) {
  PutVar(b, p.id);
  PutVar(b, p.type);
  if (p.type == 1 || p.type == 3) PutVar(b, p.value);
  if (p.type == 2) PutString(b, p.text);
}

void PutAnimation(Bytes &b, const Animation &a) {
  for (uint32_t w : {a.resourceId, a.animationId, a.mode, a.preset}) PutVar(b, w);
  // These fields are either all there or all absent, and the preset word just written tells which.
  if (a.preset) {
    for (uint32_t w : {a.presetClass, a.frameCount, a.frameRate}) PutVar(b, w);
    PutString(b, a.valueA);
    PutVar(b, a.referenceObject);
    PutAll(b, a.presetWords);
    PutString(b, a.angle);
  }
  PutVar(b, static_cast<uint32_t>(a.rules.size()));
  for (const auto &r : a.rules) PutAll(b, r);
  PutVar(b, static_cast<uint32_t>(a.events.size()));
  for (const auto &e : a.events) PutAll(b, e);
  PutVar(b, static_cast<uint32_t>(a.groups.size()));
  for (const Group &g : a.groups) {
    PutVar(b, g.track);
    PutVar(b, static_cast<uint32_t>(g.items.size()));
    for (const auto &it : g.items) PutAll(b, it);
  }
  PutVar(b, static_cast<uint32_t>(a.curve.size()));
  for (const auto &c : a.curve) PutAll(b, c);
}

void PutAnimations(Bytes &b, const std::vector<Animation> &as) {
  PutVar(b, static_cast<uint32_t>(as.size()));
  for (const Animation &a : as) PutAnimation(b, a);
}

void PutProperties(Bytes &b, const std::vector<Property> &ps) {
  PutVar(b, static_cast<uint32_t>(ps.size()));
  for (const Property &p : ps) PutProperty(b, p);
}

// The nested lists come in a fixed order, each behind its count; nothing marks the fields, so
// moving one shifts the meaning of what comes after it.
void PutElement(Bytes &b, const Element &e) {
  for (uint32_t w : {e.objectIndex, e.elementId, e.classId, e.flags, e.word16, e.visible, e.x, e.y,
                     e.width, e.height, e.word52, e.word56, e.drawOrder, e.wrapType})
    PutVar(b, w);
  PutVar(b, static_cast<uint32_t>(e.contents.size()));
  for (const Content &c : e.contents) PutContent(b, c);
  PutAnimations(b, e.animations);
  PutProperties(b, e.properties);
}

void PutLayout(Bytes &b, const Layout &l) {
  PutAll(b, l.w);
  // The type in w[2] alone decides this; a gridA set on another type is dropped.
  if (l.w[2] == 3) {
    PutVar(b, l.gridA);
    PutVar(b, l.gridB);
  }
  PutVar(b, static_cast<uint32_t>(l.cells.size()));
  for (const Cell &c : l.cells) {
    PutAll(b, c.w);
    PutVar(b, c.hasSub);
    // Layouts nest to any depth this way. at(0) throws if hasSub is set without a nested layout.
    if (c.hasSub) PutLayout(b, c.sub.at(0));
  }
}

// Writes a record and, for a panel, its whole subtree depth first. `panel`, not the isWidget word,
// decides whether the panel part follows, so a test can make the two disagree.
void PutWidget(Bytes &b, const Widget &w) {
  for (uint32_t v : {w.resourceId, w.id, w.classId}) PutVar(b, v);
  PutString(b, w.tag);
  for (uint32_t v :
       {w.word268, w.visible, w.enable, w.x, w.y, w.width, w.height, w.isWidget, w.frameFlag,
        w.defaultFrameType, w.instanceKind, w.deferred, w.load, w.drawOrder})
    PutVar(b, v);
  PutVar(b, static_cast<uint32_t>(w.elements.size()));
  for (const Element &e : w.elements) PutElement(b, e);
  PutAnimations(b, w.animations);
  PutVar(b, static_cast<uint32_t>(w.texts.size()));
  for (const TextRec &t : w.texts) {
    PutAll(b, t.w);
    PutString(b, t.text);
  }
  PutProperties(b, w.properties);
  PutVar(b, static_cast<uint32_t>(w.objectIds.size()));
  for (const auto &p : w.objectIds) PutAll(b, p);
  PutVar(b, static_cast<uint32_t>(w.touches.size()));
  for (const auto &t : w.touches) PutAll(b, t);
  PutVar(b, static_cast<uint32_t>(w.compounds.size()));
  for (const Compound &c : w.compounds) {
    for (uint32_t v : {c.id, c.unused1, c.mode, c.unused3, c.duration}) PutVar(b, v);
    PutVar(b, static_cast<uint32_t>(c.steps.size()));
    for (const auto &s : c.steps) PutAll(b, s);
  }
  if (!w.panel) return;
  PutAll(b, w.panelWords);
  PutVar(b, w.hasLayout);
  if (w.hasLayout) PutLayout(b, w.layout);
  PutVar(b, static_cast<uint32_t>(w.children.size()));
  for (const Widget &c : w.children) {
    // A kind set by the test wins over the derived one. Only children have this word; a record
    // from WidgetBytes starts at resourceId.
    PutVar(b, c.kind >= 0 ? static_cast<uint32_t>(c.kind) : (c.panel ? 0u : 1u));
    PutWidget(b, c);
  }
}

// Array parameters have the copy index in front; for templates it is left out, whatever
// p.copyIndex holds.
void PutParam(Bytes &b, const Param &p, bool array) {
  if (array) PutVar(b, p.copyIndex);
  PutVar(b, p.offset);
  PutVar(b, p.value);
  PutVar(b, static_cast<uint32_t>(p.path.size()));
  for (uint32_t id : p.path) PutVar(b, id);
}

void PutPath(Bytes &b, const std::vector<uint32_t> &path) {
  PutVar(b, static_cast<uint32_t>(path.size()));
  for (uint32_t id : path) PutVar(b, id);
}

// Overwrites in place and does not grow b, so the four bytes must be there already.
void SetDWord(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

Widget MakeWidget(uint32_t id, const std::string &tag) {
  Widget w;
  w.id = id;
  w.tag = tag;
  return w;
}

Widget MakePanel(uint32_t id, const std::string &tag) {
  Widget w;
  w.id = id;
  w.tag = tag;
  w.panel = true;
  w.isWidget = 0;
  return w;
}

Bytes WidgetBytes(const Widget &w) {
  Bytes b;
  PutWidget(b, w);
  return b;
}

Bytes TemplateBytes(const Template &t) {
  Bytes b;
  PutVar(b, t.word);
  PutPath(b, t.source);
  PutVar(b, static_cast<uint32_t>(t.params.size()));
  for (const Param &p : t.params) PutParam(b, p, false);
  return b;
}

Bytes ArrayBytes(const Array &a) {
  Bytes b;
  PutVar(b, a.word);
  PutVar(b, a.copies);
  PutPath(b, a.source);
  PutVar(b, static_cast<uint32_t>(a.params.size()));
  for (const Param &p : a.params) PutParam(b, p, true);
  return b;
}

Bytes DisplayBytes(const std::vector<std::array<uint32_t, 14>> &surfaces) {
  Bytes b;
  PutVar(b, static_cast<uint32_t>(surfaces.size()));
  for (const auto &s : surfaces) PutAll(b, s);
  return b;
}

Bytes ResourceBytes(const std::array<std::string, 4> &names) {
  Bytes b;
  for (const std::string &n : names) PutString(b, n);
  return b;
}

// Lays the file out and then fills in the offsets, which count from the start of the file. With
// five sections the version takes 4 bytes, the section count 1 and the top table 40, so by default
// the first section table starts at 45. Positions are kept as indices because b can reallocate as
// it grows.
Bytes Build(const File &f) {
  Bytes b;
  PutDWord(b, f.version);
  PutVar(b, static_cast<uint32_t>(f.sections.size()));
  const size_t top = b.size();
  b.resize(b.size() + 8 * f.sections.size());

  // Where each section's table entries are, to fill in the record offsets later.
  std::vector<size_t> tableAt(f.sections.size(), 0);
  auto writeTables = [&]() {
    for (size_t k = 0; k < f.sections.size(); ++k) {
      const Section &s = f.sections[k];
      SetDWord(b, top + 8 * k, s.id);
      // A forced offset goes in as it is and the table is left out; tableAt stays 0, so the last
      // loop has to skip this section. Its records are still written unless their own offsets are
      // forced.
      if (s.offset >= 0) {
        SetDWord(b, top + 8 * k + 4, static_cast<uint32_t>(s.offset));
        continue;
      }
      SetDWord(b, top + 8 * k + 4, static_cast<uint32_t>(b.size()));
      PutVar(b, static_cast<uint32_t>(s.entries.size()));
      // Taken after the count, so entry i has its ID at tableAt[k] + 8 * i and its offset four
      // bytes on.
      tableAt[k] = b.size();
      for (const Entry &e : s.entries) {
        PutDWord(b, e.id);
        PutDWord(b, e.offset >= 0 ? static_cast<uint32_t>(e.offset) : 0);
      }
    }
  };
  // Where each record went, by {section, entry}.
  std::map<std::pair<size_t, size_t>, size_t> recordAt;
  auto writeRecords = [&]() {
    std::vector<std::pair<size_t, size_t>> order;
    for (size_t k = 0; k < f.sections.size(); ++k)
      for (size_t i = 0; i < f.sections[k].entries.size(); ++i) order.push_back({k, i});
    // Changes only where the records lie; the tables keep their entry order.
    if (f.reverse) std::reverse(order.begin(), order.end());
    for (auto [k, i] : order) {
      const Entry &e = f.sections[k].entries[i];
      if (e.offset >= 0) continue;
      // The gap goes in before the position is noted, so offsets point at the record and not at
      // the filler.
      b.insert(b.end(), f.gap, 0xEE);
      recordAt[{k, i}] = b.size();
      b.insert(b.end(), e.record.begin(), e.record.end());
    }
  };
  if (f.recordsFirst) {
    writeRecords();
    writeTables();
  } else {
    writeTables();
    writeRecords();
  }
  // Comes last for both layouts: with tables first, the record positions are not yet known when
  // the entries are written, so the entries hold 0 until now.
  for (size_t k = 0; k < f.sections.size(); ++k) {
    const Section &s = f.sections[k];
    if (s.offset >= 0) continue;
    for (size_t i = 0; i < s.entries.size(); ++i)
      if (s.entries[i].offset < 0)
        SetDWord(b, tableAt[k] + 8 * i + 4, static_cast<uint32_t>(recordAt[{k, i}]));
  }
  return b;
}

// Sections 2 and 3 have a single entry with ID 0; the others have one per record, in the order of
// the vectors. The records are serialised here, so later changes to lib do not reach the file.
File LibraryFile(const Library &lib) {
  File f;
  f.sections.resize(5);
  for (uint32_t k = 0; k < 5; ++k) f.sections[k].id = k + 1;
  for (const Widget &p : lib.panels) f.sections[0].entries.push_back({p.id, WidgetBytes(p)});
  f.sections[1].entries.push_back({0, ResourceBytes(lib.resources)});
  f.sections[2].entries.push_back({0, DisplayBytes(lib.surfaces)});
  for (const auto &[id, t] : lib.templates) f.sections[3].entries.push_back({id, TemplateBytes(t)});
  for (const auto &[id, a] : lib.arrays) f.sections[4].entries.push_back({id, ArrayBytes(a)});
  return f;
}

}  // namespace xul
}  // namespace qvtest
