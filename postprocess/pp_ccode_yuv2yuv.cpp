// Fast YUV-to-YUV kernels: quarter turns and mirrors at 1:1 between planar, two-plane and
// packed layouts, and a few nearest-neighbour scalings without flags. Luma is moved as whole
// rows, reversed rows or 4x4 transposed blocks; chroma is written once per destination cell.
#include <cstdint>
#include <cstring>

#include "postprocess/postprocess.h"
#include "qvui/qverror.h"

namespace {

// Which pixel of a destination chroma cell (in kernel order) supplies its chroma.
enum class Pick {
  kLast,   // the cell's last pixel in kernel order: what the generic kernel leaves
  kFirst,  // the cell's first pixel in source orientation
};

struct Steps {
  MInt32 col, row;
};
inline Steps DstSteps(const MPPProcessor &P, const MInt32 *dPitch, int k) {
  return P.swap ? Steps{dPitch[k], P.kxStep[k]} : Steps{P.kxStep[k], dPitch[k]};
}

inline void Store32(MByte *p, MUInt32 v) {
  std::memcpy(p, &v, 4);
}

// Kernel-view chroma cells of the destination must tile the rectangle: edges on cell borders,
// and mirrored axes whose extent is a multiple of the divisor (so cells do not straddle).
bool CellsAligned(const MPPProcessor &P, const MRECT &K, MInt32 kh, MInt32 kv) {
  if (K.left % kh || K.right % kh || K.top % kv || K.bottom % kv) return false;
  const bool mirCol = P.swap ? P.mirrorTB : P.mirrorLR;
  const bool mirRow = P.swap ? P.mirrorLR : P.mirrorTB;
  const MInt32 cCol = P.swap ? 2 * P.dOy + MInt32(P.dH) : 2 * P.dOx + MInt32(P.dW);
  const MInt32 cRow = P.swap ? 2 * P.dOx + MInt32(P.dW) : 2 * P.dOy + MInt32(P.dH);
  if (mirCol && cCol % kh) return false;
  if (mirRow && cRow % kv) return false;
  return true;
}

// At 1:1 the source pixel of kernel (i, j) is (sOy - kdOy + i, sOx - kdOx + j); the fast path
// needs every one inside the source rectangle (the generic kernel clamps the others).
bool InsideSource(const MPPProcessor &P, const MRECT &K) {
  const int64_t x0 = int64_t(P.sOx) - P.kdOx + K.left, x1 = int64_t(P.sOx) - P.kdOx + K.right;
  const int64_t y0 = int64_t(P.sOy) - P.kdOy + K.top, y1 = int64_t(P.sOy) - P.kdOy + K.bottom;
  return x0 >= P.rtSrc.left && x1 <= P.rtSrc.right && y0 >= P.rtSrc.top && y1 <= P.rtSrc.bottom;
}

// Byte planes of a 1:1 quarter turn, in tiles: kernel row q reads the source line line(q) at
// offset off(p) for kernel column p, and writes dst + q * rowStep + p * colStep. With a second
// plane (dst2 not null) whose samples are the bytes after the first's (interleaved chroma), both
// are moved from the same reads. evenLines: line(q) is line(0) + q * (line(1) - line(0)); with
// evenly spaced samples too the region is copied without tables.
template <typename LineFn, typename OffFn>
void TurnPlane(MInt32 w, MInt32 h, bool evenLines, LineFn line, OffFn off, MByte *dst,
               intptr_t rowStep, intptr_t colStep, MByte *dst2 = nullptr, intptr_t rowStep2 = 0,
               intptr_t colStep2 = 0) {
  constexpr MInt32 kRows = 64;
  const MByte *src[kRows], *src2[kRows];
  MByte *dl[kRows], *dl2[kRows];
  MInt32 so[kMPPCopyCols];
  intptr_t dof[kMPPCopyCols], dof2[kMPPCopyCols];
  const bool pair = dst2 != nullptr;
  const bool lined = (rowStep == 1 || rowStep == -1) && (!pair || rowStep2 == rowStep);
  for (MInt32 p0 = 0; p0 < w; p0 += kMPPCopyCols) {
    const MInt32 nc = w - p0 < kMPPCopyCols ? w - p0 : kMPPCopyCols;
    for (MInt32 p = 0; p < nc; ++p) {
      so[p] = off(p0 + p);
      dof[p] = intptr_t(p0 + p) * colStep;
      if (pair) dof2[p] = intptr_t(p0 + p) * colStep2;
    }
    const bool evenCols = lined && MPPEvenRun(so, nc, pair ? 2 : 1);
    if (evenCols && evenLines && h >= 2) {
      MPPCopyTransposedEven(MPPEvenCopy{line(0) + so[0], line(1) - line(0), dst + p0 * colStep,
                                        rowStep, colStep, pair ? dst2 + p0 * colStep2 : nullptr,
                                        colStep2, nc, h});
      continue;
    }
    for (MInt32 q0 = 0; q0 < h; q0 += kRows) {
      const MInt32 nr = h - q0 < kRows ? h - q0 : kRows;
      for (MInt32 q = 0; q < nr; ++q) {
        src[q] = line(q0 + q);
        dl[q] = dst + intptr_t(q0 + q) * rowStep;
        if (pair) {
          src2[q] = src[q] + 1;
          dl2[q] = dst2 + intptr_t(q0 + q) * rowStep2;
        }
      }
      const bool even = evenCols && MPPEvenRun(src, nr, 0);
      if (pair)
        MPPCopyTransposedPair(MPPPlaneCopy{src, so, dl, dof, nc, nr, even},
                              MPPPlaneCopy{src2, so, dl2, dof2, nc, nr, even});
      else
        MPPCopyTransposed(MPPPlaneCopy{src, so, dl, dof, nc, nr, even});
    }
  }
}

// Luma at 1:1 with the processor's flags.
void Luma1to1(const MRECT &K, const MInt32 *dPitch, const MInt32 *sPitch, MByte **dst, MByte **src,
              const MPPProcessor &P) {
  const Steps st = DstSteps(P, dPitch, 0);
  const MInt32 sb = P.src.bytes[0];
  const MInt32 w = K.right - K.left, h = K.bottom - K.top;
  const MInt32 sx = P.sOx - P.kdOx + K.left, sy = P.sOy - P.kdOy + K.top;
  const MByte *s0 = src[0] + intptr_t(sy) * sPitch[0] + intptr_t(sx) * sb;
  MByte *d0 = dst[0];
  if (sb == 1 && st.col == 1) {
    for (MInt32 r = 0; r < h; ++r)
      std::memcpy(d0 + intptr_t(r) * st.row, s0 + intptr_t(r) * sPitch[0], size_t(w));
    return;
  }
  if (sb == 1 && st.col == -1) {
    for (MInt32 r = 0; r < h; ++r) {
      const MByte *s = s0 + intptr_t(r) * sPitch[0];
      MByte *d = d0 + intptr_t(r) * st.row;
      for (MInt32 c = 0; c < w; ++c) d[-c] = s[c];
    }
    return;
  }
  if (P.swap) {
    // A source column becomes a destination row.
    const intptr_t sp = sPitch[0];
    TurnPlane(
        w, h, true, [&](MInt32 r) { return s0 + intptr_t(r) * sp; },
        [&](MInt32 c) { return c * sb; }, d0, st.row, st.col);
    return;
  }
  for (MInt32 r = 0; r < h; ++r) {
    const MByte *s = s0 + intptr_t(r) * sPitch[0];
    MByte *d = d0 + intptr_t(r) * st.row;
    for (MInt32 c = 0; c < w; ++c) d[intptr_t(c) * st.col] = s[intptr_t(c) * sb];
  }
}

// One member shape for every 1:1 case: luma moved by the flags, chroma once per cell.
template <Pick PK>
MRESULT Yuv1to1(const MRECT *K, const MInt32 *dPitch, const MInt32 *sPitch, MByte **dst,
                MByte **src, const MPPProcessor *pp_) {
  const MPPProcessor &P = *pp_;
  const bool dstGrey = P.dst.pixelId == kPixGrey;
  const MInt32 kh = dstGrey ? 1 : P.khdiv[1], kv = dstGrey ? 1 : P.kvdiv[1];
  if (!P.oneToOne || !InsideSource(P, *K) || !CellsAligned(P, *K, kh, kv)) return MERR_UNSUPPORTED;
  if (K->right <= K->left || K->bottom <= K->top) return MERR_NONE;
  Luma1to1(*K, dPitch, sPitch, dst, src, P);
  if (dstGrey) return MERR_NONE;
  const Steps su = DstSteps(P, dPitch, 1), sv = DstSteps(P, dPitch, 2);
  const bool srcGrey = P.src.pixelId == kPixGrey;
  const MInt32 bx = P.sOx - P.kdOx, by = P.sOy - P.kdOy;
  // Source chroma divisors of these layouts are 1 or 2: shifts.
  const int shx = P.src.hdiv[1] == 2 ? 1 : 0, shy = P.src.vdiv[1] == 2 ? 1 : 0;
  const MInt32 sb = P.src.bytes[1];
  const MInt32 jOff = PK == Pick::kLast ? kh - 1 : 0, iOff = PK == Pick::kLast ? kv - 1 : 0;
  MByte *ur = dst[1], *vr = dst[2];
  if (P.swap && !srcGrey) {
    // Cells in tiles: a source chroma column becomes a destination chroma row.
    const MInt32 cw = (K->right - K->left + kh - 1) / kh, ch = (K->bottom - K->top + kv - 1) / kv;
    auto line = [&](MInt32 m, int k) {
      return src[k] + intptr_t((by + K->top + m * kv + iOff) >> shy) * sPitch[k];
    };
    auto off = [&](MInt32 n) { return ((bx + K->left + jOff + n * kh) >> shx) * sb; };
    // The lines of successive cells are equally spaced when the cell height is a whole number
    // of source chroma lines.
    const bool evenLines = shy == 0 || kv % 2 == 0;
    // Interleaved chroma (the V byte before or after the U byte) is moved from the same reads.
    const intptr_t gap = intptr_t(uintptr_t(src[2]) - uintptr_t(src[1]));
    if (sb == 2 && sPitch[1] == sPitch[2] && (gap == 1 || gap == -1)) {
      const int lo = gap == 1 ? 1 : 2;
      TurnPlane(
          cw, ch, evenLines, [&](MInt32 m) { return line(m, lo); }, off, lo == 1 ? ur : vr,
          lo == 1 ? su.row : sv.row, lo == 1 ? su.col : sv.col, lo == 1 ? vr : ur,
          lo == 1 ? sv.row : su.row, lo == 1 ? sv.col : su.col);
      return MERR_NONE;
    }
    TurnPlane(
        cw, ch, evenLines, [&](MInt32 m) { return line(m, 1); }, off, ur, su.row, su.col);
    TurnPlane(
        cw, ch, evenLines, [&](MInt32 m) { return line(m, 2); }, off, vr, sv.row, sv.col);
    return MERR_NONE;
  }
  for (MInt32 i0 = K->top; i0 < K->bottom; i0 += kv, ur += su.row, vr += sv.row) {
    MByte *u = ur, *v = vr;
    if (srcGrey) {
      for (MInt32 j0 = K->left; j0 < K->right; j0 += kh, u += su.col, v += sv.col) *u = *v = 0x80;
      continue;
    }
    const MInt32 sr = (by + i0 + iOff) >> shy;
    const MByte *lu = src[1] + intptr_t(sr) * sPitch[1];
    const MByte *lv = src[2] + intptr_t(sr) * sPitch[2];
    MInt32 sx = bx + K->left + jOff;
    for (MInt32 j0 = K->left; j0 < K->right; j0 += kh, u += su.col, v += sv.col, sx += kh) {
      const intptr_t cx = intptr_t(sx >> shx) * sb;
      *u = lu[cx];
      *v = lv[cx];
    }
  }
  return MERR_NONE;
}

// Nearest scaling without flags: luma at the generic kernel's nearest positions, chroma of each
// destination cell from the position of the cell's first pixel.
MRESULT YuvNearestR0(const MRECT *K, const MInt32 *dPitch, const MInt32 *sPitch, MByte **dst,
                     MByte **src, const MPPProcessor *pp_) {
  const MPPProcessor &P = *pp_;
  const MInt32 kh = P.khdiv[1], kv = P.kvdiv[1];
  if (P.param.dwFlags != 0 || P.resample || !CellsAligned(P, *K, kh, kv)) return MERR_UNSUPPORTED;
  const MInt32 L = P.rtSrc.left, Rr = P.rtSrc.right - 1;
  auto colX = [&](MInt32 j) -> MInt32 {
    if (j < P.firstCol) return L;
    if (j >= P.lastCol - 1) return Rr;
    const int64_t x = pp::Position(P.sOx, j, P.kdOx, P.stepX, false) >> 16;
    return MInt32(x < L ? L : (x > Rr ? Rr : x));
  };
  const MInt32 sb = P.src.bytes[0];
  MByte *d0 = dst[0];
  for (MInt32 i = K->top; i < K->bottom; ++i, d0 += dPitch[0]) {
    const pp::RowPos rp = pp::RowAt(P, i, false);
    const MByte *s = pp::PlaneLine(P, src, sPitch, 0, rp.row, nullptr);
    for (MInt32 j = K->left; j < K->right; ++j) d0[j - K->left] = s[intptr_t(colX(j)) * sb];
  }
  const MInt32 shd = P.src.hdiv[1], cb = P.src.bytes[1];
  MByte *ur = dst[1], *vr = dst[2];
  for (MInt32 i0 = K->top; i0 < K->bottom; i0 += kv, ur += dPitch[1], vr += dPitch[2]) {
    const pp::RowPos rp = pp::RowAt(P, i0, false);
    const MByte *lu = pp::PlaneLine(P, src, sPitch, 1, rp.row, nullptr);
    const MByte *lv = pp::PlaneLine(P, src, sPitch, 2, rp.row, nullptr);
    MByte *u = ur, *v = vr;
    for (MInt32 j0 = K->left; j0 < K->right; j0 += kh, u += P.kxStep[1], v += P.kxStep[2]) {
      const intptr_t cx = intptr_t(colX(j0) / shd) * cb;
      *u = lu[cx];
      *v = lv[cx];
    }
  }
  return MERR_NONE;
}

// Packed Y0 U Y1 V to itself, nearest, no flags: each destination pair takes the luma of its two
// source positions and the chroma pair of its second position (the generic kernel's result).
MRESULT YUYVtoYUYVFast_N_RESAMPLE_R0_4x4(const MRECT *K, const MInt32 *dPitch, const MInt32 *sPitch,
                                         MByte **dst, MByte **src, const MPPProcessor *pp_) {
  const MPPProcessor &P = *pp_;
  if ((K->left & 1) || (K->right & 1) || P.param.dwFlags != 0 || P.resample)
    return MERR_UNSUPPORTED;
  const MInt32 L = P.rtSrc.left, Rr = P.rtSrc.right - 1;
  auto colX = [&](MInt32 j) -> MInt32 {
    if (j < P.firstCol) return L;
    if (j >= P.lastCol - 1) return Rr;
    const int64_t x = pp::Position(P.sOx, j, P.kdOx, P.stepX, false) >> 16;
    return MInt32(x < L ? L : (x > Rr ? Rr : x));
  };
  MByte *drow = dst[0];  // positioned at the Y of the first pixel (offset 0 of the pair)
  for (MInt32 i = K->top; i < K->bottom; ++i, drow += dPitch[0]) {
    const pp::RowPos rp = pp::RowAt(P, i, false);
    const MByte *s = src[0] + intptr_t(rp.row) * sPitch[0];
    MByte *o = drow;
    for (MInt32 j = K->left; j < K->right; j += 2, o += 4) {
      const MInt32 xa = colX(j), xb = colX(j + 1);
      const MByte *pb = s + intptr_t(xb / 2) * 4;
      o[0] = s[intptr_t(xa) * 2];
      o[1] = pb[1];
      o[2] = s[intptr_t(xb) * 2];
      o[3] = pb[3];
    }
  }
  return MERR_NONE;
}

bool IsPlanar(MUInt32 id) {
  return id >= kPixI420 && id <= kPixI444;
}
bool IsSemi420(MUInt32 id) {
  return id == kPixNV21 || id == kPixNV12;
}

}  // namespace

MRESULT YUV2YUV_Fast(const MRECT *rect, const MInt32 *dstPitch, const MInt32 *srcPitch, MByte **dst,
                     MByte **src, const MPPProcessor *p) {
  if (p->convKind != kConvYuvYuv) return MERR_UNSUPPORTED;
  const MUInt32 s = p->src.pixelId, d = p->dst.pixelId;
  const MInt32 f = p->param.dwFlags & 7;
  const bool one = p->oneToOne, b3 = p->blockMode == 3;
  // Planar 4:2:2 (either direction) and 4:2:0, mirror top-bottom at most.
  if (one && !p->swap && !p->mirrorLR &&
      (((s == kPixI440 || s == kPixI422) && d == kPixI420) ||
       (s == kPixI420 && (d == kPixI440 || d == kPixI422))))
    return Yuv1to1<Pick::kLast>(rect, dstPitch, srcPitch, dst, src,
                                p);  // I422_TO_I420_NORESAMPLE_4x4
  if (d == kPixI420 && one) {
    // Only the exact quarter turn counter-clockwise gets the 270 member: flags that also mirror
    // left-right are a different turn.
    if (s == kPixNV21 && f == 5 && (b3 || p->blockMode == 2))
      return Yuv1to1<Pick::kLast>(rect, dstPitch, srcPitch, dst, src,
                                  p);  // NV21VtoI420Fast_NORESAMPLE_R270_4x4 / _2x2
    if ((s == kPixNV21 || s == kPixNV12 || s == kPixYUYV) && f == 0 && b3)
      return Yuv1to1<Pick::kLast>(rect, dstPitch, srcPitch, dst, src,
                                  p);  // NV21toI420Fast / YUYVtoI420Fast_NORESAMPLE_R0_4x4
    if (s == kPixNV16 && f == 0 && b3)
      return Yuv1to1<Pick::kFirst>(rect, dstPitch, srcPitch, dst, src,
                                   p);  // YUV422toI420Fast_NORESAMPLE_R0_4x4
    return MERR_UNSUPPORTED;
  }
  if ((IsSemi420(s) && d == s) || (s == kPixNV16 && d == kPixNV16)) {
    if (!b3) return MERR_UNSUPPORTED;
    if (one && (f == 2 || f == 4 || f == 6 || f == 3 || f == 5))
      return Yuv1to1<Pick::kLast>(rect, dstPitch, srcPitch, dst, src,
                                  p);  // NV21toNV21 / YUV422toYUV422 flips and turns
    if (!one && !p->resample && f == 0)
      return YuvNearestR0(rect, dstPitch, srcPitch, dst, src, p);  // _N_RESAMPLE_R0_4x4
    return MERR_UNSUPPORTED;
  }
  if ((IsPlanar(s) || s == kPixGrey) && (IsSemi420(d) || d == kPixNV16)) {
    if (one && b3 && f != 7)
      return Yuv1to1<Pick::kFirst>(rect, dstPitch, srcPitch, dst, src,
                                   p);  // YUVtoNV21Fast / YUVtoYUV422Fast_NORESAMPLE_*
    return MERR_UNSUPPORTED;
  }
  if (s == kPixYUYV && d == kPixYUYV && !one && !p->resample && f == 0 && p->blockMode == 2)
    return YUYVtoYUYVFast_N_RESAMPLE_R0_4x4(rect, dstPitch, srcPitch, dst, src, p);
  return MERR_UNSUPPORTED;
}
