// The viewport decoder in wrapper mode: image types without a region decoder go through a codec
// handle, and the lines of an animation frame (8-bit palette indices) can also be expanded onto
// a second bitmap through the frame's palette.
#include <cstring>

#include "imaging/midec_internal.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"

namespace {

// Forwards property and line calls from the viewport handle to the codec it holds, and refuses
// them with a bad-state code when there is none. Colour ids are translated between the new and old
// numbering on the way, except for two file types that keep their own. Setting a second bitmap
// switches expansion on, and reading the frame record stores a copy in the handle. Scanlines
// depends on both, so they should come before the first line of a frame.
bool KeepsOwnFormat(MUInt32 type) {
  return type == MIMG_FILETYPE_SWF || type == MIMG_FILETYPE_SVG;
}

// Low byte first, whatever the host's order: bytes 0x34, 0x12 give 0x1234.
MUInt32 U16(const MByte *p) {
  return MUInt32(p[0]) | (MUInt32(p[1]) << 8);
}
// Copied rather than cast because the record is a plain byte array with no promised alignment. The
// value is read in the host's byte order.
MUInt32 Word(const MByte *p) {
  MUInt32 v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

MRESULT MIDec_Wrapper_SetProp(MIDecHandle *h, MUInt32 id, MVoid *buf, MInt32 size) {
  if (h == nullptr || h->codec == nullptr) return MERR_BAD_STATE;
  if (id == MCODEC_PROP_OUTPUT_FORMAT) {
    MInt32 v = 0;
    if (!MdPropGet32(buf, size, &v)) return MERR_INVALID_PARAM;
    // Translated in a local copy, so the caller's buffer keeps the id it passed.
    if (!KeepsOwnFormat(h->fileType)) v = MInt32(MdUtilsNewColorID2Old(MUInt32(v)));
    return MCodec_SetProp(h->codec, MCODEC_PROP_OUTPUT_FORMAT, &v, 4);
  }
  if (id == MCODEC_PROP_SECOND_BITMAP) {
    if (buf == nullptr || size != MInt32(sizeof(MBITMAP))) return MERR_INVALID_PARAM;
    MBITMAP b;
    std::memcpy(&b, buf, sizeof(b));
    MUInt32 bpp = 0;
    // Expansion writes 16-, 24- or 32-bit pixels only.
    if (MdUtilsFormatColorID(b.colorId, nullptr, nullptr, &bpp, nullptr) != MERR_NONE ||
        (bpp != 16 && bpp != 24 && bpp != 32) || b.plane[0] == nullptr || b.width <= 0 ||
        b.height <= 0 || b.pitch[0] < b.width * MInt32(bpp / 8)) {
      return MERR_UNSUPPORTED;
    }
    // Only the descriptor is copied. The pixels stay the caller's and must remain allocated while
    // lines are being decoded.
    h->second = b;
    h->expand = 1;
    return MERR_NONE;
  }
  return MOld_SetProp(h->codec, id, buf, size);
}

MRESULT MIDec_Wrapper_GetProp(MIDecHandle *h, MUInt32 id, MVoid *buf, MInt32 size) {
  if (h == nullptr || h->codec == nullptr) return MERR_BAD_STATE;
  switch (id) {
    case MCODEC_PROP_OUTPUT_FORMAT:
    case MCODEC_PROP_NATIVE_FORMAT: {
      const MRESULT r = MCodec_GetProp(h->codec, id, buf, size);
      if (r == MERR_NONE && !KeepsOwnFormat(h->fileType)) {
        MInt32 v;
        std::memcpy(&v, buf, 4);
        v = MInt32(MdUtilsOldColorID2New(MUInt32(v)));
        std::memcpy(buf, &v, 4);
      }
      return r;
    }
    // The view in this mode is the whole output, starting at (0, 0). The rectangle is written even
    // when the size query fails, so callers must check the result.
    case MCODEC_PROP_ZOOM_REGION: {
      if (buf == nullptr || size != MInt32(sizeof(MRECT))) return MERR_INVALID_PARAM;
      MInt32 wh[2] = {0, 0};
      const MRESULT r = MOld_GetProp(h->codec, MCODEC_PROP_OUTPUT_SIZE, wh, 8);
      const MRECT v{0, 0, wh[0], wh[1]};
      std::memcpy(buf, &v, sizeof(v));
      return r;
    }
    // The codec's result is dropped, so success here does not show that the buffer was filled.
    case MCODEC_PROP_TRANSPARENT:
      MOld_GetProp(h->codec, id, buf, size);
      return MERR_NONE;
    case MCODEC_PROP_FRAME_INFO: {
      const MRESULT r = MOld_GetProp(h->codec, id, buf, size);
      // Kept for the expansion in Scanlines; a shorter read leaves the stored record alone.
      if (r == MERR_NONE && size >= MCODEC_FRAME_INFO_BYTES) {
        std::memcpy(h->frame, buf, MCODEC_FRAME_INFO_BYTES);
      }
      return r;
    }
    // Both ids fetch a fresh record and widen one 16-bit position from it, left for 0x4001 and top
    // for 0x4002. The handle's stored copy is not touched.
    case 0x4001:
    case 0x4002: {
      if (buf == nullptr || size != 4) return MERR_INVALID_PARAM;
      MByte rec[MCODEC_FRAME_INFO_BYTES] = {};
      const MRESULT r = MOld_GetProp(h->codec, MCODEC_PROP_FRAME_INFO, rec, sizeof(rec));
      if (r != MERR_NONE) return r;
      const MInt32 v = MInt32(U16(rec + (id == 0x4001 ? MCODEC_FRAME_LEFT : MCODEC_FRAME_TOP)));
      std::memcpy(buf, &v, 4);
      return MERR_NONE;
    }
    default:
      return MOld_GetProp(h->codec, id, buf, size);
  }
}

// The codec writes its lines to the caller's planes first; the expansion then reads the indices
// back from planes[0]. It paints the single row at the returned line number, so a caller wanting
// every row expanded asks for one line at a time.
MRESULT MIDec_Wrapper_Scanlines(MIDecHandle *h, MByte **planes, MInt32 *pitches, MInt32 *lineOffset,
                                MInt32 *lines) {
  if (h == nullptr || h->codec == nullptr) return MERR_BAD_STATE;
  MInt32 first = 0;
  // The expansion needs the line number even when the caller did not ask for it.
  MInt32 *firstLine = lineOffset != nullptr ? lineOffset : &first;
  MRESULT r = MOld_DecodeScanlines(h->codec, planes, pitches, firstLine, lines);
  if (r != MERR_NONE || !h->expand || lines == nullptr || *lines <= 0) return r;
  const MInt32 m = *firstLine;
  // A row outside the second bitmap is skipped without error, since the caller's own planes were
  // filled.
  if (m < 0 || m >= h->second.height) return MERR_NONE;
  // 256 entries of 4 bytes, so no 8-bit index can reach past the end.
  MByte pal[1024];
  // Without a palette there is nothing to expand the indices through.
  if (MOld_GetProp(h->codec, MCODEC_PROP_PALETTE, pal, sizeof(pal)) != MERR_NONE)
    return MERR_UNSUPPORTED;
  MCodec *c = h->codec;
  if (c->framePalette == nullptr && c->palette == nullptr) return MERR_UNSUPPORTED;
  const MInt32 frameW = MInt32(U16(h->frame + MCODEC_FRAME_WIDTH));
  // The narrower of frame and bitmap, so neither row is overrun. A frame width of zero falls back
  // to the codec's decoded width.
  MInt32 n = frameW < h->second.width ? frameW : h->second.width;
  if (frameW == 0) n = h->second.width < c->decW ? h->second.width : c->decW;
  const bool trans = Word(h->frame + MCODEC_FRAME_HAS_TRANS) != 0;
  const MInt32 ti = h->frame[MCODEC_FRAME_TRANS_INDEX];
  MUInt32 bpp = 0;
  MdUtilsFormatColorID(h->second.colorId, nullptr, nullptr, &bpp, nullptr);
  MByte *o = h->second.plane[0] + intptr_t(m) * h->second.pitch[0];
  const MByte *idx = planes[0];
  for (MInt32 x = 0; x < n; ++x) {
    const MInt32 i = idx[x];
    // Skipping keeps the pixel already in the second bitmap, so earlier content shows through.
    if (trans && i == ti) continue;
    const MByte *e = pal + 4 * i;
    if (bpp == 32) {
      std::memcpy(o + 4 * x, e, 4);
    } else if (bpp == 24) {
      std::memcpy(o + 3 * x, e, 3);
    } else {
      // Entries are blue first, packed as 5-6-5 with red on top. White gives 31, 63 and 31, which
      // makes 0xFFFF. The two bytes are stored low first.
      const MUInt32 w =
          ((MUInt32(e[1]) / 4) << 5) | ((MUInt32(e[2]) / 8) << 11) | (MUInt32(e[0]) / 8);
      o[2 * x] = MByte(w);
      o[2 * x + 1] = MByte(w >> 8);
    }
  }
  return MERR_NONE;
}
