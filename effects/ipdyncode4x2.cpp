// The block kernels: the aligned interior of a strip (left and right multiples of 4, planar top
// and bottom even, every plane and pitch word aligned) in steps of four pixels that move whole
// words. Table effects get one: every sample goes through its plane's or channel's table, so a
// block step computes each sample once, shared chroma samples included, and gives exactly the
// per-pixel (and portable) result. Overlay merge and colour fill get one for the whole
// processing rectangle when all its edges are multiples of 4: shared chroma samples are computed
// once, with the mask byte of their last covering pixel, as the per-pixel kernel leaves them.
// Grey on packed RGB and old photo on planar images get one as well; old photo writes each
// chroma sample from its last covering pixel. Warp, mosaic and straighten on grey and planar
// images get the block form of their per-pixel steps (ipdyncode1x1.cpp). Other stages have none;
// their per-pixel kernel covers the whole strip: noise and mirror among them, whose portable
// results depend on the whole rectangle (the draw order, the reads kept within it).
//
// A step reads the words of four pixels (three words of 24-bit pixels, four of 32-bit, two of
// 16-bit; a word of four samples on planes, a halfword of two on horizontally halved planes),
// looks every field up and writes the words back. Planes are processed one after the other, each
// over its own rows.
#include <initializer_list>

#include "effects/ipdyncode_asm.h"

namespace mipdyn {
namespace {

// Tables of the three channels (or planes): lr, r1 and r2 for three tables, else lr.
MUInt32 TableReg(const MIPContext *ctx, int k) {
  if (!(ctx->lutKind & kLutThree)) return lr;
  return k == 0 ? lr : (k == 1 ? r1 : r2);
}

// out |= T[byte j of in] << 8 j (the first byte starts the word).
void LookByte(A &a, MUInt32 out, MUInt32 in, int j, MUInt32 table, MUInt32 t, bool first) {
  if (j == 0)
    a.OpI(kOpAND, t, in, 255);
  else if (j == 3)
    a.Mov(t, in, kLSR, 24);
  else {
    a.Mov(t, in, kLSR, MUInt32(8 * j));
    a.OpI(kOpAND, t, t, 255);
  }
  a.LdrbR(t, table, t);
  if (first)
    a.Mov(out, t, kLSL, MUInt32(8 * j));
  else
    a.Op(kOpORR, out, out, t, kLSL, MUInt32(8 * j));
}

int ChannelOfByte(const MIPPixelInfo &pix, int byte) {
  for (int k = 0; k < 3; ++k)
    if (pix.lChannelPos[k] == 8 * byte) return k;
  return -1;
}

// One step of a packed RGB plane: four pixels.
void RgbStep(A &a, const MIPContext *ctx) {
  const MIPPixelInfo &pix = ctx->pix;
  const MInt32 bpp = pix.lBytesPerPixel[0];
  if (bpp == 3) {
    a.Ldm(r0, 0xE0, kModeIA | kFlagBlockWB);  // r5-r7: twelve bytes
    const MUInt32 in[3] = {r5, r6, r7}, out[3] = {r8, r9, r11};
    for (int w = 0; w < 3; ++w)
      for (int j = 0; j < 4; ++j) {
        const int ch = ChannelOfByte(pix, (4 * w + j) % 3);
        LookByte(a, out[w], in[w], j, TableReg(ctx, ch), r12, j == 0);
      }
    a.Stm(r3, 1u << r8 | 1u << r9 | 1u << r11, kModeIA | kFlagBlockWB);
    return;
  }
  if (bpp == 4) {
    for (int px = 0; px < 4; ++px) {
      a.LdrPost(r5, r0, 4);
      bool first = true;
      for (int j = 0; j < 4; ++j) {
        const int ch = ChannelOfByte(pix, j);
        if (ch < 0) continue;  // bits of no channel are written 0
        LookByte(a, r8, r5, j, TableReg(ctx, ch), r12, first);
        first = false;
      }
      a.StrPost(r8, r3, 4);
    }
    return;
  }
  // 16-bit: two pixels a word; each field is looked up through its shifted offset and narrowed
  // back to its width.
  for (int word = 0; word < 2; ++word) {
    a.LdrPost(r5, r0, 4);
    a.Mov(r6, r5, kLSR, 16);
    bool first = true;
    for (int half = 0; half < 2; ++half) {
      const MUInt32 src = half == 0 ? r5 : r6;
      for (int k = 0; k < 3; ++k) {
        const MInt32 w = pix.lChannelWidth[k], pos = pix.lChannelPos[k];
        const MUInt32 mask = ((1u << w) - 1) << pos;
        const MInt32 sh = w + pos - 8;
        a.OpI(kOpAND, r7, src, mask);
        a.LdrbR(r7, TableReg(ctx, k), r7, sh > 0 ? kLSR : kLSL, MUInt32(sh > 0 ? sh : -sh));
        a.OpI(kOpAND, r7, r7, (0xFFu << (8 - w)) & 0xFFu);
        const MInt32 to = pos - (8 - w) + 16 * half;
        const MUInt32 type = to >= 0 ? kLSL : kLSR, amt = MUInt32(to >= 0 ? to : -to);
        if (first)
          a.Mov(r8, r7, type, amt);
        else
          a.Op(kOpORR, r8, r8, r7, type, amt);
        first = false;
      }
    }
    a.StrPost(r8, r3, 4);
  }
}

// One step of an 8-bit plane: four samples (a word), or two (a halfword) on halved planes.
void PlaneStep(A &a, MUInt32 table, bool half) {
  if (half) {
    a.LdrhPost(r5, r0, 2);
    LookByte(a, r8, r5, 0, table, r12, true);
    LookByte(a, r8, r5, 1, table, r12, false);
    a.StrhPost(r8, r3, 2);
    return;
  }
  a.LdrPost(r5, r0, 4);
  for (int j = 0; j < 4; ++j) LookByte(a, r8, r5, j, table, r12, j == 0);
  a.StrPost(r8, r3, 4);
}

void BlockKernel(A &a, const MIPContext *ctx, const Plan &) {
  const MIPPixelInfo &pix = ctx->pix;
  const bool rgb = pix.lClass == MIP_CLASS_RGB;
  const int planes = pix.lPlanes == 3 ? 3 : 1;
  Prologue(a, ctx);
  const MInt32 done = a.Label();
  a.Ldm(sp, 0xF0);
  a.Cmp(r5, r7);
  a.B(kCondGE, done);
  a.Cmp(r4, r6);
  a.B(kCondGE, done);
  for (int k = 0; k < planes; ++k) {
    const MInt32 v = pix.lVDiv[k], hs = pix.lHDiv[k] == 2 ? 1 : 0;
    const MInt32 bpp = rgb ? pix.lBytesPerPixel[0] : 1;
    const MInt32 lineLoop = a.Label(), step = a.Label();
    if (k > 0) {  // from the top again
      a.Ldr(r10, sp, kSlotTop);
      a.Str(r10, sp, kSlotY);
    }
    a.Bind(lineLoop);
    a.Ldr(r12, sp, kSlotY);
    a.Mov(r11, r12, kASR, v == 2 ? 1 : 0);
    a.Ldr(r9, sp, kSlotSrc + 4 * k);
    a.LdrR(r0, r9, r11, kLSL, 2);
    a.Ldr(r9, sp, kSlotDst + 4 * k);
    a.LdrR(r3, r9, r11, kLSL, 2);
    a.Ldr(r11, sp, kSlotLeft2);
    a.Mov(r11, r11, kASR, MUInt32(hs));
    MMulConst(r11, r11, kNoReg, bpp, a.s);
    a.Add(r0, r0, r11);
    a.Add(r3, r3, r11);
    a.Ldr(r10, sp, kSlotWidth);
    a.Mov(r10, r10, kASR, MUInt32(hs));
    MMulConst(r10, r10, kNoReg, bpp, a.s);
    a.Add(r10, r3, r10);
    a.Table(lr, (ctx->lutKind & kLutThree) && !rgb ? 256 * k : 0);
    if (rgb && (ctx->lutKind & kLutThree)) {
      a.OpI(kOpADD, r1, lr, 256);
      a.OpI(kOpADD, r2, lr, 512);
    }
    a.Bind(step);
    if (rgb)
      RgbStep(a, ctx);
    else
      PlaneStep(a, lr, hs == 1);
    a.Cmp(r3, r10);
    a.B(kCondLT, step);
    a.Ldr(r12, sp, kSlotY);
    a.Ldr(r11, sp, kSlotBottom);
    a.OpI(kOpADD, r12, r12, MUInt32(v));
    a.Str(r12, sp, kSlotY);
    a.Cmp(r12, r11);
    a.B(kCondLT, lineLoop);
  }
  a.Bind(done);
  Epilogue(a);
}

// ---- overlay merge and colour fill ------------------------------------------------------------

// The channels of a 16-bit pixel in `word` (one of c0..c0 + 2) to c0..c0 + 2, each with its top
// bit at bit 7; the word's own register is written last.
void Unpack16Into(A &a, const MIPPixelInfo &pix, MUInt32 word, const MUInt32 *c) {
  const int order[3] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    const int k = order[i];
    const MUInt32 mask = ((1u << pix.lChannelWidth[k]) - 1) << pix.lChannelPos[k];
    const MInt32 sh = pix.lChannelWidth[k] + pix.lChannelPos[k] - 8;
    a.OpI(kOpAND, c[k], word, mask);
    if (sh > 0) a.Mov(c[k], c[k], kLSR, MUInt32(sh));
    if (sh < 0) a.Mov(c[k], c[k], kLSL, MUInt32(-sh));
  }
}

// One packed pixel at [p] into the channel registers c, advancing p.
void ReadPacked(A &a, const MIPPixelInfo &pix, MUInt32 p, const MUInt32 *c) {
  const MInt32 bpp = pix.lBytesPerPixel[0];
  if (bpp == 3) {
    for (int b = 0; b < 3; ++b) a.LdrbPost(c[ChannelOfByte(pix, b)], p, 1);
  } else if (bpp == 4) {
    for (int k = 0; k < 3; ++k) a.Ldrb(c[k], p, pix.lChannelPos[k] / 8);
    a.OpI(kOpADD, p, p, 4);
  } else {  // byte by byte: overlay pointers need not be aligned
    a.LdrbPost(c[0], p, 1);
    a.LdrbPost(c[1], p, 1);
    a.Op(kOpORR, c[0], c[0], c[1], kLSL, 8);
    Unpack16Into(a, pix, c[0], c);
  }
}

// Pixel k (0..3) of a step, channels r6-r8, into the packing registers r9 and r10; the words go
// to [r3] as they complete (three for 24-bit pixels, four for 32-bit, two for 16-bit). The
// channels are clobbered.
void PackStore(A &a, const MIPPixelInfo &pix, int k) {
  const MInt32 bpp = pix.lBytesPerPixel[0];
  const MUInt32 pair = 1u << r9 | 1u << r10;
  if (bpp == 3) {
    for (int b = 0; b < 3; ++b) {
      const int g = 3 * k + b, word = g / 4, byte = g % 4;
      const MUInt32 reg = word == 1 ? r10 : r9, ch = r6 + MUInt32(ChannelOfByte(pix, b));
      if (byte == 0)
        a.Mov(reg, ch);
      else
        a.Op(kOpORR, reg, reg, ch, kLSL, MUInt32(8 * byte));
      if (g == 7) a.Stm(r3, pair, kModeIA | kFlagBlockWB);
    }
    if (k == 3) a.StrPost(r9, r3, 4);
    return;
  }
  const MUInt32 reg = (bpp == 4 ? k % 2 : k / 2) == 0 ? r9 : r10;
  bool first = bpp == 4 || k % 2 == 0;
  for (int c = 0; c < 3; ++c) {
    const MInt32 w = pix.lChannelWidth[c];
    MInt32 to = pix.lChannelPos[c] - (8 - w) + (bpp == 2 ? 16 * (k % 2) : 0);
    if (w < 8) a.OpI(kOpAND, r6 + c, r6 + c, (0xFFu << (8 - w)) & 0xFFu);
    const MUInt32 type = to >= 0 ? kLSL : kLSR, amt = MUInt32(to >= 0 ? to : -to);
    if (first)
      a.Mov(reg, r6 + c, type, amt);
    else
      a.Op(kOpORR, reg, reg, r6 + c, type, amt);
    first = false;
  }
  if ((bpp == 4 && k % 2 == 1) || (bpp == 2 && k == 3)) a.Stm(r3, pair, kModeIA | kFlagBlockWB);
}

// The weight of a merge step's sample into r12 (mask byte at [r5], advanced by `step`), else lr.
MUInt32 MergeWeight(A &a, const MIPContext *ctx, MInt32 step) {
  if (!ctx->hasMask) return lr;
  a.LdrbPost(r12, r5, step);
  a.OpI(kOpRSB, r12, r12, 255);
  a.SmartMul(r12, lr, r12);
  return r12;
}

// Four pixels of packed RGB: source from r0, overlay from r2 (channels to r1, r4, r11), mask
// bytes from r5.
void MergeRgbStep(A &a, const MIPContext *ctx) {
  const MIPPixelInfo &pix = ctx->pix;
  const MUInt32 ch[3] = {r6, r7, r8}, ov[3] = {r1, r4, r11};
  const bool mask = ctx->hasMask != 0;
  for (int k = 0; k < 4; ++k) {
    ReadPacked(a, pix, r0, ch);
    if (ctx->hasOverlay) ReadPacked(a, pix, r2, ov);
    const MUInt32 w = MergeWeight(a, ctx, 1);
    for (int c = 0; c < 3; ++c) {
      if (ctx->hasOverlay) {
        a.Sub(ov[c], ov[c], ch[c]);
        a.Blend(ch[c], ov[c], w, ov[c], mask);
      } else {
        a.OpI(kOpRSB, r1, ch[c], MUInt32(ctx->fill[c]));
        a.Blend(ch[c], r1, w, r1, mask);
      }
    }
    PackStore(a, pix, k);
  }
}

// Four samples of one plane line (two on horizontally halved planes): source from r0, overlay
// from r2, mask bytes from r5 (those of each sample's last covering pixel). Plane 0 is written
// as one word; chroma planes, which need not be word aligned, byte by byte.
void MergePlaneStep(A &a, const MIPContext *ctx, int plane) {
  const MInt32 hd = ctx->pix.lHDiv[plane], n = 4 / hd;
  const bool mask = ctx->hasMask != 0;
  for (MInt32 j = 0; j < n; ++j) {
    a.LdrbPost(r6, r0, 1);
    if (ctx->hasOverlay) {
      a.LdrbPost(r1, r2, 1);
      a.Sub(r1, r1, r6);
    } else {
      a.OpI(kOpRSB, r1, r6, MUInt32(ctx->fill[plane]));
    }
    const MUInt32 w = MergeWeight(a, ctx, hd);
    a.Blend(r6, r1, w, r1, mask);
    if (plane > 0) {
      a.StrbPost(r6, r3, 1);
    } else if (j == 0) {
      a.OpI(kOpAND, r9, r6, 255);
    } else {
      a.OpI(kOpAND, r6, r6, 255);
      a.Op(kOpORR, r9, r9, r6, kLSL, MUInt32(8 * j));
    }
  }
  if (plane == 0) a.StrPost(r9, r3, 4);
}

// The whole processing rectangle (edges multiples of 4) of an overlay merge or colour fill: per
// plane, per line of the plane, steps of four pixels.
void MergeBlockKernel(A &a, const MIPContext *ctx, const Plan &) {
  const MIPPixelInfo &pix = ctx->pix;
  const bool rgb = pix.lClass == MIP_CLASS_RGB;
  const int planes = pix.lPlanes == 3 ? 3 : 1;
  const MInt32 factor = ctx->param[0] * (ctx->hasMask ? 81 : 648);
  Prologue(a, ctx);
  const MInt32 done = a.Label();
  a.Ldm(sp, 0xF0);
  a.Cmp(r5, r7);
  a.B(kCondGE, done);
  a.Cmp(r4, r6);
  a.B(kCondGE, done);
  for (int k = 0; k < planes; ++k) {
    const MInt32 v = pix.lVDiv[k], hd = pix.lHDiv[k], hs = hd == 2 ? 1 : 0;
    const MInt32 bpp = rgb ? pix.lBytesPerPixel[0] : 1;
    const MInt32 lineLoop = a.Label(), step = a.Label();
    if (k > 0) {
      a.Ldr(r10, sp, kSlotTop);
      a.Str(r10, sp, kSlotY);
    }
    a.Bind(lineLoop);
    // r11 = the plane's line, r12 = the plane-0 line of the samples' last covering pixel.
    a.Ldr(r12, sp, kSlotY);
    a.Mov(r11, r12, kASR, v == 2 ? 1 : 0);
    if (v == 2) a.OpI(kOpADD, r12, r12, 1);
    a.Ldr(r9, sp, kSlotSrc + 4 * k);
    a.LdrR(r0, r9, r11, kLSL, 2);
    a.Ldr(r9, sp, kSlotDst + 4 * k);
    a.LdrR(r3, r9, r11, kLSL, 2);
    a.Ldr(r11, sp, kSlotLeft2);
    a.Mov(r10, r11, kASR, MUInt32(hs));
    MMulConst(r10, r10, kNoReg, bpp, a.s);
    a.Add(r0, r0, r10);
    a.Add(r3, r3, r10);
    a.Ldr(r10, sp, kSlotWidth);
    a.Mov(r10, r10, kASR, MUInt32(hs));
    MMulConst(r10, r10, kNoReg, bpp, a.s);
    a.Add(r10, r3, r10);
    a.Str(r10, sp, kSlotEnd);
    if (hd == 2) a.OpI(kOpADD, r11, r11, 1);  // the last covering column of the first sample
    if (ctx->hasOverlay) {
      a.Ldr(r9, sp, kSlotOvl + 4 * k);
      a.LdrR(r2, r9, r12, kLSL, 2);
      a.Ldr(r10, sp, kSlotOvlX);
      a.Sub(r10, r11, r10);
      a.Mov(r10, r10, kLSR, MUInt32(hs));
      MMulConst(r10, r10, kNoReg, bpp, a.s);
      a.Add(r2, r2, r10);
    }
    if (ctx->hasMask) {
      a.Ldr(r9, sp, kSlotMask);
      a.LdrR(r5, r9, r12, kLSL, 2);
      a.Ldr(r10, sp, kSlotMaskX);
      a.Sub(r10, r11, r10);
      a.Add(r5, r5, r10);
    }
    a.MovI(lr, factor);
    a.Bind(step);
    if (rgb)
      MergeRgbStep(a, ctx);
    else
      MergePlaneStep(a, ctx, k);
    a.Ldr(r9, sp, kSlotEnd);
    a.Cmp(r3, r9);
    a.B(kCondLT, step);
    a.Ldr(r12, sp, kSlotY);
    a.Ldr(r11, sp, kSlotBottom);
    a.OpI(kOpADD, r12, r12, MUInt32(v));
    a.Str(r12, sp, kSlotY);
    a.Cmp(r12, r11);
    a.B(kCondLT, lineLoop);
  }
  a.Bind(done);
  Epilogue(a);
}

// ---- grey ------------------------------------------------------------------------------------

// Four pixels of packed RGB to their luma, (9798 R + 19235 G + 3735 B) >> 15, the weights in r1,
// r2 and r4.
void GreyRgbStep(A &a, const MIPContext *ctx) {
  const MUInt32 ch[3] = {r6, r7, r8};
  for (int k = 0; k < 4; ++k) {
    ReadPacked(a, ctx->pix, r0, ch);
    a.SmartMul(r5, r6, r1);
    a.SmartMla(r5, r7, r2, r5);
    a.SmartMla(r5, r8, r4, r5);
    a.Mov(r6, r5, kLSR, 15);
    a.Mov(r7, r6);
    a.Mov(r8, r6);
    PackStore(a, ctx->pix, k);
  }
}

// Grey on packed RGB: each line of the interior in steps of four pixels.
void GreyBlockKernel(A &a, const MIPContext *ctx, const Plan &) {
  const MInt32 bpp = ctx->pix.lBytesPerPixel[0];
  Prologue(a, ctx);
  const MInt32 done = a.Label(), lineLoop = a.Label(), step = a.Label();
  a.Ldm(sp, 0xF0);
  a.Cmp(r5, r7);
  a.B(kCondGE, done);
  a.Cmp(r4, r6);
  a.B(kCondGE, done);
  a.Bind(lineLoop);
  a.Ldr(r12, sp, kSlotY);
  a.Ldr(r9, sp, kSlotSrc);
  a.LdrR(r0, r9, r12, kLSL, 2);
  a.Ldr(r9, sp, kSlotDst);
  a.LdrR(r3, r9, r12, kLSL, 2);
  a.Ldr(r10, sp, kSlotLeft2);
  MMulConst(r10, r10, kNoReg, bpp, a.s);
  a.Add(r0, r0, r10);
  a.Add(r3, r3, r10);
  a.Ldr(r10, sp, kSlotWidth);
  MMulConst(r10, r10, kNoReg, bpp, a.s);
  a.Add(r10, r3, r10);
  a.Str(r10, sp, kSlotEnd);
  a.MovI(r1, 9798);
  a.MovI(r2, 19235);
  a.MovI(r4, 3735);
  a.Bind(step);
  GreyRgbStep(a, ctx);
  a.Ldr(r9, sp, kSlotEnd);
  a.Cmp(r3, r9);
  a.B(kCondLT, step);
  a.Ldr(r12, sp, kSlotY);
  a.Ldr(r11, sp, kSlotBottom);
  a.OpI(kOpADD, r12, r12, 1);
  a.Str(r12, sp, kSlotY);
  a.Cmp(r12, r11);
  a.B(kCondLT, lineLoop);
  a.Bind(done);
  Epilogue(a);
}

// ---- old photo on planar images ----------------------------------------------------------------

// Four pixels of one line: t = T[1024 + clamp(Y + ((H[U] + H[256 + V]) >> 7) - 89)] with the
// halfword tables H at the table's start, Y' = T[1280 + t] packed into r10 and stored as a word.
// On a line that is the last to cover its chroma row, each chroma sample is written from the last
// pixel that covers it: U' = T[1536 + t], V' = T[1792 + t]. Pointers: r0 and r3 luma, r1 and r2
// source chroma, r4 and r5 destination chroma; lr the table.
void OldPhotoStep(A &a, const MIPContext *ctx, bool chroma) {
  const MInt32 hs = ctx->pix.lHDiv[1] == 2 ? 1 : 0;
  for (MInt32 k = 0; k < 4; ++k) {
    const MInt32 j = k >> hs;
    a.LdrbPost(r6, r0, 1);
    a.Ldrb(r7, r1, j);
    a.Ldrb(r8, r2, j);
    a.Add(r11, lr, r7, kLSL, 1);
    a.Ldrh(r11, r11, 0);
    a.Add(r12, lr, r8, kLSL, 1);
    a.OpI(kOpADD, r12, r12, 512);
    a.Ldrh(r12, r12, 0);
    a.Add(r11, r11, r12);
    a.Add(r9, r6, r11, kLSR, 7);
    a.OpI(kOpSUB, r9, r9, 89);
    a.Clamp255(r9);
    a.Add(r9, lr, r9);
    a.Ldrb(r9, r9, 1024);
    a.Add(r9, lr, r9);
    a.Ldrb(r11, r9, 1280);
    if (k == 0)
      a.Mov(r10, r11);
    else
      a.Op(kOpORR, r10, r10, r11, kLSL, MUInt32(8 * k));
    if (chroma && (hs == 0 || k % 2 == 1)) {
      a.Ldrb(r11, r9, 1536);
      a.Strb(r11, r4, j);
      a.Ldrb(r11, r9, 1792);
      a.Strb(r11, r5, j);
    }
  }
  a.StrPost(r10, r3, 4);
  for (MUInt32 r : {r1, r2, r4, r5}) a.OpI(kOpADD, r, r, MUInt32(4 >> hs));
}

void OldPhotoBlockKernel(A &a, const MIPContext *ctx, const Plan &) {
  const MIPPixelInfo &pix = ctx->pix;
  const MInt32 hs = pix.lHDiv[1] == 2 ? 1 : 0, vs = pix.lVDiv[1] == 2 ? 1 : 0;
  Prologue(a, ctx);
  const MInt32 done = a.Label(), lineLoop = a.Label(), lineEnd = a.Label();
  a.Ldm(sp, 0xF0);
  a.Cmp(r5, r7);
  a.B(kCondGE, done);
  a.Cmp(r4, r6);
  a.B(kCondGE, done);
  a.Bind(lineLoop);
  a.Ldr(r12, sp, kSlotY);
  a.Ldr(r9, sp, kSlotSrc);
  a.LdrR(r0, r9, r12, kLSL, 2);
  a.Ldr(r9, sp, kSlotDst);
  a.LdrR(r3, r9, r12, kLSL, 2);
  a.Mov(r11, r12, kASR, MUInt32(vs));
  const MUInt32 regs[4] = {r1, r2, r4, r5};
  const MInt32 slots[4] = {kSlotSrc + 4, kSlotSrc + 8, kSlotDst + 4, kSlotDst + 8};
  a.Ldr(r10, sp, kSlotLeft2);
  a.Mov(r12, r10, kASR, MUInt32(hs));
  for (int i = 0; i < 4; ++i) {
    a.Ldr(r9, sp, slots[i]);
    a.LdrR(regs[i], r9, r11, kLSL, 2);
    a.Add(regs[i], regs[i], r12);
  }
  a.Add(r0, r0, r10);
  a.Add(r3, r3, r10);
  a.Ldr(r10, sp, kSlotWidth);
  a.Add(r10, r3, r10);
  a.Str(r10, sp, kSlotEnd);
  a.Table(lr);
  // Lines that share their chroma row with the next line leave it to that line.
  for (int pass = 0; pass < 2; ++pass) {
    const bool chroma = pass == 1;
    const MInt32 step = a.Label(), other = a.Label();
    if (!chroma && vs) {
      a.Ldr(r9, sp, kSlotY);
      a.OpI(kOpTST, 0, r9, 1);
      a.B(kCondNE, other);
    } else if (!chroma) {
      a.B(kCondAL, other);
    }
    a.Bind(step);
    OldPhotoStep(a, ctx, chroma);
    a.Ldr(r11, sp, kSlotEnd);
    a.Cmp(r3, r11);
    a.B(kCondLT, step);
    a.B(kCondAL, lineEnd);
    a.Bind(other);
  }
  a.Bind(lineEnd);
  a.Ldr(r12, sp, kSlotY);
  a.Ldr(r11, sp, kSlotBottom);
  a.OpI(kOpADD, r12, r12, 1);
  a.Str(r12, sp, kSlotY);
  a.Cmp(r12, r11);
  a.B(kCondLT, lineLoop);
  a.Bind(done);
  Epilogue(a);
}

// Warp, mosaic and straighten on grey and planar images: the block form of their per-pixel steps.
bool BlockFormOfSteps(const MIPContext *ctx) {
  const MUInt32 id = ctx->effectId;
  if (id != MIP_EFFECT_WARP && id != MIP_EFFECT_MOSAIC && id != MIP_EFFECT_STRAIGHTEN) return false;
  if (ctx->pix.lClass == MIP_CLASS_RGB || (ctx->lutKind & kLutPlain) || ctx->mergeFlag)
    return false;
  Plan p;
  return PlanEffect(ctx, &p);
}

// Table effects get a block kernel on packed RGB, grey and separate planes.
bool BlockPlan(const MIPContext *ctx) {
  static constexpr MUInt32 kIds[] = {
      MIP_EFFECT_BRIGHT_CONTRAST, MIP_EFFECT_AUTO_LEVEL,  MIP_EFFECT_NEGATIVE,
      MIP_EFFECT_COLOR_CHANNELS,  MIP_EFFECT_SOLARIZE,    MIP_EFFECT_POSTERIZE,
      MIP_EFFECT_BRIGHTEN,        MIP_EFFECT_AUTO_LEVEL2, MIP_EFFECT_AUTO_COLOR};
  if (ctx->mergeFlag) {
    Plan p;
    return PlanEffect(ctx, &p) && ctx->pix.lClass != MIP_CLASS_YUV_SPECIAL;
  }
  if (BlockFormOfSteps(ctx)) return true;
  if (ctx->effectId == MIP_EFFECT_OLD_PHOTO && !(ctx->lutKind & kLutPlain)) {
    Plan p;
    const MIPPixelInfo &pix = ctx->pix;
    return PlanEffect(ctx, &p) && pix.lPlanes == 3 && pix.lClass != MIP_CLASS_YUV_SPECIAL;
  }
  if (ctx->effectId == MIP_EFFECT_GREY && !(ctx->lutKind & kLutPlain)) {
    Plan p;
    return PlanEffect(ctx, &p) && ctx->pix.lClass == MIP_CLASS_RGB;
  }
  bool listed = false;
  for (MUInt32 id : kIds) listed = listed || id == ctx->effectId;
  if (!listed || !(ctx->lutKind & kLutPlain)) return false;
  Plan p;
  if (!PlanEffect(ctx, &p)) return false;  // the formats the per-pixel kernel serves
  const MIPPixelInfo &pix = ctx->pix;
  if (pix.lClass == MIP_CLASS_YUV_SPECIAL) return false;
  if (pix.lClass == MIP_CLASS_RGB && pix.lBytesPerPixel[0] == 2)
    for (int k = 0; k < 3; ++k)
      if (pix.lChannelWidth[k] > 8) return false;
  return true;
}

KernelFn BlockKernelOf(const MIPContext *ctx) {
  if (ctx->mergeFlag) return MergeBlockKernel;
  if (ctx->effectId == MIP_EFFECT_GREY && !(ctx->lutKind & kLutPlain)) return GreyBlockKernel;
  if (ctx->effectId == MIP_EFFECT_OLD_PHOTO && !(ctx->lutKind & kLutPlain))
    return OldPhotoBlockKernel;
  return BlockKernel;
}

}  // namespace
}  // namespace mipdyn

using namespace mipdyn;

MInt32 MIP_Compile_4x(MIPContext *ctx, MInt32 stage) {
  if (!BlockPlan(ctx)) return 0;
  if (BlockFormOfSteps(ctx)) {
    Plan p;
    PlanEffect(ctx, &p);
    p.block = true;
    return CompileKernel(ctx, stage, PlaneKernel, p, &ctx->fn4x2[stage], &ctx->code4x2[stage]);
  }
  return CompileKernel(ctx, stage, BlockKernelOf(ctx), Plan(), &ctx->fn4x2[stage],
                       &ctx->code4x2[stage]);
}

MInt32 MipDynGenerate4x(const MIPContext *ctx, MUInt32 *words, MInt32 capacity) {
  if (!BlockPlan(ctx)) return 0;
  if (BlockFormOfSteps(ctx)) {
    Plan p;
    PlanEffect(ctx, &p);
    p.block = true;
    return GenerateInto(ctx, PlaneKernel, p, words, capacity);
  }
  return GenerateInto(ctx, BlockKernelOf(ctx), Plan(), words, capacity);
}
