// Step-wise and line-wise JPEG decoding through the codec factory's zoom path: a load spread over
// calls of one band of 16 lines each (optionally through a reduced intermediate bitmap, and
// through YUV strips converted to 16-bit RGB with dithering and per-luma chroma offsets), and a
// decoder that hands out the next lines of a scaled image into the caller's bitmap.
#include <cstdint>
#include <cstring>

#include "imaging/mdutils_load_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmem.h"
#include "qvui/qvpostprocess.h"

namespace {

// Decodes JPEGs in pieces, in two independent ways. In the step loader, StartCore picks a reduced
// size, a destination bitmap and optionally a YUV strip; each MdBitmapLoadDoStep then decodes one
// band, and MdBitmapLoadEnd moves an intermediate bitmap into the target and frees everything. A
// failed step ends the load itself, so the handle must not be used afterwards. The line decoder
// instead fills the caller's bitmap with the next lines on each call, and its handle stays valid
// after a failure until MdDecoder_Destroy.
constexpr MInt32 kStepLines = 16;
// One table entry for each value a luma byte can take.
constexpr MInt32 kTableEntries = 256;

bool Is565(MUInt32 id) {
  return id == QVCOLOR_RGB565 || id == QVCOLOR_BGR565;
}

// Plane pointers of a bitmap advanced to a row.
MVoid PlanesAt(const MBITMAP *b, MInt32 row, MByte **out) {
  MUInt32 vs = 1;
  MdUtilsFormatColorID(b->colorId, nullptr, &vs, nullptr, nullptr);
  // Keeps the division below valid if the format reports no vertical subsampling.
  if (vs == 0) vs = 1;
  // The intptr_t cast widens before multiplying, so on 64-bit platforms a large row times pitch
  // does not overflow 32 bits. Absent planes stay null.
  out[0] = b->plane[0] != nullptr ? b->plane[0] + intptr_t(row) * b->pitch[0] : nullptr;
  // Chroma planes advance by fewer rows: at row 16 with a vertical factor of 2, they move 8 rows.
  for (int k = 1; k < 3; ++k) {
    out[k] =
        b->plane[k] != nullptr ? b->plane[k] + intptr_t(row / MInt32(vs)) * b->pitch[k] : nullptr;
  }
}

// Strip formats to which the chroma offset tables are applied. A strip in another format is
// converted without the offsets.
bool TableFormat(MUInt32 id) {
  switch (id) {
    case 0x50000800u:
    case 0x50000801u:
    case 0x50000810u:
    case 0x50000811u:
    case 0x50001800u:
    case 0x50001801u:
    case 0x50001810u:
    case 0x50001811u:
      return true;
    default:
      return false;
  }
}

// Limits before narrowing, since a plain cast would wrap: 290 would become 34 instead of 255.
MByte Clamp255(MInt32 v) {
  return MByte(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

struct _tag_MdLoadStepHandle {
  MHandle mgr;
  // The caller's bitmap; its pixels must stay in place until the load has ended.
  MBITMAP *target;
  MBITMAP *inter;  // owned record and pixels, or null
  // Where the bands go: either target or inter, so it is never freed on its own.
  MBITMAP *decode;
  MCodec *codec;
  MInt32 imageW, imageH;
  MInt32 resize;
  // When set, an intermediate bitmap reaches the target only if all its lines were decoded.
  MInt32 copyWhenComplete;
  MdPPWrapper *wrapper;
  // Filled in when the wrapper is created; only the wrapper is destroyed at the end.
  MPPHandle pp;
  MBITMAP *strip;  // owned, or null
  // Luma columns and rows per chroma sample in the JPEG's native format.
  MUInt32 hSub, vSub;
  MInt32 linesPerStep;
  // Rows of decode finished so far, and the first row of the next band.
  MInt32 next;
  // 0 means no tables. Bit 1 turns them on, bit 2 marks a missing U table and bit 4 a missing V
  // table.
  MInt32 tableFlag;
  MInt32 *tables;  // 2 x 256: U, then V
};

MdLoadStepState MdLoadStepGetState(const MdLoadStepHandle *h) {
  return MdLoadStepState{h->decode->width, h->decode->height, h->inter != nullptr,
                         h->strip != nullptr, h->next};
}

// Finishes a load or abandons it. StartCore and MdBitmapLoadDoStep also call this on failure, so
// each resource may still be null and is tested first.
MRESULT MdBitmapLoadEnd(MdLoadStepHandle *h) {
  if (h == nullptr) return 0;
  if (h->codec != nullptr) MCodec_Destroy(h->codec);
  if (h->inter != nullptr) {
    MBITMAP *in = h->inter;
    MBITMAP *t = h->target;
    // The failure paths set copyWhenComplete, which keeps a partly filled intermediate bitmap out
    // of the target.
    const bool incomplete = h->copyWhenComplete && h->next < in->height;
    // The record can exist without pixels when MdBitmapAlloc failed.
    if (!incomplete && in->plane[0] != nullptr) {
      // One differing side is enough to need resampling: 1 x 112 into 1 x 75 cannot be copied row
      // by row.
      if (in->width != t->width || in->height != t->height) {
        MdBitmapResample(h->mgr, in, t);
      } else {
        // Every plane of the target, each with its own line count.
        MUInt32 vs = 1, planes = 1;
        MdUtilsFormatColorID(t->colorId, nullptr, &vs, nullptr, &planes);
        for (MUInt32 k = 0; k < planes && k < 3; ++k) {
          if (t->plane[k] == nullptr || in->plane[k] == nullptr) continue;
          const MInt32 rows = k == 0 ? t->height : t->height / MInt32(vs ? vs : 1);
          // Takes the shorter pitch so that neither row is overrun when the two bitmaps pad
          // differently.
          const MInt32 bytes = t->pitch[k] < in->pitch[k] ? t->pitch[k] : in->pitch[k];
          for (MInt32 y = 0; y < rows; ++y) {
            std::memcpy(t->plane[k] + intptr_t(y) * t->pitch[k],
                        in->plane[k] + intptr_t(y) * in->pitch[k], size_t(bytes));
          }
        }
      }
    }
    // Pixels first, then the record that points to them.
    MdBitmapFree(in);
    MMemFree(nullptr, in);
  }
  if (h->wrapper != nullptr) MdPPWrapperDestroy(h->wrapper);
  if (h->strip != nullptr) {
    MdBitmapFree(h->strip);
    MMemFree(nullptr, h->strip);
  }
  MMemFree(nullptr, h->tables);
  MMemFree(nullptr, h);
  return 0;
}

namespace {

// The caller owns the result and frees it in two parts, with MdBitmapFree and then MMemFree. On
// failure the result is null and *r holds the reason.
MBITMAP *NewBitmap(MUInt32 colorId, MInt32 w, MInt32 h, MRESULT *r) {
  MBITMAP *b = static_cast<MBITMAP *>(MMemAlloc(nullptr, sizeof(MBITMAP)));
  if (b == nullptr) {
    *r = MERR_NO_MEMORY;
    return nullptr;
  }
  *b = MBITMAP{};
  b->colorId = colorId;
  b->width = w;
  b->height = h;
  *r = MdBitmapAlloc(b);
  if (*r != 0) {
    MMemFree(nullptr, b);
    return nullptr;
  }
  return b;
}

// S is the largest reduction to try and A the resize mode. D permits dithering through a strip, R
// permits an intermediate bitmap between the reduced size and the target's, and K asks for one of
// the target's size otherwise. *steps is the number of bands rounded up: 112 lines give (112 + 15)
// / 16 = 7.
MRESULT StartCore(MHandle mgr, MStream stream, MUInt32 type, MBITMAP *target, MInt32 S, MInt32 A,
                  MdLoadStepHandle **out, MInt32 *steps, bool D, bool R, bool K,
                  const MInt32 *tableU, const MInt32 *tableV) {
  // Comes before the argument checks, so another file type gives MERR_UNSUPPORTED even with a null
  // target.
  if (type != MIMG_FILETYPE_JPEG) return MERR_UNSUPPORTED;
  if (stream == nullptr || mgr == nullptr || out == nullptr || target == nullptr ||
      steps == nullptr || A < 0 || A > 2 || (S != 1 && S != 2 && S != 4 && S != 8)) {
    return MERR_INVALID_PARAM;
  }
  *out = nullptr;
  if (target->plane[0] == nullptr || target->width <= 0 || target->height <= 0) {
    return MERR_INVALID_PARAM;
  }
  MdLoadStepHandle *h = static_cast<MdLoadStepHandle *>(MMemAlloc(nullptr, sizeof(*h)));
  if (h == nullptr) return MERR_NO_MEMORY;
  // Zeroed fields let MdBitmapLoadEnd clean up from whatever point setup has reached.
  std::memset(static_cast<void *>(h), 0, sizeof(*h));
  h->mgr = mgr;
  h->resize = A;
  h->copyWhenComplete = K ? 1 : 0;
  h->target = h->decode = target;
  h->linesPerStep = kStepLines;
  // Decoding starts at the beginning of the stream, wherever the caller left it.
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  MRESULT r = MCodec_DecodeCreate(mgr, stream, 0, &h->codec);
  if (r != 0 || h->codec == nullptr) {
    MdBitmapLoadEnd(h);
    return r == MERR_NO_MEMORY ? r : MRESULT(MERR_UNSUPPORTED);
  }
  MCodec *c = h->codec;
  r = MdGetPair(c, MCODEC_PROP_SIZE, &h->imageW, &h->imageH);
  MInt32 nativeOld = 0;
  if (r == 0) r = MCodec_GetProp(c, MCODEC_PROP_NATIVE_FORMAT, &nativeOld, 4);
  MUInt32 native = 0;
  bool yuv = false;
  if (r == 0) {
    // Also stores the subsampling factors that AdjustStrip and the strip pointers need later.
    native = MdUtilsFormatOldColorID(MUInt32(nativeOld), &h->hSub, &h->vSub, nullptr, nullptr);
    if (MdIsYuvColor(native)) {
      // The JPEG's own matrix (full-range YCbCr) for the decoder and the strips, so that the
      // result is the plain load's.
      yuv = true;
      r = MdSet32(c, MCODEC_PROP_YUV_MATRIX, QVCOLOR_MATRIX_YCBCR601);
      native = (native & ~QVCOLOR_MATRIX_MASK) | QVCOLOR_MATRIX_YCBCR601;
    }
  }
  // Reduction scale.
  MInt32 scale = S;
  // Halves the scale until the reduced image covers the target on both sides. For 96 x 64 into 48
  // x 32, scale 8 gives 12 x 8 and 4 gives 24 x 16, so 2 is used. S is a power of two, so the loop
  // ends at 1 at the latest.
  while (scale > 1 && (h->imageH / scale < target->height || h->imageW / scale < target->width)) {
    scale /= 2;
  }
  if (r == 0) {
    // Rounds the image up to whole 16-pixel blocks before dividing: 1600 x 1200 at scale 8 gives
    // 200 x 150.
    const MInt32 rw = ((h->imageW + 15) & ~15) / scale, rh = ((h->imageH + 15) & ~15) / scale;
    MInt32 iw = 0, ih = 0;
    // Needs twice the target on both sides. 200 x 150 for a 100 x 75 target gives the midpoint 150
    // x 112, which MdBitmapLoadEnd resamples down.
    if (A == 2 && R && rw >= 2 * target->width && rh >= 2 * target->height) {
      iw = (rw + target->width) / 2;
      ih = (rh + target->height) / 2;
    } else if (K) {
      iw = target->width;
      ih = target->height;
    }
    if (iw > 0 && ih > 0) {
      h->inter = static_cast<MBITMAP *>(MMemAlloc(nullptr, sizeof(MBITMAP)));
      if (h->inter != nullptr) {
        *h->inter = MBITMAP{};
        h->inter->colorId = target->colorId;
        h->inter->width = iw;
        h->inter->height = ih;
        r = MdBitmapAlloc(h->inter);
        // From here on all sizes follow the intermediate bitmap, including the number of steps.
        h->decode = h->inter;
      }
    }
  }
  MBITMAP *d = h->decode;
  // Only a YUV image going to a 5-6-5 target takes a strip. It holds a single band, and each step
  // overwrites it.
  if (r == 0 && D && yuv && Is565(target->colorId)) {
    h->strip = NewBitmap(native, d->width, kStepLines, &r);
  }
  // The region starts as the whole output; each step later narrows it to its own band.
  if (r == 0) r = MdSetRect(c, MCODEC_PROP_ZOOM_REGION, 0, 0, d->width, d->height);
  if (r == 0) r = MdSetPair(c, MCODEC_PROP_OUTPUT_SIZE, d->width, d->height);
  if (r == 0) r = MdSet32(c, MCODEC_PROP_RESIZE, A);
  if (r == 0 && h->strip != nullptr) {
    // The decoder delivers its native format here, and the post-processor makes the 16-bit pixels.
    r = MdSet32(c, MCODEC_PROP_OUTPUT_FORMAT, nativeOld);
    // Both sides have the same size, since the decoder has already scaled; this stage changes only
    // the format.
    MImageInfo dst{target->colorId, d->width, d->height, nullptr};
    MImageInfo src{native, d->width, d->height, nullptr};
    MPPParam param{};
    param.dwResampleMode = A;
    param.dwBlockMode = 0x100;
    param.dwDither = 1;
    if (r == 0) r = MdPPWrapperCreateEx(mgr, &h->wrapper, &dst, &src, &param, &h->pp);
  } else if (r == 0) {
    // Without a strip the decoder writes the target's format directly, and an intermediate bitmap
    // uses that format too.
    r = MdSet32(c, MCODEC_PROP_OUTPUT_FORMAT, MInt32(MdUtilPixelFormatNew2Old(target->colorId)));
  }
  // Tables work on strip chroma, so without a strip they are ignored and no error is given.
  if (r == 0 && yuv && (tableU != nullptr || tableV != nullptr) && D && h->strip != nullptr) {
    h->tableFlag = 1;
    // One block holds both tables, U at 0 to 255 and V at 256 to 511. Copying them means the
    // caller's arrays are needed only during the start call.
    h->tables = static_cast<MInt32 *>(MMemAlloc(nullptr, 2 * kTableEntries * sizeof(MInt32)));
    if (h->tables == nullptr) {
      r = MERR_NO_MEMORY;
    } else {
      std::memset(h->tables, 0, 2 * kTableEntries * sizeof(MInt32));
      if (tableU != nullptr) std::memcpy(h->tables, tableU, kTableEntries * sizeof(MInt32));
      if (tableV != nullptr) {
        std::memcpy(h->tables + kTableEntries, tableV, kTableEntries * sizeof(MInt32));
      }
      // With only a U table the flag ends as 1 | 4 = 5, with only a V table as 1 | 2 = 3.
      if (tableU == nullptr) h->tableFlag |= 2;  // no U table: plane 1 stays
      if (tableV == nullptr) h->tableFlag |= 4;
    }
  }
  if (r != 0) {
    h->copyWhenComplete = 1;  // nothing was decoded: the target stays as it is
    MdBitmapLoadEnd(h);
    return r;
  }
  *steps = (d->height + 15) / 16;
  *out = h;
  return 0;
}

// Moves each chroma sample by the table entry of the luma sample at the top-left of the pixels it
// covers. It runs between decoding and conversion, while the strip is still YUV.
MVoid AdjustStrip(MdLoadStepHandle *h) {
  MBITMAP *s = h->strip;
  const MInt32 hs = MInt32(h->hSub ? h->hSub : 1), vs = MInt32(h->vSub ? h->vSub : 1);
  for (int k = 1; k < 3; ++k) {
    if ((k == 1 && (h->tableFlag & 2)) || (k == 2 && (h->tableFlag & 4))) continue;
    const MInt32 *table = h->tables + (k - 1) * kTableEntries;
    // r counts luma rows: with a vertical factor of 2, luma row 6 goes with chroma row 3.
    for (MInt32 r = 0; r < s->height; r += vs) {
      const MByte *luma = s->plane[0] + intptr_t(r) * s->pitch[0];
      MByte *chroma = s->plane[k] + intptr_t(r / vs) * s->pitch[k];
      for (MInt32 j = 0; j < s->width / hs; ++j) {
        // The sum is formed as MInt32 and then limited, so entries beyond the byte range, such as
        // 300, are allowed.
        chroma[j] = Clamp255(MInt32(chroma[j]) + table[luma[j * hs]]);
      }
    }
  }
}

}  // namespace

// Goes through an intermediate bitmap and never dithers, so the target is filled by
// MdBitmapLoadEnd and not during the steps.
MRESULT MdBitmapLoadStart(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *target,
                          MInt32 scale, MInt32 resize, MdLoadStepHandle **handle, MInt32 *steps) {
  return StartCore(mgr, stream, fileType, target, scale, resize, handle, steps, false, true, true,
                   nullptr, nullptr);
}

// Uses no intermediate bitmap: the bands land in the target itself, and a load that stops early
// leaves the finished bands there.
MRESULT MdBitmapLoadStartEx(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *target,
                            MInt32 scale, MInt32 resize, MdLoadStepHandle **handle, MInt32 *steps,
                            MBool dither) {
  return StartCore(mgr, stream, fileType, target, scale, resize, handle, steps, dither != 0, false,
                   false, nullptr, nullptr);
}

// As MdBitmapLoadStartEx, with chroma offsets added. Either table may be null, which leaves its
// plane unchanged; with dither 0 both are without effect.
MRESULT MdBitmapLoadStartExWithUVOffsetTable(MHandle mgr, MStream stream, MUInt32 fileType,
                                             MBITMAP *target, MInt32 scale, MInt32 resize,
                                             MdLoadStepHandle **handle, MInt32 *steps, MBool dither,
                                             const MInt32 *tableU, const MInt32 *tableV) {
  return StartCore(mgr, stream, fileType, target, scale, resize, handle, steps, dither != 0, false,
                   false, tableU, tableV);
}

// Decodes the next band. After any failure the handle has already been freed, so the caller must
// call neither this nor MdBitmapLoadEnd with it again. A call beyond the last band counts as such
// a failure.
MRESULT MdBitmapLoadDoStep(MdLoadStepHandle *h) {
  if (h == nullptr) return MERR_INVALID_PARAM;
  MBITMAP *d = h->decode;
  // The last band may be shorter: with 100 lines and next at 96, n is 4.
  const MInt32 n = d->height - h->next < kStepLines ? d->height - h->next : kStepLines;
  MCodec *c = h->codec;
  MRESULT r = n > 0 ? MdSetRect(c, MCODEC_PROP_ZOOM_REGION, 0, h->next, d->width, h->next + n)
                    : MRESULT(MERR_INVALID_PARAM);
  MInt32 first = h->next, lines = n;
  if (r == 0 && h->strip != nullptr) {
    MBITMAP *s = h->strip;
    r = MCodec_DecodeScanlines(c, s->plane, s->pitch, &first, &lines);
    if (r == 0 && h->tableFlag && TableFormat(s->colorId)) AdjustStrip(h);
    if (r == 0) {
      // The strip holds the source rows next .. next + n of the conversion.
      const MRECT rect{0, h->next, d->width, h->next + n};
      MByte *src[3];
      const MInt32 vs = MInt32(h->vSub ? h->vSub : 1);
      // Conversion addresses rows by their place in the whole image, but the strip starts at row
      // next. Each pointer is moved back so that row next falls on strip row 0: at next 32 with a
      // vertical factor of 2, luma goes back 32 rows and chroma 16. Integer arithmetic is used
      // because the result lies outside the strip.
      for (int k = 0; k < 3; ++k) {
        const MInt32 back = k == 0 ? h->next : h->next / vs;
        src[k] = s->plane[k] != nullptr
                     ? reinterpret_cast<MByte *>(uintptr_t(s->plane[k]) -
                                                 uintptr_t(intptr_t(back) * s->pitch[k]))
                     : nullptr;
      }
      // The destination planes are passed unshifted, as rect already names the rows to write.
      r = MPProcess(h->pp, d->plane, &rect, d->pitch, src, s->pitch);
    }
  } else if (r == 0) {
    MByte *planes[3];
    // Here the destination pointers are moved to the band's first row before decoding.
    PlanesAt(d, h->next, planes);
    r = MCodec_DecodeScanlines(c, planes, d->pitch, &first, &lines);
  }
  if (r != 0) {
    // Set so that the call below does not copy a partial intermediate bitmap.
    h->copyWhenComplete = 1;
    MdBitmapLoadEnd(h);
    return r;
  }
  h->next += lines;
  return 0;
}

// ---- line-wise decoder --------------------------------------------------------------------

struct _tag_MdDecoderHandle {
  MCodec *codec;
  // The caller's stream; it must outlive the handle, because MdDecoder_Destroy still seeks in it.
  MStream stream;
  MInt32 outW, outH;
  MInt32 imageW, imageH;
  MUInt32 colorId;
  MInt32 next;
  // Stream position noted at creation and restored by MdDecoder_Destroy.
  MInt32 position;
};

MRESULT MdDecoder_Create(MHandle mgr, MStream stream, MUInt32 type, const MSIZE *size,
                         MUInt32 colorId, MdDecoderHandle **handle) {
  if (handle == nullptr) return MERR_INVALID_PARAM;
  *handle = nullptr;
  if (stream == nullptr || mgr == nullptr || colorId == 0) return MERR_INVALID_PARAM;
  // Type 0 asks for the format to be detected from the stream; the result must still be JPEG.
  if (type == 0) {
    const MRESULT r = MdGetImgFileFormat(mgr, stream, &type);
    if (r != 0) return r;
  }
  if (type != MIMG_FILETYPE_JPEG) return MERR_INVALID_PARAM;
  MdDecoderHandle *h = static_cast<MdDecoderHandle *>(MMemAlloc(nullptr, sizeof(*h)));
  if (h == nullptr) return MERR_NO_MEMORY;
  std::memset(static_cast<void *>(h), 0, sizeof(*h));
  h->stream = stream;
  // Noted before the seek to the start, which would otherwise lose it.
  h->position = MStreamTell(stream);
  h->colorId = colorId;
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  MRESULT r = MCodec_DecodeCreate(mgr, stream, 0, &h->codec);
  if (r == 0) r = MdGetPair(h->codec, MCODEC_PROP_SIZE, &h->imageW, &h->imageH);
  if (r == 0) {
    // Without a size the output has the image's own dimensions.
    h->outW = size != nullptr ? size->width : h->imageW;
    h->outH = size != nullptr ? size->height : h->imageH;
    r = MdSetRect(h->codec, MCODEC_PROP_ZOOM_REGION, 0, 0, h->outW, h->outH);
  }
  if (r == 0) r = MdSetPair(h->codec, MCODEC_PROP_OUTPUT_SIZE, h->outW, h->outH);
  if (r == 0) r = MdSet32(h->codec, MCODEC_PROP_RESIZE, 2);
  if (r == 0) {
    r = MdSet32(h->codec, MCODEC_PROP_OUTPUT_FORMAT, MInt32(MdUtilPixelFormatNew2Old(colorId)));
  }
  if (r != 0) {
    // The codec is null if its creation failed, so it is tested first; *handle stays null.
    if (h->codec != nullptr) MCodec_Destroy(h->codec);
    MMemFree(nullptr, h);
    return MdMapResult(r, g_dwLoadReturn);
  }
  *handle = h;
  return 0;
}

// Each call writes from the top row of b. Any band height will do, but width and colour format
// must match those given at creation.
MRESULT MdDecoder_Scanlines(MdDecoderHandle *h, MBITMAP *b) {
  if (h == nullptr || b == nullptr || h->codec == nullptr) return MERR_INVALID_PARAM;
  if (b->colorId != h->colorId || b->width != h->outW || h->next >= h->outH) {
    return MERR_INVALID_PARAM;
  }
  // For 45 lines taken in bands of 16, the third call gets 13 and leaves the remaining rows of b
  // outside the request.
  const MInt32 n = b->height < h->outH - h->next ? b->height : h->outH - h->next;
  MRESULT r = MdSetRect(h->codec, MCODEC_PROP_ZOOM_REGION, 0, h->next, h->outW, h->next + n);
  if (r != 0) return r;
  MInt32 first = h->next, lines = n;
  r = MCodec_DecodeScanlines(h->codec, b->plane, b->pitch, &first, &lines);
  // Advances only on success, so a failed band does not move the row.
  if (r == 0) h->next = first + lines;
  return r;
}

MRESULT MdDecoder_Destroy(MdDecoderHandle *h) {
  if (h == nullptr) return 0;
  // The codec goes first, so the seek that follows is the last one made for this handle.
  if (h->codec != nullptr) MCodec_Destroy(h->codec);
  MStreamSeek(h->stream, MSTREAM_SEEK_BEGIN, h->position);
  MMemFree(nullptr, h);
  return 0;
}
