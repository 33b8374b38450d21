// Fuzzes the UI library reader: the input is loaded as a file, and everything in it is locked the
// way the loader would: every panel, the copies of its records by path (walking the whole tree),
// every template and array, the resource names and the display. A bounded number of paths keeps
// one input fast.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "ui/resources/xul_reader.h"
#include "ui/resources/xul_reader_seams.h"

namespace {

constexpr int kMaxPaths = 256;
constexpr MDWord kMaxEntries = 64;

// Copies every record below a panel by its path, depth first.
void WalkPaths(XulReader *r, const XulPanelRecord *panel, std::vector<MDWord> &path, int &budget) {
  for (MDWord c = 0; c < panel->childCount && budget > 0; ++c) {
    const XulWidgetRecord *child = panel->children[c];
    path.push_back(child->id);
    XulWidgetRecord *copy = nullptr;
    MDWord count = 0, scene = 0;
    MPOINT position;
    --budget;
    QVUI_XulRLockWidget(r, (MDWord)path.size(), path.data(), &copy, &count, &position, &scene);
    for (MDWord i = 0; i < count; ++i) {
      XulWidgetRecord *rec = XulRecordAt(copy, i);
      if (rec->elementCount) rec->elements[0].x += 1;  // the copy is the caller's to change
    }
    QVUI_XulRUnlockWidget(r, &copy);
    if (const XulPanelRecord *sub = XulAsPanelConst(child)) WalkPaths(r, sub, path, budget);
    path.pop_back();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<MByte> bytes(data, data + size);
  MStream stream = MStreamOpenFromMemoryBlock(bytes.empty() ? nullptr : bytes.data(), (MInt32)size);
  if (!stream) return 0;
  XulReader *r = nullptr;
  const XulReaderParam param = {nullptr, 0};
  if (QVUI_XulRCreate(&param, &r) != 0) {
    MStreamClose(stream);
    return 0;
  }
  if (QVUI_XulRLoad(r, stream) == 0) {
    int budget = kMaxPaths;
    for (MDWord i = 0; i < XulReaderSectionSize(r, 0) && i < kMaxEntries; ++i) {
      const MDWord id = XulReaderSectionEntryId(r, 0, i);
      XulPanelRecord *panel = nullptr;
      if (QVUI_XulRLock(r, id, &panel) != 0) continue;
      std::vector<MDWord> path = {id};
      XulWidgetRecord *copy = nullptr;
      MDWord count = 0, scene = 0;
      MPOINT position;
      QVUI_XulRLockWidget(r, 1, path.data(), &copy, &count, &position, &scene);
      QVUI_XulRUnlockWidget(r, &copy);
      WalkPaths(r, panel, path, budget);
    }
    for (MDWord i = 0; i < XulReaderSectionSize(r, 3) && i < kMaxEntries; ++i) {
      XulWidgetRecord *copy = nullptr;
      QVUI_XulRLockTemplateWidget(r, XulReaderSectionEntryId(r, 3, i), &copy);
      QVUI_XulRUnLockTemplateWidget(r, &copy);
    }
    for (MDWord i = 0; i < XulReaderSectionSize(r, 4) && i < kMaxEntries; ++i) {
      XulWidgetRecord *copies = nullptr;
      MDWord count = 0;
      QVUI_XulRLockArrayWidgets(r, XulReaderSectionEntryId(r, 4, i), &copies, &count);
      for (MDWord k = 0; k < count; ++k) XulRecordAt(copies, k)->visible ^= 1;
      QVUI_XulRUnLockArrayWidgets(r, &copies);
    }
    MChar names[XUL_RESOURCE_BYTES];
    QVUI_XulRGetResource(r, 0, names);
    XulDisplayRecord *display = nullptr;
    QVUI_XulRLockDisplay(r, &display);
    if (display)
      for (MDWord i = 0; i < display->surfaceCount; ++i) display->surfaces[i].word[13] ^= 1;
    QVUI_XulRUnlockDisplay(r, &display);
  }
  QVUI_XulRUnload(r);
  QVUI_XulRDestroy(r);
  MStreamClose(stream);
  return 0;
}
