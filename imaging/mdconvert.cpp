// The direct converter's state: the key's converter and swap flag, the palettes (the source one
// prepared with the transparency settings made before it), and the settings the converters
// read. The converters themselves are in mdconvert_lines.cpp.
#include <cstring>

#include "imaging/mdconvert.h"
#include "qvui/qvbitmap.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

// Only these depths have a palette copied by MdSetPallette; for other depths a palette argument is
// ignored and the call still succeeds.
bool IsPaletteDepth(MInt32 bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

// Fills the state's selection for the key: 3 when the key has no converter.
MRESULT SelectConverter(MdConvertState *st) {
  // The lookup compares the whole key, and the row's swap flag has to travel with its converter
  // because one converter serves several keys.
  const MdConvertRow *row = MdFindConvertRow(st->key);
  if (row == nullptr) return MERR_UNSUPPORTED;
  st->convert = row->plain;
  st->swap = row->swap;
  return MERR_NONE;
}

void InitState(MdConvertState *st, MUInt32 key) {
  // Zeroing leaves both palettes null and the alpha settings off. With transColor 0 the converters
  // read alpha bytes as transparencies until MdSetTransColor passes 255.
  std::memset(st, 0, sizeof(*st));
  st->key = key;
  st->srcBits = MdUtilsGetColorDepth((key >> 16) & 0x7FFF);
  st->dstBits = MdUtilsGetColorDepth(key & 0xFFFF);
}

// A new palette of 2^bits entries, or null when memory runs out.
MByte *NewPalette(MInt32 bits) {
  // Four bytes per entry, so 8 bits gives 4 << 8 = 1024 bytes.
  return static_cast<MByte *>(MMemAlloc(nullptr, MDWord(4) << bits));
}

// Copies a source palette, applying the transparency settings to each entry.
void PrepareSourcePalette(const MdConvertState *st, const MByte *in, MByte *out, MInt32 n) {
  for (MInt32 i = 0; i < n; ++i) {
    const MByte *e = in + 4 * i;
    MByte *o = out + 4 * i;
    // The PNG setting wins when both flags are set; the GIF index is then not looked at.
    if (st->pngTrans) {
      if (st->alphaOut) {
        std::memcpy(o, e, 4);
      } else {
        // The entry composited over white by its alpha.
        const MInt32 a = e[3];
        // For a channel of 100 and alpha 128: -155 * 128 = -19840, shifted to -78, less 1 is -79,
        // and the mask gives 177. Alpha 0 gives -1, masked to 255, which is white.
        for (int k = 0; k < 3; ++k) o[k] = MByte(((((MInt32(e[k]) - 255) * a) >> 8) - 1) & 0xFF);
        o[3] = 255;
      }
    } else if (st->gifTrans) {
      // An index past the last entry matches nothing, so the whole palette stays opaque.
      const bool transparent = MUInt32(i) == st->gifTransIndex;
      if (st->alphaOut) {
        std::memcpy(o, e, 3);
        o[3] = transparent ? 0 : 255;
      } else if (transparent) {
        // Without alpha output the transparent entry becomes opaque white.
        std::memset(o, 255, 4);
      } else {
        std::memcpy(o, e, 3);
        o[3] = 255;
      }
    } else {
      std::memcpy(o, e, 4);
    }
  }
}

}  // namespace

MRESULT MdInitConvert(MUInt32 key, MdConvertState **state) {
  if (state == nullptr) return MERR_INVALID_PARAM;
  *state = nullptr;
  MdConvertState *st = static_cast<MdConvertState *>(MMemAlloc(nullptr, sizeof(MdConvertState)));
  if (st == nullptr) return MERR_NO_MEMORY;
  InitState(st, key);
  const MRESULT r = SelectConverter(st);
  if (r != MERR_NONE) {
    MMemFree(nullptr, st);
    return r;
  }
  *state = st;
  return MERR_NONE;
}

MVoid MdUninitConvert(MdConvertState *state) {
  if (state == nullptr) return;
  MMemFree(nullptr, state->srcPalette);
  MMemFree(nullptr, state->dstPalette);
  MMemFree(nullptr, state);
}

MRESULT MdConvertLine(const MByte *src, MByte *dst, MInt32 count, MdConvertState *state) {
  if (src == nullptr || dst == nullptr || state == nullptr || state->convert == nullptr) {
    return MERR_INVALID_PARAM;
  }
  // 1- and 2-bit sources pass without a palette because their reader falls back to built-in
  // entries.
  if (MdNeedsPalette(state->key) && state->srcPalette == nullptr) return MERR_BAD_STATE;
  if (count > 0) state->convert(src, dst, count, state);
  return MERR_NONE;
}

MRESULT MdConvertLine_ICO(const MByte *src, const MByte *mask, MByte *dst, MInt32 count,
                          MdConvertState *state) {
  if (src == nullptr || mask == nullptr || dst == nullptr || state == nullptr) {
    return MERR_INVALID_PARAM;
  }
  // Only MdSetbICOTransColor sets this converter, so it must be called first, with a key that has
  // an ICO row.
  if (state->convertIco == nullptr) return MERR_BAD_STATE;
  if (MdNeedsPalette(state->key) && state->srcPalette == nullptr) return MERR_BAD_STATE;
  if (count > 0) state->convertIco(src, mask, dst, count, state);
  return MERR_NONE;
}

MRESULT MdSetPallette(MdConvertState *state, const MByte *srcPalette, const MByte *dstPalette) {
  if (state == nullptr) return MERR_INVALID_PARAM;
  if (srcPalette != nullptr && IsPaletteDepth(state->srcBits)) {
    // The old copy goes first, so a failed allocation leaves the pointer null and 4- or 8-bit
    // lines then return MERR_BAD_STATE.
    MMemFree(nullptr, state->srcPalette);
    state->srcPalette = NewPalette(state->srcBits);
    if (state->srcPalette == nullptr) return MERR_NO_MEMORY;
    // The transparency settings are baked in here; changing them later has no effect on the
    // entries until the palette is set again.
    PrepareSourcePalette(state, srcPalette, state->srcPalette, 1 << state->srcBits);
  }
  if (dstPalette != nullptr && IsPaletteDepth(state->dstBits)) {
    MMemFree(nullptr, state->dstPalette);
    state->dstPalette = NewPalette(state->dstBits);
    if (state->dstPalette == nullptr) return MERR_NO_MEMORY;
    std::memcpy(state->dstPalette, dstPalette, size_t(4) << state->dstBits);
  }
  return MERR_NONE;
}

MRESULT MdSetFillMode(MdConvertState *state, MInt32 mode) {
  if (state == nullptr || mode != 1 || state->key == 0) return MERR_INVALID_PARAM;
  const MdConvertRow *row = MdFindConvertRow(state->key);
  if (row == nullptr || row->masked == nullptr) return MERR_UNSUPPORTED;
  // The masked form leaves some destination pixels unwritten, so the line must already hold its
  // background. The swap flag stays, as both forms of a row share it.
  state->convert = row->masked;
  return MERR_NONE;
}

MVoid MdSetTransColor(MdConvertState *state, MByte transColor) {
  if (state != nullptr) state->transColor = transColor;
}

MVoid MdSetbTransColorGif(MdConvertState *state, MBool flag) {
  if (state == nullptr) return;
  state->gifTrans = flag;
  // Both the GIF and PNG setters raise this flag and neither lowers it, so passing 0 leaves source
  // alpha active.
  if (flag != 0) state->transActive = flag;
}

MVoid MdSetdwTransColorGif(MdConvertState *state, MUInt32 index) {
  if (state != nullptr) state->gifTransIndex = index;
}

MVoid MdSetbTransColorPng(MdConvertState *state, MBool flag) {
  if (state == nullptr) return;
  state->pngTrans = flag;
  if (flag != 0) state->transActive = flag;
}

MVoid MdSetbSupportTransparency(MdConvertState *state, MBool flag) {
  if (state != nullptr) state->alphaOut = flag;
}

MVoid MdSetbICOTransColor(MdConvertState *state, MBool flag) {
  if (state == nullptr) return;
  state->icoTrans = flag;
  // The lookup happens whatever the flag's value. Keys found in both tables have the same swap
  // there, so plain lines keep their channel order.
  const MdIcoConvertRow *row = MdFindIcoConvertRow(state->key);
  if (row != nullptr) {
    state->convertIco = row->convert;
    state->swap = row->swap;
  }
}

MRESULT MdGetPalette(MdConvertState *state, MByte **palette, MUInt32 *reserved) {
  // The state keeps ownership of the returned palette, which is null until a destination palette
  // is set and is freed when it is replaced or the state ends.
  if (state == nullptr || palette == nullptr || reserved == nullptr) return MERR_INVALID_PARAM;
  *palette = state->dstPalette;
  *reserved = state->reserved;
  return MERR_NONE;
}

MRESULT MdConvertRGB(const MByte *src, MByte *dst, MUInt32 srcColorId, MUInt32 dstColorId,
                     MInt32 count) {
  if (src == nullptr || dst == nullptr) return MERR_INVALID_PARAM;
  // A state on the stack is enough: no palette is ever attached, so nothing needs freeing.
  MdConvertState st;
  InitState(&st, MDCONVERT_KEY(srcColorId, dstColorId));
  // Without a palette a 4- or 8-bit index has nothing to look up.
  if (SelectConverter(&st) != MERR_NONE || MdNeedsPalette(st.key)) return MERR_UNSUPPORTED;
  if (count > 0) st.convert(src, dst, count, &st);
  return MERR_NONE;
}
