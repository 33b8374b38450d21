// The effect pipeline: creation from an effect list (set-up of every entry, fusion of table
// effects into one stage, one context per stage), processing of a rectangle in one call or as a
// band sequence whose source rows are streamed through backup rings, the multi-stage row pass,
// merges with an overlay and a mask, rectangle arithmetic and the queries.
//
// Line arrays are indexed by absolute row (chroma planes by chroma row), so kernels address
// pixels by image coordinates and read window rows above and below without clipping: rows above
// the image point at row 0, rows below at the last row, rows of earlier bands at ring copies.
// Plane pointers are rebased by integer arithmetic, never by forming pointers outside a buffer.
//
// Sections: helpers; creation; processing one stage (rings, line arrays, plane flags, backup);
// several stages; the stage functions' split; the exported functions.
#include <cstring>
#include <initializer_list>

#include "effects/ipdyncode.h"
#include "effects/mip_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"

namespace {

// Process-wide, so it applies to all handles. RunStage reads it on each call, while CreateIn reads
// it once to decide on code generation; a handle already created with generated kernels keeps
// using them.
MIPKernelFn g_portableKernel = MIPEffectProcess_C;

constexpr MUInt32 kSpecialYuvDesc =
    QVCOLOR_EFFECTS_NV21;  // how the pipeline describes QVCOLOR_NV21
constexpr MInt32 kMaxAlloc = 0x7FFFFFFF;

// A negative offset converts to a large unsigned value, and the addition wraps back to the
// intended address. The result may lie outside the buffer and must not be dereferenced until row
// and column offsets bring it back in.
MByte *Off(MByte *p, MInt64 off) {
  return reinterpret_cast<MByte *>(reinterpret_cast<uintptr_t>(p) + uintptr_t(off));
}

// Callers depend on the memory being zero: null entries mark what does not exist yet when a
// half-built handle is destroyed. A size of zero or less, or above the limit, returns null just
// like a failed allocation.
void *AllocZero(MInt64 size) {
  if (size <= 0 || size > kMaxAlloc) return nullptr;
  void *p = MMemAlloc(nullptr, MDWord(size));
  if (p) std::memset(p, 0, size_t(size));
  return p;
}

// Byte distance between two horizontally adjacent samples of plane k (the special format
// interleaves its two chroma planes).
MInt32 SampleStep(const MIPPixelInfo &pix, int k) {
  return pix.lBytesPerPixel[k] * (pix.lClass == MIP_CLASS_YUV_SPECIAL && k > 0 ? 2 : 1);
}

// Rounds up so an odd last row keeps its chroma: height 5 with divisor 2 has 3 chroma rows.
// MakeSrcLines and BackUp take the index of the last row from this.
MInt32 ChromaRows(const MIPContext *ctx, int k) {
  const MInt32 v = ctx->pix.lVDiv[k];
  return (ctx->dstHeight + v - 1) / v;
}

// Clears the fields a stage's set-up fills, so that the next stage starts clean.
void ClearEffectFields(MIPContext *c) {
  c->effectId = 0;
  std::memset(c->constants, 0, sizeof c->constants);
  std::memset(c->fill, 0, sizeof c->fill);
  c->mergeFlag = 0;
  c->kernelFlags = 0;
  std::memset(c->holdRegs, 0, sizeof c->holdRegs);
  std::memset(c->clampUpper, 0, sizeof c->clampUpper);
  std::memset(c->clampLower, 0, sizeof c->clampLower);
  c->lut = nullptr;
  c->lutSize = c->lutKind = 0;
  c->scratch = 0;
  // The new context begins as a byte copy of the previous stage's, so this pointer still names
  // that stage's buffer. Left in place, both contexts would free it.
  c->workBuf = nullptr;
  c->workBufSize = 0;
  c->noiseState = 0;
  c->spotShift = c->spotR2 = 0;
  std::memset(c->wb, 0, sizeof c->wb);
  c->gridShift = 0;
  c->gpenCount = 0;
  c->mosaicWhole = 0;
  c->straightenLeftEdge = 0;
}

// Nulling the buffer pointer and size lets this run again on the same context, as happens when
// MIPFreeMemory is followed by MIPDestroy.
void FreeStageOwned(MIPContext *c) {
  MipFreeTable(c);
  MMemFree(nullptr, c->workBuf);
  c->workBuf = nullptr;
  c->workBufSize = 0;
}

// Also cleans up handles whose creation stopped half way, so it goes by entryCount, which is set
// at once, and not by stageCount. Later contexts are copies that carry the first one's shared
// pointers; from them only their own table, work buffer and the context itself are freed.
void DestroyHandle(MIPHandle h) {
  if (!h) return;
  MIPContext *ctx = static_cast<MIPContext *>(h[0]);
  if (ctx) {
    for (MInt32 j = 1; j < ctx->entryCount; ++j) {
      MIPContext *s = static_cast<MIPContext *>(h[j]);
      if (!s) continue;
      FreeStageOwned(s);
      MMemFree(nullptr, s);
    }
    // The arrays of code buffers lie in the same allocation as the first context, so the code must
    // be released before that context is.
    for (MInt32 j = 0; j < ctx->entryCount; ++j) {
      MCodeFree(ctx->code1x1[j]);
      MCodeFree(ctx->code4x2[j]);
    }
    FreeStageOwned(ctx);
    MMemFree(nullptr, ctx->ringBlock);
    MMemFree(nullptr, ctx->workBlock);
    MMemFree(nullptr, ctx->multiRows);
    MMemFree(nullptr, ctx->chromaCache);
    MMemFree(nullptr, ctx);
  }
  MMemFree(nullptr, h);
}

// Forgets everything that links one band to the next: ring positions, the last output rectangle
// and the stages' next rows. The allocations stay. The blur row is reset here for the first
// context; MultiProcess does it for the others when it sees multiFresh.
void ResetBands(MIPContext *ctx) {
  for (MInt32 s = 0; s < ctx->stageCount; ++s)
    std::memset(ctx->stages[s].ringCounter, 0, sizeof ctx->stages[s].ringCounter);
  ctx->continuation = 0;
  std::memset(ctx->lastOut, 0, sizeof ctx->lastOut);
  ctx->multiFresh = 1;
  ctx->blurRow = -1;
}

// Lays the stages' line arrays out in the work block.
MRESULT AllocWorkBlock(MIPContext *ctx) {
  const MInt64 planes = ctx->pix.lPlanes, h = ctx->dstHeight;
  MInt64 entries = 0;
  for (MInt32 s = 0; s < ctx->stageCount; ++s) {
    const MIPStage &st = ctx->stages[s];
    // Source arrays need extra entries for window rows outside the image. Chroma planes get the
    // full height too, although they use fewer rows. Three planes, height 10 and one row above and
    // below take 3 * 12 + 3 * 10 = 66 pointers.
    entries += planes * (MInt64(st.above) + h + st.below) + planes * h;
    if (ctx->hasOverlay) entries += planes * h;
    if (ctx->hasMask) entries += h;
  }
  if (entries > kMaxAlloc / MInt64(sizeof(MByte *))) return MERR_NO_MEMORY;
  MByte **p = static_cast<MByte **>(AllocZero(entries * MInt64(sizeof(MByte *))));
  if (!p) return MERR_NO_MEMORY;
  ctx->workBlock = reinterpret_cast<MByte *>(p);
  for (MInt32 s = 0; s < ctx->stageCount; ++s) {
    MIPStage &st = ctx->stages[s];
    for (MInt64 k = 0; k < planes; ++k) {
      // The array starts st.above entries into its share, which makes indices from -above to h +
      // below - 1 valid. Kernels can then read the window without checking for edges.
      st.srcLines[k] = p + st.above;
      p += st.above + h + st.below;
    }
    for (MInt64 k = 0; k < planes; ++k, p += h) st.dstLines[k] = p;
    if (ctx->hasOverlay)
      for (MInt64 k = 0; k < planes; ++k, p += h) st.ovlLines[k] = p;
    if (ctx->hasMask) {
      st.maskLines[0] = p;
      p += h;
    }
  }
  return MERR_NONE;
}

// Validates the request, builds the first context with its trailing arrays, then sets up one stage
// per unfused entry. The handle is an array of contexts: slot 0 holds shared state and the stage
// table, later slots the contexts of further stages. The output handle is written on success
// alone.
MRESULT CreateIn(const MImageInfo *src, const MImageInfo *dst, const MImageInfo *ovl,
                 const MImageInfo *mask, const MIPEffectList *list, MIPHandle *out) {
  if (!src || !dst || !list || !out || !list->pEffects || list->lEffectCount < 1)
    return MERR_INVALID_PARAM;
  if (src->colorId != dst->colorId || (src->height < 0) != (dst->height < 0))
    return MERR_INVALID_PARAM;
  // The sign is removed in 64 bits because negating the smallest 32-bit height would overflow; its
  // magnitude of 2^31 is then rejected by the limit check.
  const MInt64 h = dst->height < 0 ? -MInt64(dst->height) : dst->height;
  const MInt64 sh = src->height < 0 ? -MInt64(src->height) : src->height;
  if (dst->width < 1 || h < 1 || src->width != dst->width || sh != h || h > kMaxAlloc)
    return MERR_INVALID_PARAM;
  // The smallest 32-bit height is refused here since the overlay and mask heights are negated in
  // 32 bits further down.
  for (const MImageInfo *i : {ovl, mask})
    if (i && (i->width < 1 || i->height == 0 || i->height == MInt32(0x80000000u)))
      return MERR_INVALID_PARAM;
  const MInt32 n = list->lEffectCount;
  for (MInt32 i = 0; i < n && n > 1; ++i)  // a merge loses its overlay beside other entries
    if (list->pEffects[i].dwEffectID == MIP_EFFECT_MERGE) return MERR_UNSUPPORTED;
  MIPPixelInfo pix{};
  const MUInt32 described = dst->colorId == QVCOLOR_NV21 ? kSpecialYuvDesc : dst->colorId;
  if (mbf_GetPixInfo(described, &pix) != MERR_NONE) return MERR_INVALID_PARAM;
  // Rows are aligned to even numbers when MProcessImage splits a YUV rectangle, which keeps chroma
  // rows whole only for divisors up to 2.
  for (int k = 0; k < pix.lPlanes; ++k)
    if (pix.lHDiv[k] > 2 || pix.lVDiv[k] > 2) return MERR_UNSUPPORTED;

  MIPHandle handle = static_cast<MIPHandle>(AllocZero(MInt64(n) * MInt64(sizeof(MVoid *))));
  // One block holds the context, then n stages, then four arrays of n pointers: two of kernel
  // functions and two of code buffers. Sizing by entries is enough, as fusion can only lower the
  // number of stages.
  const MInt64 perEntry = sizeof(MIPStage) + 4 * sizeof(MVoid *);
  MIPContext *ctx =
      handle ? static_cast<MIPContext *>(AllocZero(MInt64(sizeof(MIPContext)) + perEntry * n))
             : nullptr;
  if (!ctx) {
    MMemFree(nullptr, handle);
    return MERR_NO_MEMORY;
  }
  // From here on DestroyHandle can release whatever has been built, so later failures go through
  // it.
  handle[0] = ctx;
  ctx->entryCount = n;
  ctx->stages = reinterpret_cast<MIPStage *>(ctx + 1);
  ctx->fn1x1 = reinterpret_cast<MIPDynKernel *>(ctx->stages + n);
  ctx->fn4x2 = ctx->fn1x1 + n;
  ctx->code1x1 = reinterpret_cast<MCodeBuffer **>(ctx->fn4x2 + n);
  ctx->code4x2 = ctx->code1x1 + n;
  const MInt32 mode = list->lCPUMode;
  ctx->capability = mode == 2 ? 1 : (mode == 3 ? 3 : (mode == 4 ? 5 : 0));
  ctx->srcHeight = MInt32(h);
  ctx->srcWidth = src->width;
  ctx->dstHeight = MInt32(h);
  ctx->dstWidth = dst->width;
  if (ovl) {
    ctx->ovlHeight = ovl->height < 0 ? -ovl->height : ovl->height;
    ctx->ovlWidth = ovl->width;
    ctx->hasOverlay = 1;
  }
  if (mask) {
    ctx->maskHeight = mask->height < 0 ? -mask->height : mask->height;
    ctx->maskWidth = mask->width;
    ctx->hasMask = 1;
  }
  ctx->rgb2yuv = MIP_RGB2YCbCr601;
  ctx->yuv2rgb = MIP_YCbCr6012RGB;
  ctx->pix = pix;
  ctx->multiFresh = 1;
  ctx->blurRow = -1;
  if (pix.lPlanes == 3 && (pix.lHDiv[1] > 1 || pix.lVDiv[1] > 1)) {
    // Point effects in place read shared chroma samples from a copy of their row.
    ctx->chromaCache = static_cast<MByte *>(AllocZero(2 * MInt64(dst->width) + 2));
    if (!ctx->chromaCache) {
      DestroyHandle(handle);
      return MERR_NO_MEMORY;
    }
  }
  // Code generation is decided once, from the first entry; lists with an effect that has no
  // generated step stay on the portable kernels as a whole. Where the generator makes no kernel
  // for a stage, that stage runs the portable kernel. A kernel installed through the portable
  // seam runs every stage.
  ctx->codeGen = MipCodeGenerationOn() && g_portableKernel == MIPEffectProcess_C &&
                 MipGeneratesCode(list->pEffects[0].dwEffectID, dst->colorId);
  for (MInt32 i = 0; i < n && ctx->codeGen; ++i) {
    const MUInt32 id = list->pEffects[i].dwEffectID;
    if (id == MIP_EFFECT_WATER_COLOR || (id >= MIP_EFFECT_MOON_NIGHT && id <= MIP_EFFECT_AUTO_FIX))
      ctx->codeGen = 0;
  }

  MIPContext *cur = ctx;
  // The stage index is i - fused. For three entries of which the first two fuse, entries 0 and 1
  // both set up stage 0 and entry 2 sets up stage 1, so last ends at 1.
  MInt32 fused = 0, last = 0;
  MRESULT r = MERR_NONE;
  for (MInt32 i = 0; i < n; ++i) {
    cur->curIndex = ctx->curIndex = i;
    r = MGetEffectTInfo(cur, list, &ctx->windowSum, &ctx->stages[i - fused]);
    if (r != MERR_NONE) break;
    if (i + 1 < n && MipInFusionSetA(list->pEffects[i].dwEffectID) &&
        MipInFusionSetB(list->pEffects[i + 1].dwEffectID)) {
      ++fused;  // the next entry composes onto this stage's table
      continue;
    }
    last = i - fused;
    // Compilation waits until no further entry fuses into this stage, because the kernels must
    // reflect its finished table.
    if (ctx->codeGen) {
      r = MIP_Compile_1x(cur, last);
      if (r == MERR_NONE) r = MIP_Compile_4x(cur, last);
      if (r != MERR_NONE) break;
    }
    if (i + 1 < n) {  // the next stage is set up in a context of its own
      MIPContext *next = static_cast<MIPContext *>(AllocZero(sizeof(MIPContext)));
      if (!next) {
        r = MERR_NO_MEMORY;
        break;
      }
      // The copy carries over geometry, pixel layout and shared pointers. The effect fields must
      // be cleared before the next set-up runs, or it would inherit this stage's constants and
      // buffers.
      std::memcpy(next, cur, sizeof(MIPContext));
      ClearEffectFields(next);
      next->stageIndex = last + 1;
      // Stored before the next set-up can fail, so that DestroyHandle finds the context.
      handle[last + 1] = next;
      cur = next;
    }
  }
  if (r == MERR_NONE) {
    ctx->stageCount = last + 1;
    // MultiProcess streams plane 0 alone, so formats outside the RGB class are limited to one
    // stage.
    if (ctx->stageCount > 1 && pix.lClass != MIP_CLASS_RGB) r = MERR_UNSUPPORTED;
  }
  if (r == MERR_NONE && ctx->stageCount > 1) {
    for (MInt32 j = 0; j < ctx->stageCount; ++j) {
      MIPContext *s = MipStageContext(handle, j);
      // Clearing these before AllocWorkBlock means no overlay or mask lines are reserved, and
      // ProcessIn will not demand those planes.
      s->hasOverlay = s->hasMask = 0;
      s->stageCount = ctx->stageCount;
    }
    // Four bytes per stage: the next row each stage has to produce, kept between bands.
    ctx->multiRows = static_cast<MInt32 *>(AllocZero(4 * MInt64(ctx->stageCount)));
    if (!ctx->multiRows) r = MERR_NO_MEMORY;
  }
  if (r == MERR_NONE) r = AllocWorkBlock(ctx);
  if (r != MERR_NONE) {
    DestroyHandle(handle);
    return r;
  }
  for (MInt32 j = 1; j < ctx->stageCount; ++j) {
    MIPContext *s = MipStageContext(handle, j);
    // Later contexts were copied before the work block existed and still hold a null pointer to
    // it.
    s->stages = ctx->stages;
    s->workBlock = ctx->workBlock;
  }
  *out = handle;
  return MERR_NONE;
}

// The caller's plane sets, rebased so that pixels are addressed by destination coordinates.
struct Sets {
  MByte *dst[3], *src[3], *ovl[3], *mask;
  MInt32 dstPitch[3], srcPitch[3], ovlPitch[3], maskPitch;
};

// (Re)allocates the backup rings for a rectangle width.
MRESULT EnsureRings(MIPContext *ctx, MInt32 width) {
  MIPStage &first = ctx->stages[0];
  // The rings must survive between bands of equal width, since they hold the rows the next band's
  // window needs. A new width discards them and starts a new band sequence.
  if (first.backupAllocated && first.backupWidth == width) return MERR_NONE;
  const MInt64 aligned = (MInt64(width) + 3) & ~MInt64(3);
  MInt64 perLine = 0;
  for (int k = 0; k < ctx->pix.lPlanes; ++k) perLine += ctx->pix.lBytesPerPixel[k] * aligned;
  const MInt64 size = MInt64(ctx->windowSum) * perLine;
  // Rejects a product that overflowed; AllocZero then applies the limit on the total size.
  if (perLine > 0 && size / perLine != ctx->windowSum) return MERR_NO_MEMORY;
  // The new block is obtained before the old one is released, so a failed allocation leaves the
  // existing rings in place.
  MByte *block = static_cast<MByte *>(AllocZero(size));
  if (!block) return MERR_NO_MEMORY;
  MMemFree(nullptr, ctx->ringBlock);
  ctx->ringBlock = block;
  MByte *p = block;
  for (MInt32 s = 0; s < ctx->stageCount; ++s) {
    MIPStage &st = ctx->stages[s];
    for (int k = 0; k < ctx->pix.lPlanes; ++k) {
      st.ring[k] = p;
      st.ringPitch[k] = MInt32(ctx->pix.lBytesPerPixel[k] * aligned);
      // Rings follow one another stage by stage and plane by plane, so windowSum has to cover the
      // sum of all window heights. Rows are padded to four pixels: width 5 takes room for 8.
      p += MInt64(st.windowHeight) * st.ringPitch[k];
    }
    std::memset(st.ringCounter, 0, sizeof st.ringCounter);
  }
  first.backupAllocated = 1;
  first.backupWidth = width;
  ResetBands(ctx);
  return MERR_NONE;
}

// Takes the next line of stage s's ring of plane k.
MByte *NextRingLine(MIPStage &st, int k) {
  // c[0] is the next slot and c[1] the number of completed rounds, held at 0xFFFF so it cannot
  // fall back to zero. With a window of 3 rows, 7 lines leave c[0] = 1 and c[1] = 2, and ProcessIn
  // recovers 1 + 3 * 2 = 7.
  MUInt16 *c = st.ringCounter[k];
  MByte *line = st.ring[k] + MInt64(c[0]) * st.ringPitch[k];
  if (++c[0] >= st.windowHeight) {
    c[0] = 0;
    if (c[1] < 0xFFFF) ++c[1];
  }
  return line;
}

// Source (and overlay, mask) line arrays of the rows top .. bottom - 1, with the image's edges.
void MakeSrcLines(MIPContext *ctx, MIPStage &st, const Sets &s, const MInt32 *r) {
  const MIPPixelInfo &pix = ctx->pix;
  for (int k = 0; k < pix.lPlanes; ++k) {
    const MInt32 v = pix.lVDiv[k], rows = ChromaRows(ctx, k);
    // Entries outside a .. b are left as they are. Rows just above the band still point at the
    // ring copies BackUp made for the previous one, which is how a window reaches across the band
    // border.
    const MInt32 a = r[1] / v, b = (r[3] - 1) / v;
    MIPLines lines = st.srcLines[k];
    for (MInt32 y = a; y <= b; ++y) lines[y] = Off(s.src[k], MInt64(y) * s.srcPitch[k]);
    if (r[1] == 0)
      for (MInt32 y = 1; y <= st.above; ++y) lines[-y] = lines[0];
    if (r[3] == ctx->dstHeight)
      for (MInt32 y = 0; y < st.below; ++y) lines[rows + y] = lines[rows - 1];
    // Overlay lines are indexed by luma row for every plane, unlike source lines. With ovlY = 3
    // and a vertical divisor of 2, row 6 maps to overlay chroma row 1.
    if (ctx->hasOverlay)
      for (MInt32 y = r[1]; y < r[3]; ++y)
        st.ovlLines[k][y] = Off(s.ovl[k], MInt64((y - ctx->ovlY) / v) * s.ovlPitch[k]);
  }
  if (ctx->hasMask)
    for (MInt32 y = r[1]; y < r[3]; ++y)
      st.maskLines[0][y] = Off(s.mask, MInt64(y - ctx->maskY) * s.maskPitch);
}

// Destination lines of the output rows: the destination pointer addresses the output's first
// pixel, shifted by where the processing rectangle starts in the given one.
void MakeDstLines(MIPContext *ctx, MIPStage &st, const Sets &s, const MInt32 *proc,
                  const MInt32 *outR) {
  const MIPPixelInfo &pix = ctx->pix;
  for (int k = 0; k < pix.lPlanes; ++k) {
    const MInt32 v = pix.lVDiv[k], hd = pix.lHDiv[k];
    // Cancels the rebasing by the processing rectangle. If the band starts at row 16 but output
    // starts at 14, the base is two pitches; row 14 then lands on the caller's first destination
    // row.
    const MInt64 base = MInt64(proc[1] / v - outR[1] / v) * s.dstPitch[k] +
                        MInt64(SampleStep(pix, k)) * (proc[0] / hd - outR[0] / hd);
    for (MInt32 y = outR[1] / v; y <= (outR[3] - 1) / v; ++y)
      st.dstLines[k][y] = Off(s.dst[k], base + MInt64(y) * s.dstPitch[k]);
  }
}

// Copies or fills the planes the stage's flags name, over the output rectangle.
void ApplyPlaneFlags(MIPContext *ctx, const MIPStage &st, const Sets &s, const MInt32 *o) {
  const MIPPixelInfo &pix = ctx->pix;
  for (int k = 0; k < pix.lPlanes; ++k) {
    // Bits 0 to 2 ask for a fill of planes 0 to 2, bits 3 to 5 for a copy. Flags of 0x30 therefore
    // copy planes 1 and 2.
    const bool copy = (st.planeFlags >> (3 + k)) & 1, fill = (st.planeFlags >> k) & 1;
    if (!copy && !fill) continue;
    if (!s.dst[k]) continue;
    // In place there is nothing to copy, so the plane is left alone, unless its fill bit is set
    // too, in which case it is filled.
    const bool doCopy = copy && s.src[k] && s.src[k] != s.dst[k];
    if (!doCopy && !fill) continue;
    const MInt32 v = pix.lVDiv[k], hd = pix.lHDiv[k], step = SampleStep(pix, k);
    const MInt32 left = k == 0 ? o[0] : (o[0] & ~1) / hd, right = (o[2] - 1) / hd + 1;
    for (MInt32 y = o[1] / v; y <= (o[3] - 1) / v; ++y) {
      MByte *d = st.dstLines[k][y];
      const MByte *sl = st.srcLines[k][y];
      if (step == pix.lBytesPerPixel[k]) {
        const size_t bytes = size_t(right - left) * step;
        if (doCopy)
          std::memcpy(d + MInt64(left) * step, sl + MInt64(left) * step, bytes);
        else
          std::memset(d + MInt64(left) * step, st.fillValue[k], bytes);
        continue;
      }
      // Interleaved chroma is written sample by sample, because the bytes between belong to the
      // other plane.
      for (MInt32 x = left; x < right; ++x)
        d[MInt64(x) * step] = doCopy ? sl[MInt64(x) * step] : MByte(st.fillValue[k]);
    }
  }
}

// Copies the band's last rows into the first stage's ring, so that the caller may refill its
// source buffer with the next band.
void BackUp(MIPContext *ctx, const MInt32 *r) {
  MIPStage &st = ctx->stages[0];
  // The next band's window reaches back over at most above + below rows. A shorter band saves just
  // its own rows, and older ones stay in the ring.
  const MInt32 n = r[3] - r[1] < st.above + st.below ? r[3] - r[1] : st.above + st.below;
  if (n <= 0) return;
  const MIPPixelInfo &pix = ctx->pix;
  for (int k = 0; k < pix.lPlanes; ++k) {
    const MInt32 v = pix.lVDiv[k], hd = pix.lHDiv[k], step = SampleStep(pix, k);
    const MInt32 c0 = r[0] / hd, c1 = (r[2] - 1) / hd + 1, rows = ChromaRows(ctx, k);
    MIPLines lines = st.srcLines[k];
    const MInt32 a = (r[3] - n) / v, b = (r[3] - 1) / v;
    for (MInt32 y = a; y <= b; ++y) {
      MByte *line = NextRingLine(st, k);
      // The length stops at the last sample's own bytes instead of a full step. For the chroma
      // plane that starts one byte into the pair, a full step would read past the end of the row.
      std::memcpy(line, lines[y] + MInt64(c0) * step,
                  size_t(c1 - c0 - 1) * step + size_t(pix.lBytesPerPixel[k]));
      // Shifted left by the first column so that the ring copy is still addressed by image column,
      // like the source row it replaces.
      lines[y] = Off(line, -MInt64(c0) * step);
    }
    // The repeated edge entries still point at the caller's row 0, which may be gone by the next
    // band, so they are moved to the ring copy. The bottom edge is treated likewise.
    if (a == 0)
      for (MInt32 y = 1; y <= st.above; ++y) lines[-y] = lines[0];
    if (b == rows - 1)
      for (MInt32 y = 0; y < st.below; ++y) lines[rows + y] = lines[rows - 1];
  }
}

// Both address and pitch must be multiples of four; then every row of the plane starts aligned,
// not just the first.
bool Aligned4(const MIPPlanes *p, int k) {
  return (reinterpret_cast<uintptr_t>(p->plane[k]) & 3u) == 0 && (p->pitch[k] & 3) == 0;
}

// Bit 2 stands for plane 0 of source and destination, bit 1 for all their planes, 4 for the
// overlay and 8 for the mask. An aligned RGB pair gives 3. MProcessImage picks its kernels from
// this.
MInt32 AlignedSets(const MIPPixelInfo &pix, const MIPPlanes *dst, const MIPPlanes *src,
                   const MIPPlanes *ovl, const MIPPlanes *mask) {
  MInt32 bits = 0;
  if (Aligned4(dst, 0) && Aligned4(src, 0)) bits |= 2;
  bool all = (bits & 2) != 0;
  for (int k = 1; k < pix.lPlanes; ++k) all = all && Aligned4(dst, k) && Aligned4(src, k);
  if (all) bits |= 1;
  if (ovl && Aligned4(ovl, 0)) bits |= 4;
  if (mask && Aligned4(mask, 0)) bits |= 8;
  return bits;
}

// One stage may run generated code while another uses the portable kernel. The latter takes the
// stage's own context from the handle, whereas generated code is called with line arrays and a
// rectangle.
MRESULT RunStage(MIPContext *ctx, MIPHandle h, MInt32 s, const MInt32 *rect) {
  if (ctx->codeGen && (ctx->fn1x1[s] || ctx->fn4x2[s])) return MProcessImage(ctx, s, rect);
  MIPStage &st = ctx->stages[s];
  return MRESULT(g_portableKernel(MipStageContext(h, s), rect, st.dstLines, st.srcLines,
                                  st.ovlLines, st.maskLines[0]));
}

MRESULT MultiProcess(MIPContext *ctx, MIPHandle h, const Sets &s, const MInt32 *proc,
                     MInt32 *outRect);

// Common path of processing and merging: check, rebase the planes, clip, work out which rows can
// be output now, run the stage and save rows for the next band. On input the rectangle tells which
// source pixels the planes hold; on return it tells which pixels were written.
MRESULT ProcessIn(MIPHandle handle, const MIPPlanes *dst, const MIPPlanes *src,
                  const MIPPlanes *ovl, const MIPPlanes *mask, MInt32 *rect, const MInt32 *pos,
                  bool merge) {
  if (!handle || !handle[0]) return MERR_INVALID_PARAM;
  MIPContext *ctx = static_cast<MIPContext *>(handle[0]);
  if (ctx->freed) return MERR_BAD_STATE;
  if (!dst || !src) return MERR_INVALID_PARAM;
  const MIPPixelInfo &pix = ctx->pix;
  for (int k = 0; k < pix.lPlanes; ++k)
    if (!dst->plane[k] || !src->plane[k]) return MERR_INVALID_PARAM;
  if (ctx->hasOverlay && (!ovl || !ovl->plane[0])) return MERR_INVALID_PARAM;
  if (ctx->hasMask && (!mask || !mask->plane[0])) return MERR_INVALID_PARAM;
  const MInt32 w = ctx->dstWidth, hgt = ctx->dstHeight;
  MInt32 g[4] = {0, 0, w, hgt};
  if (rect) std::memcpy(g, rect, sizeof g);
  if (g[1] >= g[3] || g[0] >= g[2]) return MERR_INVALID_PARAM;
  const MInt32 ox = pos ? pos[0] : 0, oy = pos ? pos[1] : 0, mx = pos ? pos[2] : 0,
               my = pos ? pos[3] : 0;

  Sets s{};
  for (int k = 0; k < pix.lPlanes; ++k) {
    const MInt32 v = pix.lVDiv[k], hd = pix.lHDiv[k], step = SampleStep(pix, k);
    s.dstPitch[k] = dst->pitch[k];
    s.srcPitch[k] = src->pitch[k];
    MInt64 off = 0, ovlOff = 0;
    if (rect) {
      // Moves the pointer so that image coordinates can be used directly. With a rectangle at (8,
      // 16), pitch 100 and 3 bytes per pixel, the offset is -1600 - 24 = -1624. Without a
      // rectangle the planes are taken to start at the image origin.
      off = -MInt64(g[1] / v) * dst->pitch[k] - MInt64(step) * (g[0] / hd);
      ovlOff =
          -MInt64((g[1] - oy) / v) * (ovl ? ovl->pitch[k] : 0) - MInt64(step) * ((g[0] - ox) / hd);
    }
    s.dst[k] = Off(dst->plane[k], off);
    s.src[k] = Off(src->plane[k],
                   rect ? -MInt64(g[1] / v) * src->pitch[k] - MInt64(step) * (g[0] / hd) : 0);
    if (ctx->hasOverlay) {  // rebased to the overlay's origin
      s.ovlPitch[k] = ovl->pitch[k];
      s.ovl[k] = Off(ovl->plane[k], ovlOff);
    }
  }
  if (ctx->hasMask) {  // rebased to the mask's origin
    s.maskPitch = mask->pitch[0];
    const MInt64 off = rect ? -MInt64(g[1] - my) * mask->pitch[0] - (g[0] - mx) : 0;
    s.mask = Off(mask->plane[0], off);
  }
  (void)merge;
  ctx->ovlX = ox, ctx->ovlY = oy, ctx->maskX = mx, ctx->maskY = my;

  MRESULT r = EnsureRings(ctx, g[2] - g[0]);
  if (r != MERR_NONE) return r;
  for (int k = 0; k < 3; ++k) {
    ctx->dstPlane[k] = s.dst[k], ctx->srcPlane[k] = s.src[k], ctx->ovlPlane[k] = s.ovl[k];
    ctx->dstPitch[k] = s.dstPitch[k], ctx->srcPitch[k] = s.srcPitch[k];
    ctx->ovlPitch[k] = s.ovlPitch[k];
  }
  ctx->maskPlane[0] = s.mask;
  ctx->maskPitch[0] = s.maskPitch;
  // Tested on the caller's own pointers, which address the rectangle's first pixel, not on the
  // rebased ones.
  ctx->alignedSets =
      AlignedSets(pix, dst, src, ctx->hasOverlay ? ovl : nullptr, ctx->hasMask ? mask : nullptr);

  // Processing rectangle: merges cover the overlay and the mask only.
  MInt32 p[4] = {g[0], g[1], g[2], g[3]};
  if (ctx->mergeFlag) {
    if (ctx->hasOverlay) {
      p[0] = p[0] > ox ? p[0] : ox, p[1] = p[1] > oy ? p[1] : oy;
      // The far edges are added in 64 bits, since a large offset plus the overlay size could
      // overflow 32.
      const MInt64 rr = MInt64(ox) + ctx->ovlWidth, bb = MInt64(oy) + ctx->ovlHeight;
      if (rr < p[2]) p[2] = MInt32(rr);
      if (bb < p[3]) p[3] = MInt32(bb);
    }
    if (ctx->hasMask) {
      p[0] = p[0] > mx ? p[0] : mx, p[1] = p[1] > my ? p[1] : my;
      const MInt64 rr = MInt64(mx) + ctx->maskWidth, bb = MInt64(my) + ctx->maskHeight;
      if (rr < p[2]) p[2] = MInt32(rr);
      if (bb < p[3]) p[3] = MInt32(bb);
    }
  }
  p[0] = p[0] < 0 ? 0 : p[0], p[1] = p[1] < 0 ? 0 : p[1];
  p[2] = p[2] > w ? w : p[2], p[3] = p[3] > hgt ? hgt : p[3];
  // A merge that misses the image, overlay or mask succeeds without writing pixels, leaving the
  // caller's rectangle and the band state as they were.
  if (p[1] >= p[3] || p[0] >= p[2]) return MERR_NONE;
  std::memcpy(ctx->rect, p, sizeof p);

  // Band state: a call that does not continue the previous band starts a new sequence.
  if (p[1] != ctx->prevRect[3] || p[0] != ctx->prevRect[0] || p[2] != ctx->prevRect[2])
    ResetBands(ctx);
  std::memcpy(ctx->prevRect, p, sizeof p);

  if (ctx->stageCount > 1) return MultiProcess(ctx, handle, s, p, rect);

  MIPStage &st = ctx->stages[0];
  MInt32 o[4];
  // From the image top, output resumes where the previous band stopped. With 2 window rows above
  // and below, height 30 and bands of 10, the outputs are rows 0 to 7, 8 to 17 and 18 to 29.
  if (p[1] == 0 || ctx->continuation) {
    if (p[1] == 0) ctx->continuation = 1;
    o[1] = p[1] - st.above;
  } else {
    // For a sequence starting inside the image, the rows held in the ring decide how far back
    // output can go. With st.above = 2 and nothing held, back is -2, so a band at row 10 starts
    // output at 12; with 4 rows held it is 2.
    const MInt32 held = st.ringCounter[0][0] + st.windowHeight * st.ringCounter[0][1];
    const MInt32 back = st.above < held - st.above ? st.above : held - st.above;
    o[1] = p[1] - back;
  }
  if (o[1] < ctx->lastOut[3]) o[1] = ctx->lastOut[3];
  // Rows whose window reaches below the band wait for the next one, except at the image bottom,
  // where the last row is repeated.
  o[3] = p[3] >= hgt ? hgt : p[3] - st.below;
  o[0] = p[0] + (p[0] != 0 ? st.colsLeft : 0);
  o[2] = p[2] - (p[2] != w ? st.colsRight : 0);
  const bool empty = o[1] >= o[3] || o[0] >= o[2];
  // Collapsed so that the caller sees no rows written; lastOut keeps the previous output, and the
  // next band continues from there.
  if (empty) o[2] = o[0], o[3] = o[1];
  if (rect) std::memcpy(rect, o, sizeof o);
  if (!empty) std::memcpy(ctx->lastOut, o, sizeof o);

  // Done even if nothing can be output yet, because BackUp copies the band's rows through these
  // entries.
  MakeSrcLines(ctx, st, s, p);
  if (!empty) {
    MakeDstLines(ctx, st, s, p, o);
    ctx->srcCols[0] = p[0], ctx->srcCols[1] = p[2];
    r = RunStage(ctx, handle, 0, o);
    ApplyPlaneFlags(ctx, st, s, o);
  }
  // Must come after the kernel: it redirects the line entries to the ring, so that nothing needed
  // later depends on the caller's source buffer.
  BackUp(ctx, p);
  return r;
}

// Several stages (RGB only): stage j's output rows feed stage j + 1 through its ring, row by
// row, as soon as the rows a stage reads are there; the last stage writes the destination.
MRESULT MultiProcess(MIPContext *ctx, MIPHandle h, const Sets &s, const MInt32 *p,
                     MInt32 *outRect) {
  const MInt32 n = ctx->stageCount, hgt = ctx->dstHeight, w = ctx->dstWidth;
  const MInt32 bpp = ctx->pix.lBytesPerPixel[0];
  MInt32 *rows = ctx->multiRows;
  // Sets each stage's first row for a new sequence. Below the image top every stage loses its
  // window rows in turn: starting at row 10 with 1 and 2 rows above gives first rows 11 and 13.
  if (ctx->multiFresh) {
    MInt32 start = p[1];
    for (MInt32 j = 0; j < n; ++j) {
      MipStageContext(h, j)->blurRow = -1;
      start = p[1] == 0 ? 0 : start + ctx->stages[j].above;
      rows[j] = start < hgt ? start : hgt;
    }
    ctx->multiFresh = 0;
  }
  MInt32 lft[16], rgt[16];
  MInt32 *cl = n <= 16 ? lft : static_cast<MInt32 *>(AllocZero(8 * MInt64(n)));
  if (!cl) return MERR_NO_MEMORY;
  MInt32 *cr = n <= 16 ? rgt : cl + n;
  MInt32 l = p[0], r = p[2];
  // The usable columns shrink stage by stage on sides that are not image edges, so cl and cr hold
  // the running limits, not those of a single window.
  for (MInt32 j = 0; j < n; ++j) {
    l += p[0] != 0 ? ctx->stages[j].colsLeft : 0;
    r -= p[2] != w ? ctx->stages[j].colsRight : 0;
    cl[j] = l, cr[j] = r;
  }
  MakeSrcLines(ctx, ctx->stages[0], s, p);
  const MInt32 outTop = rows[n - 1];
  MInt32 o[4] = {cl[n - 1], outTop, cr[n - 1], outTop};
  MRESULT result = MERR_NONE;
  // The caller's pointer addresses the first pixel the last stage outputs, so the offset between
  // that pixel and the band's corner is undone here.
  const MInt64 dstBase = MInt64(p[1] - outTop) * s.dstPitch[0] + MInt64(bpp) * (p[0] - cl[n - 1]);
  bool progress = cl[n - 1] < cr[n - 1];
  // Each pass lets a stage produce at most one row. The loop ends when none can advance, either
  // finished or waiting for input; the counters in rows carry the work over to the next band.
  while (progress && result == MERR_NONE) {
    progress = false;
    for (MInt32 j = 0; j < n && result == MERR_NONE; ++j) {
      MIPStage &st = ctx->stages[j];
      const MInt32 row = rows[j];
      if (row >= hgt) continue;
      const MInt32 fed = j == 0 ? (p[3] >= hgt ? hgt : p[3]) : rows[j - 1];
      // The last input row this window reads, held at the image's last row. With st.below = 1, row
      // 9 needs row 10, so while only rows 0 to 9 are there it waits.
      const MInt32 need = row + st.below < hgt - 1 ? row + st.below : hgt - 1;
      if (need >= fed) continue;
      MByte *line;
      if (j == n - 1) {
        line = Off(s.dst[0], dstBase + MInt64(row) * s.dstPitch[0]);
      } else {
        MIPStage &nx = ctx->stages[j + 1];
        // Writing further ahead could reuse the slot of a row that the next stage's window still
        // has to read.
        if (row >= rows[j + 1] + nx.below + 1) continue;  // the next ring is full
        // Slots are chosen by row modulo the window height, so no ring counter is needed for
        // stages after the first. The shift by p[0] keeps columns in image coordinates.
        line =
            Off(nx.ring[0] + MInt64(row % nx.windowHeight) * nx.ringPitch[0], -MInt64(p[0]) * bpp);
        nx.srcLines[0][row] = line;
        if (row == 0)
          for (MInt32 y = 1; y <= nx.above; ++y) nx.srcLines[0][-y] = line;
        if (row == hgt - 1)
          for (MInt32 y = 0; y < nx.below; ++y) nx.srcLines[0][hgt + y] = line;
      }
      st.dstLines[0][row] = line;
      const MInt32 rc[4] = {cl[j], row, cr[j], row + 1};
      // The first stage reads the caller's rows, each later one what the stage before wrote.
      MInt32 *cols = MipStageContext(h, j)->srcCols;
      cols[0] = j == 0 ? p[0] : cl[j - 1], cols[1] = j == 0 ? p[2] : cr[j - 1];
      result = RunStage(ctx, h, j, rc);
      rows[j] = row + 1;
      progress = true;
    }
  }
  if (cl != lft) MMemFree(nullptr, cl);
  o[3] = rows[n - 1] > outTop ? rows[n - 1] : outTop;
  if (o[0] >= o[2]) o[2] = o[0], o[3] = o[1];
  if (outRect) std::memcpy(outRect, o, sizeof o);
  if (o[1] < o[3]) std::memcpy(ctx->lastOut, o, sizeof o);
  // Only the first stage's input belongs to the caller and needs saving; later stages already keep
  // their rows in their rings.
  BackUp(ctx, p);
  return result;
}

}  // namespace

// Returns the previous kernel so the caller can put it back; passing null restores the built-in
// one.
MIPKernelFn MipSetPortableKernel(MIPKernelFn fn) {
  MIPKernelFn old = g_portableKernel;
  g_portableKernel = fn ? fn : MIPEffectProcess_C;
  return old;
}

MIPKernelFn MipPortableKernel(void) {
  return g_portableKernel;
}

// Runs a stage's generated kernels, giving the block kernel the aligned middle of the rectangle
// and the per-pixel one the rest. If the stage has neither kernel it reports success without
// drawing, which RunStage avoids by checking first.
MRESULT MProcessImage(MIPContext *ctx, MInt32 s, const MInt32 *rect) {
  MIPDynKernel f1 = ctx->fn1x1[s], f4 = ctx->fn4x2[s];
  if (!f1 && !f4) return MERR_NONE;
  if (!rect) return MERR_INVALID_PARAM;
  MIPStage &st = ctx->stages[s];
  const MInt32 l = rect[0], t = rect[1], r = rect[2], b = rect[3];
  // Clips to the requested rectangle and drops empty pieces, so the split below may pass strips
  // that are empty or reach too far.
  auto call = [&](MIPDynKernel f, MInt32 cl, MInt32 ct, MInt32 cr, MInt32 cb) {
    cl = cl < l ? l : cl, ct = ct < t ? t : ct, cr = cr > r ? r : cr, cb = cb > b ? b : cb;
    if (!f || cl >= cr || ct >= cb) return;
    const MInt32 rc[4] = {cl, ct, cr, cb};
    f(rc, st.dstLines, st.srcLines, st.ovlLines, &st.maskLines[0]);
  };
  const MUInt32 id = ctx->pix.dwColorID;
  const bool rgb = ctx->pix.lClass == MIP_CLASS_RGB;
  // Mirror clamps its reads to the rectangle, noise draws its numbers in the rectangle's pixel
  // order, and the rows of several stages are one line each: their whole rectangle goes to the
  // per-pixel function.
  if ((ctx->effectId == MIP_EFFECT_MOSAIC && (id == QVCOLOR_RGB888 || id == QVCOLOR_BGR888)) ||
      (ctx->effectId == MIP_EFFECT_STRAIGHTEN && !rgb && l != 0) ||
      ctx->effectId == MIP_EFFECT_MIRROR || ctx->effectId == MIP_EFFECT_NOISE ||
      ctx->stageCount > 1) {
    call(f1 ? f1 : f4, l, t, r, b);
    return MERR_NONE;
  }
  const auto i4 = [](MInt64 v) { return (v & 3) == 0; };
  const MInt32 al = ctx->alignedSets;
  if (ctx->mergeFlag) {
    const MInt32 *pr = ctx->rect;
    // A merge is not split: the block kernel takes the whole area if the planes are aligned and
    // all four edges are multiples of four, and otherwise the per-pixel kernel does.
    bool ok = (al & 2) && i4(pr[0]) && i4(pr[1]) && i4(pr[2]) && i4(pr[3]) && pr[2] - pr[0] > 3 &&
              pr[3] - pr[1] > 3;
    if (ctx->hasMask)
      ok = ok && (al & 8);
    else if (ctx->hasOverlay)
      ok = ok && (al & 4);
    call(ok && f4 ? f4 : f1, pr[0], pr[1], pr[2], pr[3]);
    return MERR_NONE;
  }
  if (!(al & 1)) {
    call(f1, l, t, r, b);
    return MERR_NONE;
  }
  // Left rounds up and right rounds down: columns 3 to 17 give a middle of 4 to 15 and strips of 1
  // and 2 columns. YUV rows are rounded to even ones so that the middle holds whole chroma rows.
  const MInt32 il = (l + 3) & ~3;
  MInt32 ir = r & ~3, it = t, ib = b;
  if (!rgb) it = (t + 1) & ~1, ib = b & ~1;
  // In a narrow rectangle the middle vanishes. For l = 5 and r = 7, il is 8 and ir would be 4;
  // raising ir to 8 lets the left strip, clipped to 7, cover everything and leaves the right one
  // empty.
  if (ir < il) ir = il;
  if (ib < it) ib = it;
  if (il < ir && it < ib) call(f4 ? f4 : f1, il, it, ir, ib);
  // The strips above and below span the full width and the side strips just the middle rows, so no
  // pixel is processed twice, which matters when working in place.
  call(f1, l, t, r, it);
  call(f1, l, ib, r, b);
  call(f1, l, it, il, ib);
  call(f1, ir, it, r, ib);
  return MERR_NONE;
}

MRESULT MIPCreate(const MImageInfo *src, const MImageInfo *dst, const MIPEffectList *list,
                  MIPHandle *handle) {
  return CreateIn(src, dst, nullptr, nullptr, list, handle);
}

MRESULT MIPCreateMerge(const MImageInfo *src, const MImageInfo *dst, const MImageInfo *overlay,
                       const MImageInfo *mask, const MIPEffectList *list, MIPHandle *handle) {
  return CreateIn(src, dst, overlay, mask, list, handle);
}

MRESULT MIPProcess(MIPHandle handle, const MIPPlanes *dst, const MIPPlanes *src, MRECT *rect) {
  return ProcessIn(handle, dst, src, nullptr, nullptr, reinterpret_cast<MInt32 *>(rect), nullptr,
                   false);
}

// The placement is read as two runs of four integers, the rectangle from left on and the offsets
// from overlayX on, so the order of its fields matters. The rectangle part is overwritten with the
// area written; a null placement means the whole image with zero offsets.
MRESULT MIPMerge(MIPHandle handle, const MIPPlanes *dst, const MIPPlanes *src,
                 const MIPPlanes *overlay, const MIPPlanes *mask, MIPPlacement *placement) {
  return ProcessIn(handle, dst, src, overlay, mask, placement ? &placement->left : nullptr,
                   placement ? &placement->overlayX : nullptr, true);
}

MRESULT MIPDestroy(MIPHandle handle) {
  DestroyHandle(handle);
  return MERR_NONE;
}

MRESULT MIPDestroyMerge(MIPHandle handle) {
  return MIPDestroy(handle);
}

// Releases rings, line arrays, tables and work buffers but keeps the contexts and generated code.
// Processing then returns MERR_BAD_STATE, while the rectangle and line queries still work from the
// stage data. MIPDestroy is still needed to release the handle.
MRESULT MIPFreeMemory(MIPHandle handle) {
  if (!handle || !handle[0]) return MERR_NONE;
  MIPContext *ctx = static_cast<MIPContext *>(handle[0]);
  MMemFree(nullptr, ctx->ringBlock);
  ctx->ringBlock = nullptr;
  for (MInt32 s = 0; s < ctx->stageCount; ++s) {
    MIPStage &st = ctx->stages[s];
    for (int k = 0; k < 3; ++k) st.ring[k] = nullptr;
    st.backupAllocated = 0;
  }
  MMemFree(nullptr, ctx->workBlock);
  ctx->workBlock = nullptr;
  for (MInt32 j = 0; j < ctx->entryCount; ++j)
    if (handle[j]) FreeStageOwned(static_cast<MIPContext *>(handle[j]));
  ctx->freed = 1;
  return MERR_NONE;
}

// Makes the next call begin a new band sequence even if its rectangle directly follows the
// previous one.
MRESULT MIPCalcRectReset(MIPHandle handle) {
  if (!handle || !handle[0]) return MERR_INVALID_PARAM;
  ResetBands(static_cast<MIPContext *>(handle[0]));
  return MERR_NONE;
}

MRESULT MIPCalcRect(MIPHandle handle, MRECT *outRect, MRECT *inRect) {
  if (!handle || !handle[0] || !outRect || !inRect) return MERR_INVALID_PARAM;
  const MIPContext *ctx = static_cast<MIPContext *>(handle[0]);
  MInt32 above = 0, below = 0, cl = 0, cr = 0;
  for (MInt32 s = 0; s < ctx->stageCount; ++s) {
    above += ctx->stages[s].above, below += ctx->stages[s].below;
    cl += ctx->stages[s].colsLeft, cr += ctx->stages[s].colsRight;
  }
  const MInt32 w = ctx->dstWidth, h = ctx->dstHeight;
  MRECT &o = *outRect, &i = *inRect;
  // Any non-zero output field selects the direction from output to required input. With 2 window
  // rows each way, output rows 8 to 17 need input rows 6 to 19, whereas input rows 10 to 19 alone
  // yield output rows 12 to 17.
  if (o.left || o.top || o.right || o.bottom) {
    i.left = MipClampI(o.left - cl, 0, w), i.top = MipClampI(o.top - above, 0, h);
    i.right = MipClampI(MInt32(MInt64(o.right) + cr > w ? w : o.right + cr), 0, w);
    i.bottom = MipClampI(MInt32(MInt64(o.bottom) + below > h ? h : o.bottom + below), 0, h);
  } else {
    o.top = i.top == 0 ? 0 : i.top + above;
    o.left = i.left == 0 ? 0 : i.left + cl;
    o.bottom = i.bottom >= h ? h : i.bottom - below;
    o.right = i.right >= w ? w : i.right - cr;
    if (o.top >= o.bottom || o.left >= o.right) o = MRECT{0, 0, 0, 0};
  }
  // Where the input touches an image edge, the output is extended to it as well. A requested top
  // of 1 with 2 rows above needs input from row 0, so the output top becomes 0.
  if (i.top == 0) o.top = 0;
  if (i.left == 0) o.left = 0;
  if (i.bottom == h) o.bottom = h;
  if (i.right == w) o.right = w;
  return MERR_NONE;
}

MRESULT MIPGetMaxOutLine(MIPHandle handle, MUInt32 lines, MUInt32 *result) {
  if (!handle || !handle[0] || !result) return MERR_INVALID_PARAM;
  const MIPContext *ctx = static_cast<MIPContext *>(handle[0]);
  // Adds the rows below that all stages together hold back, capped at the image height. For 8
  // lines and stages with 2 and 1 rows below the result is 11, or 10 if the image has 10 rows.
  MUInt64 v = lines;
  for (MInt32 s = 0; s < ctx->stageCount; ++s) v += MUInt32(ctx->stages[s].below);
  *result = MUInt32(v > MUInt64(ctx->srcHeight) ? MUInt64(ctx->srcHeight) : v);
  return MERR_NONE;
}

MRESULT ImageProcessGetVersionInfo(MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text,
                                   MUInt32 textSize) {
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (build) *build = 8;
  // The text needs nine bytes including its terminator, which the memset supplies; a smaller
  // buffer is left untouched and the call still succeeds.
  if (text && textSize > 8) {
    std::memset(text, 0, 9);
    std::memcpy(text, "11072008", 8);
  }
  return MERR_NONE;
}
