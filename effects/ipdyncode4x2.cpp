// The block kernels of the generated stages. No stage gets one: the per-pixel kernel processes
// whole strips, interior and borders alike, and so gives every effect the portable kernel's
// result for every pixel (on subsampled chroma the last covering pixel of the last line).
#include "effects/ipdyncode.h"

MInt32 MIP_Compile_4x(MIPContext *ctx, MInt32 stage) {
  (void)ctx;
  (void)stage;
  return 0;
}
