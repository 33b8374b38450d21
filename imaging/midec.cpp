// The viewport decoder in native mode: a JPEG or in-memory bitmap component decodes the source
// rectangle of the view (at the largest JPEG reduction the target allows) into one of two
// decode slots, and the post-processor scales, turns and mirrors it into the caller's planes.
// When the view pans along one axis, the part seen before is copied from the previous slot and
// only the newly exposed strip is decoded. Every other image type runs in wrapper mode
// (midec_wrapper.cpp).
#include <cstdint>
#include <cstring>

#include "imaging/codec_internal.h"
#include "imaging/midec_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"

namespace {

// Rounds up for a non-negative a and a positive b, so partly covered units count as whole ones:
// 1001 pixels at a reduction of 8 give (1001 + 7) / 8 = 126.
MInt32 CeilDiv(int64_t a, int64_t b) {
  return MInt32((a + b - 1) / b);
}

// These are the codes that Orientation returns for rotations of 90 and 270. For them width and
// height change places between source and target.
bool IsQuarterTurn(MInt32 code) {
  return code == 3 || code == 5 || code == 6 || code == 7;
}

// Folds rotation and mirror into one of eight codes, since different pairs can give the same
// picture: 270 with mirror 1 and 90 with mirror 2 both yield 7. A mirror outside 0 to 2 counts as
// none.
MInt32 Orientation(MInt32 rotation, MInt32 mirror) {
  static const MInt32 kCodes[4][3] = {{0, 1, 2}, {3, 6, 7}, {4, 2, 1}, {5, 7, 6}};
  return kCodes[(rotation / 90) & 3][mirror < 0 || mirror > 2 ? 0 : mirror];
}

// The post-processor takes bits instead of orientation codes: 1 is set for the quarter turns,
// while 2 and 4 are the flips that mirror 1 and mirror 2 toggle. XOR is needed because a mirror
// can cancel a flip of the rotation: 180 with mirror 1 is 6 ^ 2 = 4, the same as mirror 2 alone,
// in agreement with Orientation.
MInt32 PPFlags(MInt32 rotation, MInt32 mirror) {
  MInt32 f = rotation == 90 ? 3 : rotation == 180 ? 6 : rotation == 270 ? 5 : 0;
  if (mirror == 1) f ^= 2;
  if (mirror == 2) f ^= 4;
  return f;
}

// Fills f after the lookup has succeeded, so a caller's format keeps its value when the id is
// unknown.
MRESULT Describe(MUInt32 id, MIDecFormat *f) {
  MUInt32 h = 1, v = 1, bpp = 0, planes = 0, il = 1;
  const MRESULT r = MdUtilsFormatColorIDEx(id, &h, &v, &bpp, &planes, &il);
  if (r != MERR_NONE) return r;
  *f = MIDecFormat{id, MInt32(h), MInt32(v), MInt32(bpp), MInt32(planes), MInt32(il)};
  return MERR_NONE;
}

// Turns a rectangle in decoded pixels into full-size image pixels and clips it to the image.
// Clipping matters at the right and bottom edges, where the decoded size was rounded up: a width
// of 1001 at reduction 8 decodes to 126 columns, and 126 * 8 = 1008 must come back to 1001. The
// products are 64-bit so that they cannot overflow before the clip.
MRESULT SetRegion(MDecoder *d, const MRECT &r, MInt32 sx, MInt32 sy, MInt32 W, MInt32 H) {
  if (d == nullptr) return MERR_INVALID_PARAM;
  const int64_t l = int64_t(r.left) * sx, t = int64_t(r.top) * sy;
  const int64_t rr = int64_t(r.right) * sx, b = int64_t(r.bottom) * sy;
  MRECT c{MInt32(l > 0 ? l : 0), MInt32(t > 0 ? t : 0), MInt32(rr < W ? rr : W),
          MInt32(b < H ? b : H)};
  return MdCompSet(d, MCODEC_PROP_REGION, &c, sizeof(c));
}

// A decode slot of the rectangle: planes of the native format, reallocated when too small.
MRESULT LockDecBuffer(MIDecHandle *h, const MRECT &r, MIDecSlot *slot) {
  // A component that cannot report a block size, or reports one below 1, is treated as having 1x1
  // blocks, which also keeps the divisions below valid.
  MInt32 mcu[2] = {1, 1};
  if (MdCompGet(h->comp, MCODEC_PROP_MCU_SIZE, mcu, 8) != MERR_NONE) mcu[0] = mcu[1] = 1;
  if (mcu[0] < 1) mcu[0] = 1;
  if (mcu[1] < 1) mcu[1] = 1;
  const MIDecFormat &f = h->native;
  // The slot is sized in whole blocks, so a rectangle 100 wide with 16-pixel blocks gets room for
  // 112.
  const int64_t w = int64_t(CeilDiv(r.right - r.left, mcu[0])) * mcu[0];
  const int64_t ht = int64_t(CeilDiv(r.bottom - r.top, mcu[1])) * mcu[1];
  int64_t p0, p1 = 0, chromaRows = 0;
  // Planar rows are padded to 16 bytes. Separate chroma planes divide that pitch by the horizontal
  // subsampling; interleaved chroma keeps the full pitch because two samples share each position.
  if (f.planes == 3) {
    p0 = (w + 15) & ~int64_t(15);
    p1 = f.interleave == 2 ? p0 : p0 / f.hSub;
    chromaRows = (ht + f.vSub - 1) / f.vSub;
  } else {
    // Packed rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 =
    // 16 bytes.
    p0 = (int64_t(f.bpp) * w + 31) / 32 * 4;
  }
  const int64_t chromaPlanes = f.planes == 3 ? (f.interleave == 2 ? 1 : 2) : 0;
  const int64_t need = ht * p0 + chromaPlanes * chromaRows * p1;
  // Slot sizes and the allocator call use 32-bit values, so a larger need is refused before it is
  // narrowed.
  if (need <= 0 || need > INT32_MAX) return MERR_NO_MEMORY;
  // The block grows but does not shrink. Its old contents are lost here, which is harmless because
  // the slot is about to be refilled. After a failed allocation size is 0 and block is null, so
  // the slot cannot be taken for a filled one.
  if (slot->size < need) {
    MMgrFree(h->mgr, slot->block);
    slot->block = static_cast<MByte *>(MMgrAlloc(h->mgr, MInt32(need)));
    slot->size = slot->block != nullptr ? MInt32(need) : 0;
    if (slot->block == nullptr) return MERR_NO_MEMORY;
  }
  slot->rect = r;
  slot->pitch[0] = MInt32(p0);
  slot->pitch[1] = slot->pitch[2] = MInt32(p1);
  slot->plane[0] = slot->block;
  // Interleaved chroma has plane 2 on the even bytes and plane 1 on the odd ones. Code that moves
  // both at once must therefore start from plane 2, the lower address.
  if (f.planes == 3 && f.interleave == 2) {
    slot->plane[2] = slot->block + ht * p0;
    slot->plane[1] = slot->plane[2] + 1;
  } else {
    slot->plane[1] = slot->block + ht * p0;
    slot->plane[2] = slot->plane[1] + chromaRows * p1;
  }
  // DecodePart divides this by the luma pitch to learn how many rows the slot can hold.
  slot->planeSize0 = MInt32(ht * p0);
  return MERR_NONE;
}

// Copies the rectangle `part` (decoded coordinates) from one slot to another.
void CopyBetween(const MIDecFormat &f, const MIDecSlot &from, MIDecSlot &to, const MRECT &part) {
  // Both slots must contain all of part, since nothing is clipped here. Each side subtracts its
  // own rectangle's origin, because the same pixel sits at different offsets in the two slots.
  const MInt32 bytes = f.planes == 3 ? 1 : f.bpp / 8;
  for (MInt32 y = part.top; y < part.bottom; ++y) {
    std::memcpy(to.plane[0] + intptr_t(y - to.rect.top) * to.pitch[0] +
                    intptr_t(part.left - to.rect.left) * bytes,
                from.plane[0] + intptr_t(y - from.rect.top) * from.pitch[0] +
                    intptr_t(part.left - from.rect.left) * bytes,
                size_t(part.right - part.left) * bytes);
  }
  if (f.planes != 3) return;
  const int count = f.interleave == 2 ? 1 : 2;
  for (int n = 0; n < count; ++n) {
    // With interleaved chroma a single pass from plane 2 carries both components; otherwise planes
    // 1 and 2 are copied in turn.
    const int k = f.interleave == 2 ? 2 : n + 1;
    const MInt32 il = f.interleave;
    // Chroma bounds round outwards so that samples shared with pixels just outside are kept too:
    // columns 3 to 9 with a subsampling of 2 become samples 1 to 5, the end being exclusive.
    const MInt32 c0 = part.left / f.hSub, c1 = CeilDiv(part.right, f.hSub);
    for (MInt32 cy = part.top / f.vSub; cy < CeilDiv(part.bottom, f.vSub); ++cy) {
      std::memcpy(to.plane[k] + intptr_t(cy - to.rect.top / f.vSub) * to.pitch[k] +
                      intptr_t(c0 - to.rect.left / f.hSub) * il,
                  from.plane[k] + intptr_t(cy - from.rect.top / f.vSub) * from.pitch[k] +
                      intptr_t(c0 - from.rect.left / f.hSub) * il,
                  size_t(c1 - c0) * il);
    }
  }
}

// The planes of a slot addressing decoded pixel (x, y).
void SlotAt(const MIDecFormat &f, const MIDecSlot &s, MInt32 x, MInt32 y, MByte **planes) {
  const MInt32 bytes = f.planes == 3 ? 1 : f.bpp / 8;
  // The point need not lie inside the slot. Asked for (0, 0), this gives a base pointer that may
  // lie before the block and becomes usable once the offset of a stored pixel is added.
  planes[0] =
      s.plane[0] + intptr_t(y - s.rect.top) * s.pitch[0] + intptr_t(x - s.rect.left) * bytes;
  planes[1] = planes[2] = nullptr;
  if (f.planes == 3) {
    for (int k = 1; k < 3; ++k) {
      // Position and origin are divided separately, as in CopyBetween. Dividing their difference
      // would pick another sample when the origin is odd: x = 4 and left = 3 with a subsampling of
      // 2 give 2 - 1 = 1, not 0.
      planes[k] = s.plane[k] + intptr_t(y / f.vSub - s.rect.top / f.vSub) * s.pitch[k] +
                  intptr_t(x / f.hSub - s.rect.left / f.hSub) * f.interleave;
    }
  }
}

// The component decodes `part` (decoded coordinates, block-aligned) into the slot.
MRESULT DecodePart(MIDecHandle *h, MIDecSlot &slot, const MRECT &part, MInt32 u) {
  // The region is read back after it is set because the component may widen it to its own blocks;
  // what it reports, not part, decides where the output goes.
  MRESULT r = SetRegion(h->comp, part, u, u, h->width, h->height);
  MRECT aligned{};
  if (r == MERR_NONE) r = MdCompGet(h->comp, MCODEC_PROP_REGION, &aligned, sizeof(aligned));
  if (r != MERR_NONE) return r;
  // The widened region must still fit the slot, counting the padding of its rows and blocks.
  // Without this test the component would write outside the allocation.
  if (aligned.left < slot.rect.left || aligned.top < slot.rect.top ||
      aligned.right >
          slot.rect.left + slot.pitch[0] / (h->native.planes == 3 ? 1 : h->native.bpp / 8) ||
      aligned.bottom - slot.rect.top > slot.planeSize0 / slot.pitch[0]) {
    return MERR_NO_MEMORY;
  }
  MByte *planes[3];
  SlotAt(h->native, slot, aligned.left, aligned.top, planes);
  MInt32 first = 0, lines = 1;
  return h->comp->vt->DecScanlines(h->comp, planes, slot.pitch, &first, &lines);
}

}  // namespace

// Builds the handle from one of three sources: a generic codec for other file types (wrapper
// mode), a component lent by the caller, or the first registered component that opens. In native
// mode it then reads format, size and block support from the component. On failure all that was
// built is destroyed and *out is left untouched.
MRESULT s_MIDec_Create(MHandle hQvcm, MStream stream, MVoid *name, MUInt32 fileType,
                       MUInt32 initArg, const MUInt32 *excluded, MInt32 excludedCount,
                       MDecoder *component, MIDecHandle **out) {
  if (hQvcm == nullptr || (stream == nullptr && component == nullptr) || out == nullptr) {
    return MERR_INVALID_PARAM;
  }
  // Registered ahead of the search below, so that the bitmap decoder can be among the candidates.
  QVCM_RegisterEx(hQvcm, MCODEC_CLASS_MBITMAP_DECODER, MCODEC_MAINTYPE_DECODER,
                  MCODEC_SUBTYPE_MBITMAP, MCODEC_DECODER_PRIORITY, MDecoder_MBitmapCreate);
  MMgr *mgr = nullptr;
  if (MMgrInit(MdCodecMemContext(hQvcm), &mgr) != MERR_NONE) return MERR_NO_MEMORY;
  if (MdGetGlobalWord(hQvcm, MCODEC_GLOBAL_IRAM) != 0) MMgrSetIramMgr(mgr);
  MIDecHandle *h = static_cast<MIDecHandle *>(MMgrAlloc(mgr, sizeof(MIDecHandle)));
  if (h == nullptr) {
    MMgrUninit(mgr);
    return MERR_NO_MEMORY;
  }
  // Zeroing lets MIDec_Destroy run on a half-built handle: null pointers and a clear ownsComp tell
  // it what there is to release.
  std::memset(static_cast<void *>(h), 0, sizeof(MIDecHandle));
  h->hQvcm = hQvcm;
  h->mgr = mgr;
  h->valid = 1;
  h->resize = 2;
  h->transIndex = 255;
  h->matrix = QVCOLOR_MATRIX_YCBCR601;
  // prevSlot is 0 from the memset, so the two indices start out different, and the swap in
  // MIDec_Scanlines keeps them so.
  h->nextSlot = 1;
  MUInt32 type = fileType;
  // The stream is probed when the caller names no type and lends no component. If the type is
  // still 0 afterwards, the search below uses the decoder class alone as its key.
  if (type == 0 && stream != nullptr && component == nullptr) {
    MdUtilsGetImgInfo(stream, &type, nullptr, nullptr);
  }
  h->fileType = type;
  MRESULT r = MERR_NONE;
  if (type != 0 && type != MIMG_FILETYPE_JPEG && type != MIMG_FILETYPE_MBITMAP) {
    h->wrapper = 1;
    r = MCodec_CreateDecoderEx(hQvcm, stream, type, initArg, excluded, excludedCount, &h->codec);
  } else if (component != nullptr) {
    // This tests the caller's own fileType, so 0 is refused: a lent component must come with an
    // explicit type.
    if (fileType != MIMG_FILETYPE_JPEG && fileType != MIMG_FILETYPE_MBITMAP) {
      r = MERR_UNSUPPORTED;
    } else {
      h->comp = component;
    }
  } else {
    MUInt32 key = MCODEC_MAINTYPE_DECODER;
    if (type != 0) key |= GetCodecSubType(type);
    MUInt32 ids[MCODEC_MAX_CANDIDATES] = {};
    r = MdUtilsFindCodecComponents(hQvcm, key, ids, MCODEC_MAX_CANDIDATES);
    if (r == MERR_NONE && ids[0] == 0) r = MERR_UNSUPPORTED;
    // This is the result when every candidate is on the excluded list; otherwise the last attempt
    // to open one replaces it.
    MRESULT last = MERR_INVALID_PARAM;
    for (MInt32 k = 0;
         r == MERR_NONE && k < MCODEC_MAX_CANDIDATES && ids[k] != 0 && h->comp == nullptr; ++k) {
      if (excludedCount > 0 && excluded != nullptr) {
        bool skip = false;
        for (MInt32 e = 0; e < excludedCount; ++e) skip = skip || excluded[e] == ids[k];
        if (skip) continue;
      }
      bool notCreated = false;
      last =
          MdOpenComponent(hQvcm, ids[k], stream, type, initArg, name, true, &notCreated, &h->comp);
      // When MdOpenComponent sets notCreated the search ends, and its error is returned without
      // trying the remaining candidates.
      if (notCreated) break;
    }
    if (r == MERR_NONE && h->comp == nullptr) r = last;
    // A component found here belongs to the handle. A lent one leaves the flag at 0, so
    // MIDec_Destroy does not destroy it.
    h->ownsComp = h->comp != nullptr ? 1 : 0;
  }
  if (r == MERR_NONE && !h->wrapper) {
    h->comp->vt->GetTypeID(h->comp, &h->classId);
    MInt32 native = 0;
    r = MdCompGet(h->comp, MCODEC_PROP_NATIVE_FORMAT, &native, 4);
    if (r == MERR_NONE) {
      // The multi decoder reports ids in the new numbering; the other classes use the old one and
      // must be converted before Describe.
      const MUInt32 id = h->classId == MCODEC_CLASS_MULTI_DECODER
                             ? MUInt32(native)
                             : MdUtilsOldColorID2New(MUInt32(native));
      r = Describe(id, &h->native);
      // Output starts equal to the native format, so no colour conversion takes place until the
      // caller sets another one.
      h->out = h->native;
    }
    MInt32 size[2] = {0, 0};
    if (r == MERR_NONE) r = MdCompGet(h->comp, MCODEC_PROP_SIZE, size, 8);
    if (r == MERR_NONE && (size[0] <= 0 || size[1] <= 0)) r = MERR_UNSUPPORTED;
    if (r == MERR_NONE) {
      h->width = size[0];
      h->height = size[1];
      MInt32 org = 0;
      // Organisation 4 marks a component that can decode part of an image. Zoom regions and pan
      // reuse depend on this flag, and a failed query leaves it off.
      h->blockMode = MdCompGet(h->comp, MCODEC_PROP_ORGANISATION, &org, 4) == MERR_NONE && org == 4;
      h->targetW = h->width;
      h->targetH = h->height;
      h->view = MRECT{0, 0, h->width, h->height};
    }
  }
  if (r != MERR_NONE) {
    MIDec_Destroy(h);
    return r;
  }
  *out = h;
  return MERR_NONE;
}

MRESULT MIDec_Create(MHandle hQvcm, MStream stream, MUInt32 fileType, MIDecHandle **out) {
  return s_MIDec_Create(hQvcm, stream, nullptr, fileType, 0, nullptr, 0, nullptr, out);
}
MRESULT MIDec_CreateEx(MHandle hQvcm, MStream stream, MUInt32 fileType, MUInt32 initArg,
                       const MUInt32 *excluded, MInt32 excludedCount, MIDecHandle **out) {
  return s_MIDec_Create(hQvcm, stream, nullptr, fileType, initArg, excluded, excludedCount, nullptr,
                        out);
}
MRESULT MIDec_CreateWithFileName(MHandle hQvcm, MStream stream, MVoid *name, MUInt32 fileType,
                                 MIDecHandle **out) {
  return s_MIDec_Create(hQvcm, stream, name, fileType, 0, nullptr, 0, nullptr, out);
}
MRESULT MIDec_CreateExWithFileName(MHandle hQvcm, MStream stream, MVoid *name, MUInt32 fileType,
                                   MUInt32 initArg, const MUInt32 *excluded, MInt32 excludedCount,
                                   MIDecHandle **out) {
  return s_MIDec_Create(hQvcm, stream, name, fileType, initArg, excluded, excludedCount, nullptr,
                        out);
}
// The component remains the caller's and has to outlive the handle, which keeps using it but does
// not destroy it.
MRESULT MIDec_CreateWithCodec(MHandle hQvcm, MUInt32 fileType, MDecoder *component,
                              MIDecHandle **out) {
  if (component == nullptr) return MERR_INVALID_PARAM;
  return s_MIDec_Create(hQvcm, nullptr, nullptr, fileType, 0, nullptr, 0, component, out);
}

// Accepts null and half-built handles. Slots and handle are allocated from the handle's own memory
// manager, so they are freed before it is shut down.
MRESULT MIDec_Destroy(MIDecHandle *h) {
  if (h == nullptr) return MERR_NONE;
  if (h->wrapper) {
    MCodec_Destroy(h->codec);
  } else {
    if (h->ownsComp && h->comp != nullptr) h->comp->vt->Destroy(h->comp);
    MdPPWrapperDestroy(h->pp);
    for (MIDecSlot &s : h->slot) MMgrFree(h->mgr, s.block);
  }
  // The pointer is copied out because h, which holds it, is freed before the manager is.
  MMgr *mgr = h->mgr;
  MMgrFree(mgr, h);
  MMgrUninit(mgr);
  return MERR_NONE;
}

// Settings are stored in the handle and take effect at the next MIDec_Scanlines. The order of
// calls matters: setting the output size resets the view, and a rotation change turns both the
// view and the target size. Ids not handled here go to the component.
MRESULT MIDec_SetProp(MIDecHandle *h, MUInt32 id, MVoid *buf, MInt32 size) {
  if (h != nullptr && h->wrapper) return MIDec_Wrapper_SetProp(h, id, buf, size);
  if (h == nullptr || buf == nullptr) return MERR_INVALID_PARAM;
  if (!h->valid) return MCODEC_ERR_BAD_HANDLE;
  MInt32 v = 0;
  switch (id) {
    case MCODEC_PROP_OUTPUT_FORMAT: {
      if (!MdPropGet32(buf, size, &v)) return MERR_INVALID_PARAM;
      // Described into a local first, so that an unknown id leaves the current output format in
      // place.
      MIDecFormat f{};
      const MRESULT r = Describe(MUInt32(v), &f);
      if (r != MERR_NONE) return r;
      h->out = f;
      if (h->classId == MCODEC_CLASS_MULTI_DECODER)
        return MdCompGet(h->comp, MCODEC_PROP_OUTPUT_FORMAT, buf, size);
      MInt32 old = MInt32(MdUtilsNewColorID2Old(MUInt32(v)));
      MdCompSet(h->comp, MCODEC_PROP_NATIVE_FORMAT, &old, 4);
      return MERR_NONE;
    }
    case MCODEC_PROP_TRANS_INDEX:
      if (size != 1) return MERR_INVALID_PARAM;
      h->transIndex = *static_cast<MByte *>(buf);
      return MERR_NONE;
    case MCODEC_PROP_YUV_MATRIX:
      if (!MdPropGet32(buf, size, &v)) return MERR_INVALID_PARAM;
      if (v != QVCOLOR_MATRIX_YUV601 && v != QVCOLOR_MATRIX_YCBCR601 &&
          v != QVCOLOR_MATRIX_YUV709 && v != QVCOLOR_MATRIX_YCBCR709) {
        return MERR_INVALID_PARAM;
      }
      h->matrix = MUInt32(v);
      // Ids of this group carry the matrix in their own bits. A changed native id no longer
      // matches prevFormat, so the next call decodes afresh instead of reusing the previous slot.
      if ((h->native.id >> 28) == 5)
        h->native.id = (h->native.id & ~QVCOLOR_MATRIX_MASK) | h->matrix;
      return MERR_NONE;
    case MCODEC_PROP_OUTPUT_SIZE: {
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 t[2];
      std::memcpy(t, buf, 8);
      if (t[0] <= 0 || t[1] <= 0) return MERR_INVALID_PARAM;
      h->targetW = t[0];
      h->targetH = t[1];
      // An earlier view belongs to the old target size, so it goes back to the whole target. A
      // zoom region therefore has to be set after the size.
      h->view = MRECT{0, 0, t[0], t[1]};
      return MERR_NONE;
    }
    case MCODEC_PROP_ZOOM_REGION: {
      if (size != MInt32(sizeof(MRECT))) return MERR_INVALID_PARAM;
      // A partial view needs a component that can decode regions.
      if (!h->blockMode) return MERR_UNSUPPORTED;
      MRECT r;
      std::memcpy(&r, buf, sizeof(r));
      // The rectangle is in target pixels with exclusive right and bottom edges, must not be empty
      // and has to lie within the current, already rotated target.
      if (r.left < 0 || r.left >= r.right || r.right > h->targetW || r.top < 0 ||
          r.top >= r.bottom || r.bottom > h->targetH) {
        return MERR_INVALID_PARAM;
      }
      h->view = r;
      return MERR_NONE;
    }
    case MCODEC_PROP_RESIZE:
      if (!MdPropGet32(buf, size, &v)) return MERR_INVALID_PARAM;
      h->resize = v;
      return MERR_NONE;
    case MCODEC_PROP_ROTATION: {
      if (!MdPropGet32(buf, size, &v)) return MERR_INVALID_PARAM;
      if (v != 0 && v != 90 && v != 180 && v != 270) return MERR_INVALID_PARAM;
      // The view follows the turn from the current rotation to the new one.
      const MInt32 turn = (v - h->rotation + 360) % 360, W = h->targetW, H = h->targetH;
      const MRECT o = h->view;
      if (turn == 90) {
        // With a 100x60 target and the view {10, 20, 30, 50}, a turn of 90 gives {60 - 50, 10, 60
        // - 20, 30} = {10, 10, 40, 30}, and the target becomes 60x100. Since the turn is relative,
        // going from 270 back to 0 also counts as 90.
        h->view = MRECT{H - o.bottom, o.left, H - o.top, o.right};
      } else if (turn == 270) {
        h->view = MRECT{o.top, W - o.right, o.bottom, W - o.left};
      } else if (turn == 180) {
        h->view = MRECT{W - o.right, H - o.bottom, W - o.left, H - o.top};
      }
      if (turn == 90 || turn == 270) {
        h->targetW = H;
        h->targetH = W;
      }
      h->rotation = v;
      h->orientation = Orientation(h->rotation, h->mirror);
      return MERR_NONE;
    }
    case MCODEC_PROP_MIRROR:
      if (!MdPropGet32(buf, size, &v)) return MERR_INVALID_PARAM;
      if (v < 0 || v > 2) return MERR_INVALID_PARAM;
      h->mirror = v;
      h->orientation = Orientation(h->rotation, h->mirror);
      return MERR_NONE;
    case MCODEC_PROP_PALETTE:
    case MCODEC_PROP_NATIVE_FORMAT:
    case 0x1301:
    case MCODEC_PROP_IMAGE_INFO:
    case 0x1304:
    case MCODEC_PROP_FRAME_INFO:
    case MCODEC_PROP_SECOND_BITMAP:
    case 0x4001:
    case 0x4002:
      return MERR_UNSUPPORTED;
    default:
      return MdCompSet(h->comp, id, buf, size);
  }
}

// Settings held in the handle are answered from it, in the form MIDec_SetProp stored them; ids
// without a case are passed to the component.
MRESULT MIDec_GetProp(MIDecHandle *h, MUInt32 id, MVoid *buf, MInt32 size) {
  if (h != nullptr && h->wrapper) return MIDec_Wrapper_GetProp(h, id, buf, size);
  if (h == nullptr || buf == nullptr) return MERR_INVALID_PARAM;
  if (!h->valid) return MCODEC_ERR_BAD_HANDLE;
  switch (id) {
    case MCODEC_PROP_OUTPUT_FORMAT:
      return MdPropPut32(buf, size, MInt32(h->out.id));
    case MCODEC_PROP_NATIVE_FORMAT:
      return MdPropPut32(buf, size, MInt32(h->native.id));
    case MCODEC_PROP_TRANS_INDEX:
      if (size != 1) return MERR_INVALID_PARAM;
      *static_cast<MByte *>(buf) = MByte(h->transIndex);
      return MERR_NONE;
    case MCODEC_PROP_YUV_MATRIX:
      return MdPropPut32(buf, size, MInt32(h->matrix));
    case MCODEC_PROP_OUTPUT_SIZE:
      return MdPropPutPair(buf, size, h->targetW, h->targetH);
    case MCODEC_PROP_ZOOM_REGION:
      if (size != MInt32(sizeof(MRECT))) return MERR_INVALID_PARAM;
      std::memcpy(buf, &h->view, sizeof(MRECT));
      return MERR_NONE;
    case MCODEC_PROP_RESIZE:
      return MdPropPut32(buf, size, h->resize);
    case MCODEC_PROP_ROTATION:
      return MdPropPut32(buf, size, h->rotation);
    case MCODEC_PROP_MIRROR:
    case 0x2101:
    case 0x2102:
      return MERR_UNSUPPORTED;
    default:
      return MdCompGet(h->comp, id, buf, size);
  }
}

// Delivers up to *lines rows of the view, starting lineOffset rows below its top, and stores the
// number delivered in *lines. It chooses a decoding scale, finds the source rectangle these rows
// need, decodes it and converts or copies the result. planes point at the first delivered pixel,
// not at the origin of the target.
MRESULT MIDec_Scanlines(MIDecHandle *h, MByte **planes, MInt32 *pitches, MInt32 *lineOffset,
                        MInt32 *lines) {
  if (h != nullptr && h->wrapper)
    return MIDec_Wrapper_Scanlines(h, planes, pitches, lineOffset, lines);
  if (h == nullptr || planes == nullptr || lines == nullptr || pitches == nullptr)
    return MERR_INVALID_PARAM;
  if (!h->valid) return MCODEC_ERR_BAD_HANDLE;
  const MRECT v = h->view;
  if (v.left < 0 || v.left >= v.right || v.right > h->targetW || v.top < 0 || v.top >= v.bottom ||
      v.bottom > h->targetH) {
    return MERR_BAD_STATE;
  }
  const bool turned = IsQuarterTurn(h->orientation);
  // The target size as seen before the turn, so that it can be compared with the image: a 600x800
  // target turned by 90 is measured as 800x600.
  const MInt32 tw = turned ? h->targetH : h->targetW, th = turned ? h->targetW : h->targetH;
  const double rx = double(tw) / h->width, ry = double(th) / h->height;
  // The larger ratio decides, so the reduced image is not smaller than the target on either axis.
  // For 4000x3000 shown at 800x600 the ratio is 0.2, which gives u = 4 and a decoded size of
  // 1000x750; the post-processor does the rest.
  const double ratio = rx > ry ? rx : ry;
  // 3. The decoding scale and the scaled source.
  MInt32 u = 1;
  const bool region =
      h->classId == MCODEC_CLASS_JPEG_DECODER || h->classId == MCODEC_CLASS_MBITMAP_DECODER;
  MInt32 sw = 0, sh = 0, sx = 1, sy = 1;
  MRESULT r = MERR_NONE;
  if (region) {
    if (h->classId == MCODEC_CLASS_JPEG_DECODER && h->targetW >= 16 && h->targetH >= 16) {
      u = ratio <= 0.125 ? 8 : ratio <= 0.25 ? 4 : ratio <= 0.5 ? 2 : 1;
    }
    // The region of an earlier call may still be set, so it is widened to the whole image before
    // the output size is chosen.
    const MRECT all{0, 0, h->width, h->height};
    r = MdCompSet(h->comp, MCODEC_PROP_REGION, const_cast<MRECT *>(&all), sizeof(all));
    MInt32 os[2] = {CeilDiv(h->width, u), CeilDiv(h->height, u)};
    if (r == MERR_NONE) r = MdCompSet(h->comp, MCODEC_PROP_OUTPUT_SIZE, os, 8);
    if (r != MERR_NONE) return r;
    sw = os[0];
    sh = os[1];
    sx = sy = u;
  } else {
    // Other components are asked for the target size itself. sx and sy are then whole-number
    // factors of at least 1 that lead from decoded back to image pixels.
    MInt32 os[2] = {tw, th};
    r = MdCompSet(h->comp, MCODEC_PROP_OUTPUT_SIZE, os, 8);
    if (r != MERR_NONE) return r;
    sw = tw;
    sh = th;
    sx = h->width / tw > 0 ? h->width / tw : 1;
    sy = h->height / th > 0 ? h->height / th : 1;
  }
  // 4. The lines of this call.
  const MInt32 offset = lineOffset != nullptr ? *lineOffset : 0;
  MRECT D{v.left, v.top + offset, v.right, 0};
  if (D.top < v.top) D.top = v.top;
  if (D.top > v.bottom) D.top = v.bottom;
  D.bottom = D.top + *lines < v.bottom ? D.top + *lines : v.bottom;
  // A request for the full height of the view gets all of it, whatever the offset. For a view from
  // 100 to 200, 100 lines at offset 30, the bottom has been clipped to 200 and the top returns
  // from 130 to 100.
  if (v.top + *lines == v.bottom) D.top = v.top;
  if (D.bottom <= D.top) {
    *lines = 0;
    return MERR_NONE;
  }
  // 5. 6. Post-processing unless the component already delivers the target as it is wanted.
  const bool same = h->out.id == h->native.id && h->rotation == 0 && h->mirror == 0;
  const bool direct = same && sw == h->targetW && sh == h->targetH;
  MRECT S = D;
  MPPHandle pp = nullptr;
  // The post-processor is rebuilt on each call, because sizes, formats or rotation may have
  // changed since. Clearing the pointer keeps MIDec_Destroy from releasing it twice if a later
  // step returns early.
  MdPPWrapperDestroy(h->pp);
  h->pp = nullptr;
  if (!direct) {
    MImageInfo di{h->out.id, h->targetW, h->targetH, nullptr}, si{h->native.id, sw, sh, nullptr};
    if (h->rotation != 0 || h->mirror != 0) {
      // A quarter turn swaps the chroma axes, so subsampling across the source becomes subsampling
      // down the target. Sizes on halved axes are then made even: the target rounds up (101 to
      // 102), while the source rounds down (751 to 750) and so stays within the decoded pixels.
      const MInt32 hs = turned ? h->native.vSub : h->native.hSub;
      const MInt32 vs = turned ? h->native.hSub : h->native.vSub;
      if ((di.width & 1) && (h->out.hSub == 2 || hs == 2)) di.width += 1;
      if ((di.height & 1) && (h->out.vSub == 2 || vs == 2)) di.height += 1;
      if ((si.width & 1) && si.width > 1 && h->native.hSub == 2) si.width -= 1;
      if ((si.height & 1) && si.height > 1 && h->native.vSub == 2) si.height -= 1;
    }
    MInt32 alg = h->resize;
    s_SetReizeAlgorithm(&di, &si, &alg);
    MPPParam param{};
    param.dwResampleMode = alg;
    param.dwFlags = PPFlags(h->rotation, h->mirror);
    param.dwBlockMode = 256;
    r = MdPPWrapperCreateEx(h->hQvcm, &h->pp, &di, &si, &param, &pp);
    // MPPAlign works on a copy, so D remains exactly the rows the caller asked for, while S
    // receives the decoded pixels needed to produce them.
    MRECT dd = D;
    S = MRECT{};
    if (r == MERR_NONE) r = MPPAlign(pp, &dd, &S);
    if (r != MERR_NONE) return r;
  }
  // 7. The component's block-aligned region, in decoded coordinates.
  if (h->blockMode) {
    r = SetRegion(h->comp, S, sx, sy, h->width, h->height);
    MRECT aligned{};
    if (r == MERR_NONE) r = MdCompGet(h->comp, MCODEC_PROP_REGION, &aligned, sizeof(aligned));
    if (r != MERR_NONE) return r;
    // S takes the size the component will really write, so that the slot allocated for it is large
    // enough.
    if (region) S = aligned;
  } else if (S.left != 0 || S.top != 0 || S.right != sw || S.bottom != sh) {
    return MERR_INVALID_PARAM;
  }
  // 8. Straight into the caller's planes, or through a decode slot.
  const bool intoCaller = direct && v.left == 0 && v.top == 0 && v.right == h->targetW &&
                          v.bottom == h->targetH && D.top == 0 && D.bottom == h->targetH;
  if (intoCaller) {
    // This picture is not kept in a slot, so the next call must not treat the previous slot as the
    // last view.
    h->reuseOff = 1;
    MInt32 first = 0, n = 1;
    r = h->comp->vt->DecScanlines(h->comp, planes, pitches, &first, &n);
    *lines = D.bottom - D.top;
    return r;
  }
  // The two slots alternate, which keeps the last picture intact while the new one is built from
  // it.
  MIDecSlot &cur = h->slot[h->nextSlot], &prev = h->slot[h->prevSlot];
  const MRECT prevRect = prev.rect;
  // Slot rectangles are in decoded pixels, so they can be compared only at the same reduction and
  // in the same native format.
  const bool prevValid =
      prev.block != nullptr && !h->reuseOff && h->prevScale == u && h->prevFormat == h->native.id;
  r = LockDecBuffer(h, S, &cur);
  if (r != MERR_NONE) return r;
  // 9. Pan reuse along one axis.
  bool decoded = false;
  if (prevValid && h->blockMode) {
    const MRECT p = prevRect;
    // One axis, overlapping, and neither rectangle containing the other along it.
    const bool horizontal =
        p.top == S.top && p.bottom == S.bottom && p.left < S.right && S.left < p.right &&
        ((S.left > p.left && S.right > p.right) || (S.left < p.left && S.right < p.right));
    const bool vertical =
        p.left == S.left && p.right == S.right && p.top < S.bottom && S.top < p.bottom &&
        ((S.top > p.top && S.bottom > p.bottom) || (S.top < p.top && S.bottom < p.bottom));
    MRECT keep{}, strip{};
    if (horizontal) {
      keep = MRECT{S.left > p.left ? S.left : p.left, S.top, S.right < p.right ? S.right : p.right,
                   S.bottom};
      strip = S.left > p.left ? MRECT{p.right, S.top, S.right, S.bottom}
                              : MRECT{S.left, S.top, p.left, S.bottom};
    } else if (vertical) {
      keep = MRECT{S.left, S.top > p.top ? S.top : p.top, S.right,
                   S.bottom < p.bottom ? S.bottom : p.bottom};
      strip = S.top > p.top ? MRECT{S.left, p.bottom, S.right, S.bottom}
                            : MRECT{S.left, S.top, S.right, p.top};
    }
    if (horizontal || vertical) {
      CopyBetween(h->native, prev, cur, keep);
      if (strip.right > strip.left && strip.bottom > strip.top) r = DecodePart(h, cur, strip, u);
      // The strip fields record how much was really decoded for this call, here the strip and
      // below the full rectangle.
      h->stripLines = strip.bottom - strip.top;
      h->stripColumns = strip.right - strip.left;
      decoded = true;
    }
  }
  if (!decoded) {
    r = DecodePart(h, cur, S, u);
    h->stripLines = S.bottom - S.top;
    h->stripColumns = S.right - S.left;
  }
  // Leaving before the slots are swapped keeps the previous slot, with its scale and format, as
  // the reference for the next call.
  if (r != MERR_NONE) return r;
  // 11. Output.
  if (pp != nullptr) {
    // MPProcess receives D in target coordinates, while planes[0] points at the first delivered
    // pixel. Moving the base back by D.left and D.top makes the two meet: with D.top = 100 the
    // base lies 100 rows earlier.
    MByte *dst[3] = {planes[0] - intptr_t(D.left) * (h->out.planes == 3 ? 1 : h->out.bpp / 8) -
                         intptr_t(D.top) * pitches[0],
                     planes[1], planes[2]};
    if (h->out.planes == 3 && h->out.interleave == 1) {
      for (int k = 1; k < 3; ++k) {
        dst[k] =
            planes[k] - intptr_t(D.left / h->out.hSub) - intptr_t(D.top / h->out.vSub) * pitches[k];
      }
    }
    MByte *src[3];
    // The source base is shifted in the same way to decoded pixel (0, 0), because the
    // post-processor counts from the origin of the decoded image and not from the slot's corner.
    SlotAt(h->native, cur, 0, 0, src);
    r = MPProcess(pp, dst, &D, pitches, src, cur.pitch);
  } else {
    MByte *src[3];
    // No scaling or conversion is needed here, so decoded and target coordinates are the same and
    // D addresses the slot directly.
    SlotAt(h->native, cur, D.left, D.top, src);
    const MInt32 bytes = h->native.planes == 3 ? 1 : h->native.bpp / 8;
    for (MInt32 y = 0; y < D.bottom - D.top; ++y) {
      std::memcpy(planes[0] + intptr_t(y) * pitches[0], src[0] + intptr_t(y) * cur.pitch[0],
                  size_t(D.right - D.left) * bytes);
    }
    if (h->native.planes == 3 && h->native.interleave == 1) {
      for (int k = 1; k < 3; ++k)
        for (MInt32 cy = 0; cy < CeilDiv(D.bottom - D.top, h->native.vSub); ++cy) {
          std::memcpy(planes[k] + intptr_t(cy) * pitches[k], src[k] + intptr_t(cy) * cur.pitch[k],
                      size_t(CeilDiv(D.right - D.left, h->native.hSub)));
        }
    }
  }
  // 12. This call's slot is the next call's previous one.
  h->prevSlot = h->nextSlot;
  // Runs after a successful decode into a slot. Scale and format are stored along with the swap
  // because the next call checks both before it reuses this slot.
  h->nextSlot = 1 - h->nextSlot;
  h->reuseOff = 0;
  h->prevScale = u;
  h->prevFormat = h->native.id;
  *lines = D.bottom - D.top;
  return r;
}
