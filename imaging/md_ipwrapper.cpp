// The bitmap merge through the effects engine and the wrappers that own effect pipelines. The
// merge runs the merge effect over the destination in place; positions outside the destination
// are clipped through offsets, so no plane pointer is ever formed outside its image.
#include <initializer_list>

#include "imaging/mdutils_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmdutils.h"
#include "qvui/qvmem.h"

namespace {

// Builds effect pipelines inside small heap wrappers and uses one to blend an overlay, optionally
// through a mask, into a bitmap. Both public creators pack their arguments and pass a creation
// callback to one shared routine, which hands out the wrapper and its handle only on success. The
// handle still belongs to the wrapper and dies with it. The merge validates its bitmaps, creates a
// pipeline, finds the common rectangle, runs the effect on it and destroys the wrapper again.
MRESULT CreateWrapper(MdIPWrapper **wrapper, MIPHandle *handle,
                      MRESULT (*create)(MIPHandle *, const void *), const void *args) {
  MdIPWrapper *w = static_cast<MdIPWrapper *>(MMemAlloc(nullptr, sizeof(MdIPWrapper)));
  if (!w) {
    *wrapper = nullptr;
    return MERR_NO_MEMORY;
  }
  // Cleared before creation so that MdIPWrapperDestroy can tell, after a failure, whether there is
  // a pipeline to destroy.
  w->handle = nullptr;
  // Points into the wrapper itself, so a wrapper must not be copied or moved to another address.
  w->self = &w->handle;
  MRESULT r = create(&w->handle, args);
  // Success without a handle is turned into an error, so callers never receive a null handle with
  // MERR_NONE.
  if (r == MERR_NONE && !w->handle) r = MERR_UNKNOWN;
  if (r != MERR_NONE) {
    MdIPWrapperDestroy(w);
    *wrapper = nullptr;
    return r;
  }
  *wrapper = w;
  *handle = w->handle;
  return MERR_NONE;
}

// Holds borrowed pointers to the creator's arguments, used only during the creation callback.
struct MergeArgs {
  const MImageInfo *src, *dst, *overlay, *mask;
  const MIPEffectList *list;
};

// Plane pointers of a bitmap advanced to pixel (x, y), both non-negative.
void PlanesAt(const MBITMAP *bm, MInt32 x, MInt32 y, MIPPlanes *out) {
  MUInt32 hSub = 1, vSub = 1, bpp = 8, count = 1, interleave = 1;
  MdUtilsFormatColorIDEx(bm->colorId, &hSub, &vSub, &bpp, &count, &interleave);
  const MInt64 bytes = bpp / 8;
  *out = MIPPlanes{};
  // The products are computed in 64 bits, so large rows times pitch do not overflow a 32-bit
  // integer.
  out->plane[0] = bm->plane[0] + MInt64(x) * bytes + MInt64(y) * bm->pitch[0];
  out->pitch[0] = bm->pitch[0];
  if (count != 3) return;
  // For V/U pairs with 2x2 subsampling, pixel (5, 3) maps to sample 2 of chroma row 1, 4 bytes
  // into that row.
  for (int k = 1; k < 3; ++k) {
    // Chroma sample x / hSub (a pair of interleave bytes per sample).
    out->plane[k] = bm->plane[k] + bytes * MInt64(interleave) * (x / MInt32(hSub)) +
                    MInt64(y / MInt32(vSub)) * bm->pitch[k];
    out->pitch[k] = bm->pitch[k];
  }
}

}  // namespace

MRESULT MdIPWrapperCreateEX(MHandle, MdIPWrapper **wrapper, const MImageInfo *src,
                            const MImageInfo *dst, const MIPEffectList *list, MIPHandle *handle) {
  if (!src || !dst || !list || !wrapper || !handle) return MERR_INVALID_PARAM;
  const MergeArgs a{src, dst, nullptr, nullptr, list};
  return CreateWrapper(
      wrapper, handle,
      [](MIPHandle *h, const void *p) {
        const MergeArgs *m = static_cast<const MergeArgs *>(p);
        return MIPCreate(m->src, m->dst, m->list, h);
      },
      &a);
}

MRESULT MdIPMergeWrapperCreateEX(MHandle, MdIPWrapper **wrapper, const MImageInfo *src,
                                 const MImageInfo *dst, const MImageInfo *overlay,
                                 const MImageInfo *mask, const MIPEffectList *list,
                                 MIPHandle *handle) {
  // Overlay and mask are not checked here and go on to MIPCreateMerge as given.
  if (!src || !dst || !list || !wrapper || !handle) return MERR_INVALID_PARAM;
  const MergeArgs a{src, dst, overlay, mask, list};
  return CreateWrapper(
      wrapper, handle,
      [](MIPHandle *h, const void *p) {
        const MergeArgs *m = static_cast<const MergeArgs *>(p);
        return MIPCreateMerge(m->src, m->dst, m->overlay, m->mask, m->list, h);
      },
      &a);
}

MRESULT MdIPWrapperDestroy(MdIPWrapper *wrapper) {
  if (!wrapper) return MERR_NONE;
  if (wrapper->handle) MIPDestroy(wrapper->handle);
  MMemFree(nullptr, wrapper);
  return MERR_NONE;
}

// Both positions are in destination coordinates, so the mask is placed independently of the
// overlay; a null position means the origin.
MRESULT MdBitmapMerge(MHandle mgr, MBITMAP *dst, const MBITMAP *overlay, const MPOINT *position,
                      const MBITMAP *mask, const MPOINT *maskPosition, MInt32 opacity) {
  if (!dst || !overlay) return MERR_INVALID_PARAM;
  if (mask && mask->colorId != QVCOLOR_GRAY8) return MERR_UNSUPPORTED;
  if (dst->width <= 0 || dst->height <= 0 || overlay->width <= 0 || overlay->height <= 0)
    return MERR_UNSUPPORTED;
  if (mask && (mask->width <= 0 || mask->height <= 0)) return MERR_UNSUPPORTED;
  // The overlay is read in the destination's layout.
  if (overlay->colorId != dst->colorId) return MERR_UNSUPPORTED;
  // The cast gives the list a single element type; an absent mask is skipped.
  for (const MBITMAP *b : {static_cast<const MBITMAP *>(dst), overlay, mask}) {
    if (!b) continue;
    const MRESULT r = MdCheckBitmapPlanes(b);
    if (r != MERR_NONE) return r;
  }
  const MPOINT pos = position ? *position : MPOINT{0, 0};
  const MPOINT mpos = mask ? (maskPosition ? *maskPosition : MPOINT{0, 0}) : MPOINT{0, 0};

  MInt32 block[2] = {opacity, 0};
  MIPEffect effect{MIP_EFFECT_MERGE, block, sizeof block};
  MIPEffectList list{&effect, 1, 0};
  // Serves as source and destination alike, because the merge works in place.
  const MImageInfo di{dst->colorId, dst->width, dst->height, nullptr};
  const MImageInfo oi{overlay->colorId, overlay->width, overlay->height, nullptr};
  const MImageInfo mi{mask ? mask->colorId : 0, mask ? mask->width : 0, mask ? mask->height : 0,
                      nullptr};
  MdIPWrapper *wrapper = nullptr;
  MIPHandle handle = nullptr;
  MRESULT r =
      MdIPMergeWrapperCreateEX(mgr, &wrapper, &di, &di, &oi, mask ? &mi : nullptr, &list, &handle);
  if (r != MERR_NONE) return r;

  // The given rectangle starts where destination, overlay and mask first overlap, so that every
  // plane set addresses a pixel inside its own image.
  MInt64 gx = 0, gy = 0;
  gx = pos.x > gx ? pos.x : gx, gy = pos.y > gy ? pos.y : gy;
  if (mask) gx = mpos.x > gx ? mpos.x : gx, gy = mpos.y > gy ? mpos.y : gy;
  MInt64 rx = dst->width, by = dst->height;
  // Summed in 64 bits, since a position near the integer limit plus a width would overflow. A
  // 9-wide overlay at x -5 ends at column 4, so columns 0 to 3 are blended.
  const MInt64 ox = MInt64(pos.x) + overlay->width, oy = MInt64(pos.y) + overlay->height;
  rx = ox < rx ? ox : rx, by = oy < by ? oy : by;
  if (mask) {
    const MInt64 mx = MInt64(mpos.x) + mask->width, my = MInt64(mpos.y) + mask->height;
    rx = mx < rx ? mx : rx, by = my < by ? my : by;
  }
  // Without a common pixel nothing is run, and the result stays MERR_NONE from the creation.
  if (gx < rx && gy < by) {
    MIPPlanes d, o, m{};
    PlanesAt(dst, MInt32(gx), MInt32(gy), &d);
    // The start is at least each position, so these differences are not negative: an overlay at x
    // -5 is read from its column 5.
    PlanesAt(overlay, MInt32(gx - pos.x), MInt32(gy - pos.y), &o);
    if (mask) PlanesAt(mask, MInt32(gx - mpos.x), MInt32(gy - mpos.y), &m);
    MIPPlacement pl{MInt32(gx), MInt32(gy), dst->width, dst->height, pos.x, pos.y, mpos.x, mpos.y};
    // The planes are already advanced to the start, while the placement carries the original,
    // unclipped positions.
    r = MIPMerge(handle, &d, &d, &o, mask ? &m : nullptr, &pl);
  }
  MdIPWrapperDestroy(wrapper);
  return r;
}
