// The direct line converters' state and their selection tables.
#ifndef QVUI_IMAGING_MDCONVERT_H
#define QVUI_IMAGING_MDCONVERT_H

#include <cstddef>
#include <cstdint>

#include "qvui/qvcolor.h"
#include "qvui/qvcolorconv.h"

typedef MVoid (*MdLineConverter)(const MByte *src, MByte *dst, MInt32 count,
                                 const MdConvertState *state);
typedef MVoid (*MdIcoLineConverter)(const MByte *src, const MByte *mask, MByte *dst, MInt32 count,
                                    const MdConvertState *state);

// Sixteen words; pointers are pointer-sized.
struct _tag_MdConvertState {
  MUInt32 key;        // source old ID << 16 | destination old ID
  MInt32 srcBits;     // bits per pixel of the source
  MInt32 dstBits;     // bits per pixel of the destination
  MByte *srcPalette;  // owned: 2^srcBits entries of blue, green, red, alpha
  MByte *dstPalette;  // owned: 2^dstBits entries
  MUInt32 reserved;   // nothing sets it; MdGetPalette returns it
  MdLineConverter convert;
  MdIcoLineConverter convertIco;
  MInt32 swap;         // exchange the first and third colour channels of the destination
  MInt32 transColor;   // 255: alpha bytes are opacities; else transparencies
  MInt32 transActive;  // take alpha from the source
  MInt32 pngTrans;     // the palette's alpha comes from a transparency chunk
  MInt32 alphaOut;     // the destination keeps alpha
  MUInt32 gifTransIndex;
  MInt32 gifTrans;
  MInt32 icoTrans;  // recorded only
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(MdConvertState) == 64, "converter state: sixteen words on 32-bit");
#endif

// One key of a selection table: the converter, its masked form (fill mode 1) and the swap flag.
struct MdConvertRow {
  MUInt32 key;
  MdLineConverter plain;
  MdLineConverter masked;  // null: no masked form
  MInt32 swap;
};
struct MdIcoConvertRow {
  MUInt32 key;
  MdIcoLineConverter convert;
  MInt32 swap;
};

extern const MdConvertRow g_mdConvertRows[];
extern const size_t g_mdConvertRowCount;
extern const MdIcoConvertRow g_mdIcoConvertRows[];
extern const size_t g_mdIcoConvertRowCount;

const MdConvertRow *MdFindConvertRow(MUInt32 key);
const MdIcoConvertRow *MdFindIcoConvertRow(MUInt32 key);

// True when the key's source is a 4- or 8-bit palette (the converters then need its palette).
inline bool MdNeedsPalette(MUInt32 key) {
  const MUInt32 src = (key >> 16) & 0x7FFF;
  return src == QVOLDCOLOR_INDEX4 || src == QVOLDCOLOR_INDEX8;
}

#endif
