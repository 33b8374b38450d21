// Patches of record images (see xul_records.h).
//
// Each image kind is described by a table of regions in image order: runs of 32-bit words, runs of
// string bytes, and locked bytes (counts, reference slots, string terminators, the is-widget
// flag). A region maps its image offsets to the record's memory, which for a panel's panel part
// lies after the widget part's pointers. Words are patched by value (byte k of a word is bits 8k to
// 8k + 7, as in the little-endian image), so the result does not depend on the target's byte order.
#include "ui/resources/xul_records.h"

#include <string.h>

#include "qvui/qverror.h"

namespace {

enum RegionKind : MByte { kWords, kBytes, kLocked };

struct Region {
  MDWord begin;  // image offsets [begin, end)
  MDWord end;
  MDWord memory;  // byte offset in the record of image offset `begin`
  RegionKind kind;
};

constexpr MDWord kPanelPart = offsetof(XulPanelRecord, word388);
constexpr MDWord kPanelLayout = offsetof(XulPanelRecord, layout);
constexpr MDWord kPanelChildren = offsetof(XulPanelRecord, childCount);

constexpr Region kWidgetRegions[] = {
    {0, 12, 0, kWords},        // resource ID, ID, class ID
    {12, 267, 12, kBytes},     // tag
    {267, 268, 267, kLocked},  // the tag's terminator
    {268, 296, 268, kWords},   // word 268 to height
    {296, 300, 296, kLocked},  // is-widget flag
    {300, 324, 300, kWords},   // frame flag to draw order
    {324, 388, 324, kLocked},  // counts and reference slots
};

constexpr Region kPanelRegions[] = {
    {0, 12, 0, kWords},
    {12, 267, 12, kBytes},
    {267, 268, 267, kLocked},
    {268, 296, 268, kWords},
    {296, 300, 296, kLocked},
    {300, 324, 300, kWords},
    {324, 388, 324, kLocked},
    {388, 408, kPanelPart, kWords},          // four panel words, has-layout flag
    {408, 464, kPanelLayout, kWords},        // layout words 0 to 13
    {464, 472, kPanelLayout + 56, kLocked},  // layout cell count and reference
    {472, 480, kPanelChildren, kLocked},     // child count and reference
};

constexpr Region kElementRegions[] = {
    {0, 44, 0, kWords},     // object index to height
    {44, 52, 44, kLocked},  // content count and reference
    {52, 64, 52, kWords},   // word 52, word 56, draw order
    {64, 80, 64, kLocked},  // property and animation counts and references
};

constexpr Region kEntryRegions[] = {
    {0, 20, 0, kWords},     // texture ID to height
    {20, 28, 20, kLocked},  // item count and reference
};

constexpr Region kItemRegions[] = {
    {0, 36, 0, kWords},     // type, item ID, seven parameter words
    {36, 67, 36, kBytes},   // face name
    {67, 68, 67, kLocked},  // the face name's terminator
};

struct RegionTable {
  const Region *regions;
  size_t count;
};

template <size_t N>
constexpr RegionTable Table(const Region (&r)[N]) {
  return {r, N};
}

// Every table covers its image without gaps.
template <size_t N>
constexpr bool Covers(const Region (&r)[N], MDWord bytes) {
  MDWord at = 0;
  for (size_t i = 0; i < N; ++i) {
    if (r[i].begin != at || r[i].end <= r[i].begin) return false;
    if (r[i].kind == kWords && ((r[i].begin | r[i].end) & 3u)) return false;
    at = r[i].end;
  }
  return at == bytes;
}
static_assert(Covers(kWidgetRegions, XUL_WIDGET_IMAGE_BYTES), "widget regions");
static_assert(Covers(kPanelRegions, XUL_PANEL_IMAGE_BYTES), "panel regions");
static_assert(Covers(kElementRegions, XUL_ELEMENT_IMAGE_BYTES), "element regions");
static_assert(Covers(kEntryRegions, XUL_CONTENT_ENTRY_IMAGE_BYTES), "entry regions");
static_assert(Covers(kItemRegions, XUL_CONTENT_ITEM_IMAGE_BYTES), "item regions");

RegionTable TableOf(XulImageKind kind) {
  switch (kind) {
    case XUL_IMAGE_WIDGET:
      return Table(kWidgetRegions);
    case XUL_IMAGE_PANEL:
      return Table(kPanelRegions);
    case XUL_IMAGE_ELEMENT:
      return Table(kElementRegions);
    case XUL_IMAGE_CONTENT_ENTRY:
      return Table(kEntryRegions);
    case XUL_IMAGE_CONTENT_ITEM:
      return Table(kItemRegions);
  }
  return {nullptr, 0};
}

}  // namespace

MRESULT XulPatchImage(XulImageKind kind, MVoid *record, MDWord offset, MDWord value) {
  if (!record) return MERR_INVALID_PARAM;
  const RegionTable t = TableOf(kind);
  for (size_t i = 0; i < t.count; ++i) {
    const Region &r = t.regions[i];
    if (offset < r.begin || offset >= r.end) continue;
    MByte *at = (MByte *)record + r.memory + (offset - r.begin);
    const MByte byte = (MByte)(value & 0xFFu);
    if (r.kind == kBytes) {
      *at = byte;
      return MERR_NONE;
    }
    if (r.kind != kWords) return MERR_INVALID_PARAM;
    const MDWord shift = 8u * ((offset - r.begin) & 3u);
    MByte *wordAt = at - ((offset - r.begin) & 3u);
    MDWord word;
    memcpy(&word, wordAt, sizeof(word));
    word = (word & ~(0xFFu << shift)) | ((MDWord)byte << shift);
    memcpy(wordAt, &word, sizeof(word));
    return MERR_NONE;
  }
  return MERR_INVALID_PARAM;
}
