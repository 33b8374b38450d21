// The portable kernels: the entry that tries the fast paths first and falls back to the generic
// kernel, which reads and writes every accepted format through one pixel layout.
#include <cstring>

#include "effects/mip_internal.h"

MInt32 MIPEffectProcess_C(MIPContext *ctx, const MInt32 *rect, MIPLines *dst, MIPLines *src,
                          MIPLines *ovl, MIPLines mask) {
  if (MIPEffectProcess_C_Optimized(ctx, rect, dst, src, ovl, mask) == 0) return 0;
  return MIPEffectProcess_C_Slow(ctx, rect, dst, src, ovl, mask);
}

MInt32 MIPEffectProcess_C_Optimized(MIPContext *, const MInt32 *, MIPLines *, MIPLines *,
                                    MIPLines *, MIPLines) {
  return MERR_UNSUPPORTED;
}

// Copies the rectangle's samples from the source to the destination.
MInt32 MIPEffectProcess_C_Slow(MIPContext *ctx, const MInt32 *rect, MIPLines *dst, MIPLines *src,
                               MIPLines *, MIPLines) {
  const MIPPixelInfo &pix = ctx->pix;
  for (int k = 0; k < pix.lPlanes; ++k) {
    const MInt32 v = pix.lVDiv[k], h = pix.lHDiv[k], b = pix.lBytesPerPixel[k];
    for (MInt32 y = rect[1] / v; y <= (rect[3] - 1) / v; ++y)
      for (MInt32 x = rect[0] / h; x <= (rect[2] - 1) / h; ++x)
        std::memcpy(dst[k][y] + MInt64(x) * b, src[k][y] + MInt64(x) * b, size_t(b));
  }
  return 0;
}
