// The generic kernel against digests of its own outputs recorded before its loops were
// restructured for speed: random conversions over every format the post-processor takes, with
// flags, resampling, block modes, fit modes, origins, source rectangles, destination
// rectangles, adjustments and dithering. A digest covers the whole destination buffer (bytes
// outside the converted area included) and the result codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imaging/bitmap/qvcolor_table.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvpostprocess.h"

namespace {

// Planes of one image of any layout, in one buffer filled with random bytes.
struct Image {
  // Holds the misalign lead bytes, then the planes one after another with their row padding. The
  // pointers in planes refer into it, so it must not be resized once the constructor has set them.
  std::vector<MByte> buf;
  // Entries at f.planes and above stay null; a single-plane layout sets only the first.
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  // Bytes from one line to the next, with the extra padding counted in. A single-plane layout
  // leaves the last two at 0.
  MInt32 pitch[3] = {0, 0, 0};

  // Works out plane offsets and the total size first, then allocates once, fills and sets the
  // pointers. The fill takes one draw from rng for each byte, so a change to any size here shifts
  // the random stream of the cases that follow.
  Image(const QvColorFormat &f, int w, int h, int extra, int misalign, std::mt19937 &rng) {
    size_t off[3] = {0, 0, 0}, size = 0;
    if (f.planes == 1) {
      const int bits = f.bitsPerPixel;
      // Packed YUV stores pixels in pairs of 4 bytes, so an odd width is rounded up to a whole
      // pair: w = 5 gives 12 bytes, where the plain bit count would give 10. Other layouts round
      // the bits up to whole bytes: 5 pixels of 4 bits need 3 bytes.
      pitch[0] =
          bits == 16 && f.kind == QVCOLOR_KIND_YUV_PACKED ? ((w + 1) / 2) * 4 : (w * bits + 7) / 8;
      pitch[0] += extra;
      size = size_t(pitch[0]) * h;
    } else {
      // Chroma sizes round up so that a partial cell at the right or bottom edge still has a
      // sample. A 5 x 3 image with both divisors 2 gets 3 x 2 chroma samples.
      const int cw = (w + f.hDiv - 1) / f.hDiv, ch = (h + f.vDiv - 1) / f.vDiv;
      pitch[0] = w + extra;
      off[1] = size_t(pitch[0]) * h;
      if (f.interleave == 2) {
        // Interleaved chroma shares one plane, so U and V have the same pitch of two bytes per
        // sample, and their pointers differ only by the byte offsets of the format.
        pitch[1] = pitch[2] = cw * 2 + extra;
        // V must be placed before off[1] is advanced, since both offsets count from the start of
        // the chroma plane. With that start at 100, offU 1 and offV 0, V lands at 100 and U at
        // 101; in the other order V would land at 101 too.
        off[2] = off[1] + f.offV;
        off[1] += f.offU;
        size = size_t(pitch[0]) * h + size_t(pitch[1]) * ch;
      } else {
        pitch[1] = pitch[2] = cw + extra;
        // Separate chroma planes follow the luma, U first. For 5 x 3 with both divisors 2 and no
        // padding, luma takes 15 bytes, U starts at 15, V at 21, and the size is 27.
        off[2] = off[1] + size_t(pitch[1]) * ch;
        size = off[2] + size_t(pitch[2]) * ch;
      }
    }
    // The misalign bytes sit in front of the first plane and move all the plane pointers by the
    // same amount. They belong to the buffer, so in a destination the digest covers them as well.
    buf.resize(size + misalign);
    // Padding and lead bytes are filled too. In a destination this gives the bytes the conversion
    // leaves alone a known value, so a stray write shows up in the digest.
    for (MByte &b : buf) b = MByte(rng());
    for (int k = 0; k < f.planes; ++k) planes[k] = buf.data() + misalign + off[k];
  }
};

// The 32-bit FNV-1a step: xor a byte in, then multiply, with unsigned wrap-around. The running
// value h comes in as a parameter, so chained calls give the same hash as one call over the joined
// data, and n = 0 returns h unchanged.
MUInt32 Fnv(MUInt32 h, const MByte *p, size_t n) {
  for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 16777619u;
  return h;
}

// Selects the table entries marked for the post-processor and leaves palette formats out of the
// destinations. The cases pick from the result by index modulo its size, so the order and number
// of matching table entries are part of what the recorded digests depend on.
std::vector<QvColorFormat> Formats(bool dst) {
  MInt32 n = 0;
  const QvColorFormat *t = QvColorTable(&n);
  std::vector<QvColorFormat> out;
  for (MInt32 k = 0; k < n; ++k)
    if ((t[k].uses & QVCOLOR_USE_POSTPROCESS) && !(dst && t[k].kind == QVCOLOR_KIND_PALETTE))
      out.push_back(t[k]);
  return out;
}

// One random case: its digest, or the code of a refused creation.
MUInt32 RunCase(int index, std::mt19937 &rng, const std::vector<QvColorFormat> &srcs,
                const std::vector<QvColorFormat> &dsts) {
  // The three special kinds cannot coincide: large cases have an index ending in 9, jobs in 5 and
  // wide dithers in 4. They depend on the index alone and use no random draw.
  const bool large = index % 50 == 49;
  // Every tenth case a camera or gallery job: YUV at 1:1 on block-sized images, any flags.
  const bool job = index % 10 == 5;
  // And every fiftieth a wide YUV image dithered into narrow RGB.
  const bool wideDither = index % 50 == 24;
  // From here on the order and number of draws are fixed by the recorded digests: one more, one
  // fewer or a swapped pair changes this case and those after it. Hence formats are drawn even
  // when a job or wide dither replaces them below. Both lists must be non-empty for the modulo.
  QvColorFormat sf = srcs[rng() % srcs.size()];
  // A third of the draws take any destination; the others try up to eight times for one on the
  // same side of the RGB / non-RGB divide as the source. A palette source counts as non-RGB here.
  // The number of tries, and so of draws, varies from case to case.
  QvColorFormat df = (rng() % 3 == 0) ? dsts[rng() % dsts.size()] : [&]() {
    // Often the same family, where the common jobs are.
    for (int tries = 0; tries < 8; ++tries) {
      const QvColorFormat &c = dsts[rng() % dsts.size()];
      if ((c.kind == QVCOLOR_KIND_RGB) == (sf.kind == QVCOLOR_KIND_RGB)) return c;
    }
    // Reached when all eight tries fell on the other side; the first destination format then
    // serves whatever its kind.
    return dsts[0];
  }();
  // The ids are kept apart from the descriptions because matrix bits may be added to them below,
  // while sf and df go on describing the buffer layout.
  MUInt32 sid = sf.id, did = df.id;
  if (job) {
    const MUInt32 ids[] = {QVCOLOR_NV21, QVCOLOR_NV12, QVCOLOR_YUV420P,
                           QVCOLOR_YUYV, QVCOLOR_NV16, QVCOLOR_RGB888};
    // Source and destination are drawn independently, so a job may convert a format to itself.
    sid = ids[rng() % 6];
    did = ids[rng() % 6];
    // The descriptions have to follow the replaced ids, since the buffers are laid out from sf and
    // df while the handle is created from sid and did.
    QvColorFormatOf(sid, &sf);
    QvColorFormatOf(did, &df);
  }
  if (wideDither) {
    const MUInt32 ids[] = {QVCOLOR_NV21, QVCOLOR_YUV420P, QVCOLOR_YUYV, QVCOLOR_GRAY8};
    const MUInt32 rgb[] = {QVCOLOR_RGB565, QVCOLOR_BGR555, QVCOLOR_RGB444, QVCOLOR_RGB666};
    sid = ids[rng() % 4];
    did = rgb[rng() % 4];
    QvColorFormatOf(sid, &sf);
    QvColorFormatOf(did, &df);
  }
  const MUInt32 matrices[] = {QVCOLOR_MATRIX_YUV601, QVCOLOR_MATRIX_YCBCR601, QVCOLOR_MATRIX_YUV709,
                              QVCOLOR_MATRIX_YCBCR709};
  // The draw comes last in the condition, so RGB and palette sources use none. Moving it forward
  // would shift the random stream.
  if (sf.kind != QVCOLOR_KIND_RGB && sf.kind != QVCOLOR_KIND_PALETTE && rng() % 3 == 0)
    sid |= matrices[rng() % 4];
  // No palette check is needed for the destination: Formats(true) drops those formats and the
  // special cases do not name one.
  if (df.kind != QVCOLOR_KIND_RGB && rng() % 3 == 0) did |= matrices[rng() % 4];
  const int maxSide = large ? 700 : 40;
  // Ordinary images reach 40 x 40 and large ones 700 x 90. A side is at least 1, so odd and
  // single-pixel sizes occur.
  int sw = 1 + int(rng() % maxSide), sh = 1 + int(rng() % (large ? 90 : 40));
  if (job) {
    // Multiples of 4, from 4 x 4 up to 320 x 160, replace the sizes just drawn.
    sw = 4 * (1 + int(rng() % 80));
    sh = 4 * (1 + int(rng() % 40));
  }
  // Widths from 257 to 656; the height keeps its earlier value of 1 to 40.
  if (wideDither) sw = 257 + int(rng() % 400);
  // Value-initialised, so the fields that the conditions below leave alone are zero.
  MPPParam prm{};
  prm.dwFlags = MInt32(rng() % 8);
  prm.dwResampleMode = (rng() % 2) ? 2 : 1;
  // 256 is listed twice and so comes up in about a third of the cases.
  const MInt32 blocks[] = {1, 2, 3, 4, 256, 256};
  prm.dwBlockMode = blocks[rng() % 6];
  if (rng() % 4 == 0) prm.dwCPUMode = 4;
  int w, h;
  // A job goes straight to the 1:1 branch without a draw. For the others, values 2 and 3 both end
  // in the default branch, so about half get an unrelated size.
  switch (job ? 0 : rng() % 4) {
    case 0:  // 1:1
      w = sw;
      h = sh;
      break;
    case 1:  // halving
      // Halving rounds up, so a side of 1 stays 1 and a side of 5 becomes 3.
      w = (sw + 1) / 2;
      h = (sh + 1) / 2;
      break;
    default:
      w = 1 + int(rng() % (large ? 700 : 48));
      h = 1 + int(rng() % (large ? 90 : 48));
      break;
  }
  // w and h are in the orientation of the source; flag bit 0 exchanges the axes. A 40 x 30 source
  // at 1:1 with that bit set therefore needs a 30 x 40 destination.
  int dw = (prm.dwFlags & 1) ? h : w, dh = (prm.dwFlags & 1) ? w : h;
  if (rng() % 8 == 0) prm.dwFitMode = MInt32(1 + rng() % 3);
  if (rng() % 5 == 0) {
    // The remainder of 301 runs from 0 to 300, which gives adjustments from -150 to 150 with both
    // ends included.
    prm.lBrightness = MInt32(rng() % 301) - 150;
    prm.lContrast = MInt32(rng() % 301) - 150;
    prm.lSaturation = MInt32(rng() % 301) - 150;
  }
  // A wide dither satisfies the condition before the draw is reached, so it uses none here.
  if (wideDither || rng() % 4 == 0) prm.dwDither = 1;
  // Source origins before the image sample the whole image as the source rectangle; origins
  // inside larger planes sample the planes from there.
  int spw = sw, sph = sh;
  // In about a quarter of the cases, each coordinate lies between -4 and 4.
  if (rng() % 4 == 0) {
    prm.ptSrcOrigin.x = MInt32(rng() % 9) - 4;
    prm.ptSrcOrigin.y = MInt32(rng() % 9) - 4;
    // One negative coordinate is enough for this branch. An origin of (-2, 3) keeps the planes at
    // sw x sh and names the whole image as the source rectangle.
    if (prm.ptSrcOrigin.x < 0 || prm.ptSrcOrigin.y < 0) {
      prm.rtSrc = MRECT{0, 0, sw, sh};
    } else {
      // The planes grow by the origin, so an sw x sh image starting there still fits: 40 x 30 at
      // (3, 2) needs planes of 43 x 32.
      spw += prm.ptSrcOrigin.x;
      sph += prm.ptSrcOrigin.y;
    }
  }
  int pw = dw, ph = dh;  // the destination planes
  if (rng() % 4 == 0) {
    // Destination origins are 0 to 4 and not negative, because creation refuses an origin before
    // the planes, as the dispatch test expects. The planes grow by the same amount to hold the
    // shifted image.
    prm.ptDstOrigin.x = MInt32(rng() % 5);
    prm.ptDstOrigin.y = MInt32(rng() % 5);
    pw += prm.ptDstOrigin.x;
    ph += prm.ptDstOrigin.y;
  }
  if (rng() % 4 == 0) {
    // The corner falls in the first half of the planes; adding 1 before halving keeps the modulus
    // at 1 or more for a side of 1. This rectangle replaces the whole-image one that a negative
    // origin may have set.
    const MInt32 l = MInt32(rng() % ((spw + 1) / 2)), t = MInt32(rng() % ((sph + 1) / 2));
    // The rectangle is non-empty and stays inside the planes: with spw = 10 and l = 4, right is
    // between 5 and 10. A braced list is evaluated left to right, which fixes the draw for the
    // right edge before the one for the bottom edge.
    prm.rtSrc = MRECT{l, t, l + 1 + MInt32(rng() % (spw - l)), t + 1 + MInt32(rng() % (sph - t))};
  }
  // Filled for every case, whether or not the source has a palette, so its 1024 draws are a
  // constant part of the stream.
  std::vector<MByte> palette(256 * 4);
  for (MByte &b : palette) b = MByte(rng());
  // Half of the cases have no row padding; the others draw 0 to 8 bytes, used for source and
  // destination alike.
  const int extra = (rng() % 2) ? 0 : int(rng() % 9);
  const int misalign = int(rng() % 4);
  // The source has to be built before the destination, because both fill their buffers from the
  // same generator.
  Image src(sf, spw, sph, extra, misalign, rng);
  Image dst(df, pw, ph, extra, misalign, rng);
  MRECT rect{0, 0, 0, 0};
  const bool useRect = rng() % 4 == 0;
  if (useRect) {
    // The corner lies inside the planes, but the far edges may pass them by up to two pixels: with
    // pw = 10 and l = 9, right is 10, 11 or 12. The result code of such a call goes into the
    // digest like any other.
    const MInt32 l = MInt32(rng() % MUInt32(pw)), t = MInt32(rng() % MUInt32(ph));
    rect = MRECT{l, t, l + 1 + MInt32(rng() % MUInt32(pw - l + 2)),
                 t + 1 + MInt32(rng() % MUInt32(ph - t + 2))};
  }

  // The image sizes are dw x dh and sw x sh, not the grown plane sizes; the surplus is known to
  // the call only through the origins and pitches.
  MImageInfo di{did, dw, dh, nullptr}, si{sid, sw, sh, palette.data()};
  MPPHandle hd = nullptr;
  const MRESULT rc = MPPCreate(&di, &si, &prm, &hd);
  // A refusal is recorded as the code with the top bit set, so code 2 appears as 0x80000002 in the
  // table. All draws have been made by now, so a refused case leaves the generator where a
  // converted one would.
  if (rc != 0) return 0x80000000u | MUInt32(rc);
  // Must come before MPProcess. Otherwise a fast kernel could take the job, and some of those pick
  // chroma from a different pixel than the generic kernel, which would change the digest.
  MPPTestForceGeneric(hd, true);
  const MRESULT rp =
      MPProcess(hd, dst.planes, useRect ? &rect : nullptr, dst.pitch, src.planes, src.pitch);
  MPPDestroy(hd);
  const MByte code = MByte(rp);
  // The inner call hashes the low byte of the result code from the FNV starting value, and the
  // outer one continues over the whole buffer. A changed code thus alters the digest even when the
  // pixels agree.
  return Fnv(Fnv(2166136261u, &code, 1), dst.buf.data(), dst.buf.size());
}

// Digests of the generic kernel's outputs, recorded when the kernel was a plain per-pixel loop.
const MUInt32 kFrozen[] = {
    0x2C31468B, 0x160AEE1A, 0xA599E0E2, 0x670CD273, 0xEF8ECFDA, 0xCC080FCC, 0xF57F7FE8, 0xBCB6985D,
    0xEEBCBB42, 0x37F30928, 0xE429BA07, 0xC690A8A6, 0x6FA6FB90, 0xC9826E3F, 0x8E0E07D5, 0xEB6ED198,
    0x567359FC, 0xFBB2F497, 0x1AEAD012, 0x5367375C, 0x3E80034F, 0x832C7C6C, 0xBD4EFC22, 0xD23758B6,
    0xFD65E7D9, 0xF4C55592, 0x48BA0743, 0x6C354FF1, 0xD950B6EB, 0x3B4ADB18, 0x8C90B2BF, 0x53A684CA,
    0x6E89B319, 0x80000002, 0xDF1205C9, 0xBB2213E6, 0xAEE27EA6, 0xA5836358, 0x5B4542BF, 0x9197E274,
    0xD43F054C, 0xA3DB02E9, 0x59BF1B14, 0x50262988, 0x3C741BFE, 0x1B72B103, 0x5A6D39C0, 0x09D5D93B,
    0x73DA0068, 0xF78829D3, 0x0611F225, 0x3B880B24, 0x6EFA3DD6, 0x9B6AD053, 0x65822D5D, 0x396A26AA,
    0xC0DB39E2, 0x571AE60D, 0xB59A8141, 0x7A90136E, 0x05CDD716, 0xA231A1A6, 0xABCD5546, 0x5ACEE5CF,
    0x22CF6DF9, 0x96216728, 0xA015759F, 0xD05F2821, 0xA80D4213, 0xC0083EAD, 0xFF6DD7A8, 0x645C5071,
    0x75BBECF2, 0xD04BC8F6, 0xD79BFD68, 0x38911063, 0x5D8E47D7, 0xD8581B10, 0xA8D07664, 0xE75A9847,
    0xF770254D, 0xCEC1961B, 0xB94C4B1B, 0x6131FAA4, 0xD9858CBE, 0x8AA55CB1, 0x91DC6B11, 0x252838CE,
    0x8BE4583D, 0xAEAB75EB, 0x811E6E96, 0xAFE38695, 0x1CA7C8C5, 0x0664A6E4, 0x851E6308, 0xD688A045,
    0x956A9D46, 0x485F634B, 0xAE98FF5D, 0x5E89AB77, 0xCCE440DC, 0x8B97871F, 0x4A3EC4A9, 0xEBDBB6D6,
    0x8F21C775, 0x26533BAA, 0x2FDF46D9, 0xE8850196, 0x20073BBD, 0xCC402270, 0xD683F160, 0x32D0255B,
    0x2A52CA41, 0x3FDD9243, 0x509DD0EB, 0xAABBDB2F, 0x1DA93720, 0xB93419BD, 0xE4EF4BD7, 0x80000002,
    0x80000002, 0xE4DD9950, 0x9E5F3B8A, 0xBE534907, 0x747750E9, 0x3BF97140, 0xD6AB45B9, 0x77EBEA6D,
    0x457D8730, 0x90C7C579, 0x47AEDBCF, 0x4C358D77, 0x3C271C10, 0x53E77675, 0xE4C9C0D9, 0xA340C937,
    0xBB2D1577, 0x688FC2CE, 0xA739DB38, 0xDFADC404, 0x61C495B1, 0x3E57C07E, 0x84DF0881, 0x1908DBC7,
    0x1FD6D246, 0xF20E0BD1, 0x5478BFEB, 0xE9468198, 0x2365576E, 0x13F1D4E8, 0x37009896, 0x9A2A9456,
    0xF9DDC15C, 0x9BB7B97F, 0xE0EB7789, 0x2343B8A0, 0x73B00F02, 0x50E1CD28, 0xEAF6A7B8, 0x90ACC12D,
    0x7A67CA0B, 0x672BADF1, 0x8A9BF559, 0xD6C9A143, 0x40343D71, 0x12AEE667, 0xEA738D03, 0x564A86ED,
    0xBD934287, 0xD11AF578, 0x71E07CFA, 0xE4C08DB2, 0x1BE15E3D, 0xAB28E263, 0xA8441DEA, 0x5B7C4563,
    0x678F12FA, 0x74813973, 0x3A38808B, 0xC8E4CF0D, 0x23A70BF4, 0x5606DD2D, 0xA3C39236, 0x925695B9,
    0x138920F9, 0xE74F5F95, 0x01EBA6C2, 0x207DFD7F, 0xDDDC785F, 0x94B68232, 0xB6B6477D, 0x9B31D50C,
    0xE7B4FEBD, 0x1FE3AC8C, 0xF3266F64, 0x431397ED, 0x9E1EA7AE, 0x316E674B, 0xE26611FC, 0x91C3E6FC,
    0xAD3B53CE, 0xB7FCC5A8, 0x4D1F6A86, 0x0AEB64D4, 0xEC5C2E10, 0x2688364D, 0x552DE404, 0xA758DCBC,
    0x7E611A20, 0x3E5395D5, 0xB3656DF6, 0x35306E5E, 0x271658A6, 0xE1B0FF1C, 0xB1739971, 0xB0B66741,
    0x70CA38C6, 0x12C3F9BB, 0x52B8EFC6, 0xE82A813C, 0xCBCF4943, 0x5697D7E0, 0xB1D28685, 0xF40694F3,
    0x38B50196, 0xB1DA30E9, 0x1DAE2D99, 0xC3FA480B, 0x3B5113CF, 0x70C690EE, 0x1E4CC8F8, 0x56E10EF7,
    0x9CF47D36, 0xD4D94BAD, 0x7F29BB4D, 0xEFDB8BEA, 0x9F6E8620, 0xAAC7B809, 0x700D481A, 0xFEE29364,
    0x06E1EFCC, 0x10609C45, 0x70BC077C, 0x2DEF2D71, 0x44C1F4F5, 0x6AF7EC60, 0x1458625C, 0x49CDD19A,
    0xDF7ACEDF, 0xDF1B73B3, 0x9EE45767, 0x36733279, 0xB387494B, 0x46BCB1C7, 0x45705CEE, 0xD3EBBA1E,
    0xA61B8834, 0x17A95541, 0xF899E441, 0xCA15C96E, 0x37328EB3, 0x5764177D, 0x2D376CA3, 0x7B2B13BB,
    0xE449C2B4, 0xC24704B6, 0xDD0E76CD, 0x18F8AD13, 0xC0E56665, 0x50C570FD, 0x0F6178B2, 0xA9FDB1AC,
    0xF102A092, 0xB98AD560, 0x478DE984, 0x01BF4FBA, 0x372BCEC9, 0xA5236E1F, 0xCC5A14C6, 0x85912D95,
    0x77C9E4F8, 0xEA7357F6, 0xE167C2E8, 0x78C52D0E, 0x6852B67F, 0x53A806E5, 0x50DC9344, 0x4BA19047,
    0x7B01D92F, 0x88B02FDB, 0x48E5D4C9, 0xC602D953, 0x56630D0A, 0x6F4778DB, 0x5FB67580, 0xD41E31D9,
    0xB4321759, 0xF6FA6949, 0x13ED1EAE, 0x7D9683F0, 0xC8BF4F2E, 0xE135AA43, 0x22156DED, 0xD6659AF7,
    0x4EC0CDF5, 0x502877A7, 0xE20D274B, 0x7CCEEA1A, 0x6AAFFD7A, 0x43585EA3, 0x19A3A775, 0x76DB6405,
    0x5FDB1C60, 0xE5854957, 0xB8E32AEF, 0xECE2986D, 0x80000002, 0x0CA3F129, 0x68249EEC, 0x80000002,
    0x693CAEB9, 0xCFFD7E9B, 0x1ABFB981, 0x66798958, 0x80000002, 0x5950BEF0, 0xE32DC8D1, 0xC56ADB6A,
    0x1CCAAD84, 0xC3759ABF, 0xBDE9E465, 0xB9927D8E, 0x746D6E21, 0x4D5DDF6E, 0xD26374B4, 0xD4C5EC17,
    0x295C84F0, 0xC08B580A, 0xFEF4F32A, 0x70D4BB80, 0x824B5EC2, 0xE55EFA45, 0x281C76B6, 0x58EF097E,
    0x88405A09, 0x13FC8921, 0x859FA2A0, 0x33ED722B, 0xE0757A4A, 0xD213F2CB, 0x498FAF58, 0x8300D320,
    0x61C09A68, 0x75AD8D92, 0x60081AB3, 0xF42930B6, 0x3CBC5412, 0x4207CCFE, 0x5F618F0A, 0x86E266FE,
    0xDC9E48E7, 0xB361E379, 0xB2EC4440, 0x80000002, 0xAEFEF7EC, 0x0C0ED6EF, 0x3DB9BCF2, 0xBDBE1E37,
    0x07860F8E, 0x05964A0C, 0xC8F2FF23, 0x3349AB99, 0x953CFCBA, 0x3DCA5912, 0xF562A34A, 0x8CF8B89B,
    0xC1BD384D, 0xB05E82E1, 0xDE87B313, 0x87C06830, 0x1067AB53, 0x554A314D, 0x9C73E7E4, 0x41E2D4B7,
    0xFBAB52BC, 0x9B4BFAC0, 0x212213D0, 0x805B425C, 0xB437443E, 0x2DEE5AB4, 0x375D732B, 0x251182E4,
    0xBAADAD3D, 0x91791B4D, 0xC6EF5555, 0x64183C0F, 0x1E1C3073, 0x598BB051, 0x4EEED048, 0x26C47B83,
    0x4E6CA9F5, 0x4E7205FA, 0x900D82C0, 0x892FAEA5, 0x42FACAC2, 0xD7903B46, 0x2D7B80F3, 0x6A157979,
    0xAC53F4A3, 0xCC5C008B, 0x988AF253, 0x55DDF434, 0x963AC8B5, 0x4C88AB88, 0x045B6F4F, 0xAA0DDBCF,
    0xB6353921, 0x448A945A, 0xFADBAD89, 0xBB4140A8, 0xDA89C6C9, 0x45B9CF7A, 0x7C77748A, 0x20DC697C,
    0x80000002, 0x86BFF6CA, 0xF731BB79, 0x84420D95, 0xA7EC0CE4, 0xBA9AF9DD, 0xD02FACAD, 0x2EB50809,
    0x5590ED84, 0x80000002, 0xDF93CB24, 0xD7D30C6C, 0x48D2A9B2, 0x411F6193, 0xA7889E91, 0xBDB1E29C,
    0x837AB780, 0x7F7106E4, 0xF5AD3E01, 0xF4F65CAA, 0xC163E9A8, 0x7F2DF161, 0x1C365ED1, 0x66CEF98A,
    0x6CD510C7, 0x036EC2FA, 0xA9FDA724, 0xD54E85DC, 0x9B52372D, 0xA15DA1A4, 0x53728823, 0x251D26D9,
    0x9342CEF4, 0xBD2A2FB8, 0x5CB539E4, 0xADA6CBAC, 0xFAC36C16, 0x702B6EC4, 0xE5A22715, 0x1FF753B9,
    0xA0B8028C, 0xD140C364, 0x061C7FFC, 0x78ADB0E2, 0x5B995FC9, 0xB2AF7DBF, 0xA450684C, 0x4FBC5D8B,
    0xC8637025, 0x7E14B6B5, 0x6298D51B, 0x8C9100EC, 0xF96A16D3, 0xC1E54920, 0x67189CA2, 0x70B93049,
    0x580E2A76, 0xE18F08C7, 0xE25750B0, 0x4FF198B1, 0x27ED47A3, 0xFF337EFB, 0xBA3ED7CE, 0x3BFB947F,
    0xD69A2192, 0x6954E9F7, 0x7594BABD, 0xB6D48A5A, 0x7DD2D9AD, 0x34D7B035, 0x4383C667, 0x6C4D10F0,
    0x5825DA25, 0xCC462B25, 0xA03CF9BF, 0xE18476F5, 0xE91BE00B, 0x2DCB942B, 0x1D6002FE, 0xCFB6F525,
    0x7A686DE4, 0x31911586, 0x244260B1, 0x469ADEF3, 0x627E2C27, 0xEA2E031A, 0xF4011036, 0xE62F783F,
    0xE6D595BC, 0x1B904D4A, 0x723B3E3B, 0xA40725BF, 0xC6666C12, 0xF631B831, 0x49A7B186, 0x959156DB,
    0xD1D5C63D, 0x96437CFD, 0x3DFA55EF, 0x9FCF7FED, 0x7128C222, 0x6609ABB5, 0x2D8B6BBA, 0x2DC458A3,
    0x0DC3BD50, 0xF7102BBA, 0x746786E4, 0xBD5ECED8, 0xF94B0A2B, 0x80000002, 0x83252D63, 0xB3EEAA29,
    0x816AECC9, 0x5A7A368F, 0x00A13549, 0x2640C877, 0x2438D4D9, 0xAE4F7529, 0x7D82593B, 0x1E42F0CC,
    0x53E39192, 0x24E6EDA7, 0x1DC93E8E, 0x6D3DE23C, 0x07166642, 0x60A77E2C, 0x80000002, 0xC56C27F8,
    0x9960FBB9, 0x01EEC5DF, 0x3F89F6D9, 0x5D2545F6, 0xE11FC67D, 0xCBC6240C, 0xBA04091B, 0x22F37B81,
    0x89EC8B7D, 0x1ABDA54A, 0x2B5E710B, 0x012D22E6, 0x9B9E599F, 0x0C80BFFC, 0xC08E73B6, 0x3CEBA966,
    0xB4329282, 0x7E28ED89, 0xCAD52523, 0x33470B4A, 0x9FCE0CFE, 0x91BF9D2F, 0xF84AEDC5, 0x5048C375,
    0x217F2C89, 0x7D8C1662, 0x7605B95F, 0xDE5EB7C4, 0xDB068530, 0x141E2744, 0x2CED3710, 0x44246D69,
    0xA09B0812, 0xD59EE1E9, 0x6760E148, 0x80C5AFDD, 0x2473C4BE, 0xD61AEF7E, 0xFB60BB49, 0x939548E5,
    0x208A920E, 0x7B8A8F08, 0xF0892FF1, 0xC64F08A1, 0x34B2D3ED, 0x1E7C7E4B, 0xD42AAC6D, 0x3FABD787,
    0x28BBCAAB, 0x67B043CE, 0x0FE0B5A7, 0xC5B1D470, 0x7E4D8D0D, 0xF476455F, 0x51AE0300, 0x1FDDE8AA,
    0xDD79B669, 0x54AFF55F, 0x80000002, 0x5B256E85, 0x9D97ADD7, 0xD9B8002A, 0x5E11D268, 0x2B8DC672,
    0xB2043797, 0x1EE06104, 0xA52782B0, 0x67158FD8, 0xDCD6C34A, 0x2F172DE5, 0xADB95DF7, 0x80528B79,
    0xDB7A0F2B, 0xB0CBA42D, 0x74929CAC, 0xDA104527, 0xCE977099, 0xEB7FB83E, 0x717C4D4C, 0x649B861B,
    0x74BB371B, 0xE20AE680, 0x732E3E43, 0x931913F5, 0x75C3B26B, 0x7649CBE1, 0x99EED7EA, 0x0309EE43,
    0x96F843F5, 0xE3520C09, 0xA361EBE9, 0xF416E0C7, 0x51FEDA25, 0x32823B36, 0x020A8B90, 0xC4198A9E,
    0x7C7B4624, 0x8CFE6874, 0x602800BC, 0xE8598FCD, 0x7E7A9183, 0x79A66ECF, 0x5533CCE1, 0x50F6970B,
    0x8428149B, 0x6AE9AFA4, 0xA1956084, 0x49B9F033, 0xA9CBABD8, 0x2B7B7D1F, 0x24CAAC28, 0x24EB1A8B,
    0x77419885, 0xE21C049F, 0xCF99BB85, 0xC40425BF, 0x6103F253, 0x02F7E5B8, 0x78EEF370, 0x1F139398,
    0xE559FA74, 0xF8999310, 0x80000002, 0xFC83FA15, 0x59F50BA9, 0xD10FF91F, 0x4AF1D695, 0x27742693,
    0x25CCF64C, 0x2353505C, 0xFC9D444F, 0x8702D694, 0x643159FD, 0xDC59E1F3, 0xA3086307, 0x24AF00D7,
    0x57F8FC8A, 0x6F11ACA9, 0x5EA73537, 0xE23CC005, 0x80000002, 0x1F42BD5F, 0x45F0FC61, 0xA135E804,
    0x286025D4, 0x05C4F73D, 0x58242349, 0x35EF4D73, 0x80000002, 0x4B997C7A, 0xB25CB4B5, 0xFF5E9D34,
    0x3EBB5E80, 0xB8CB5D8E, 0x08BC1AEC, 0x9151C3A0, 0x915E31B8, 0x4BF05237, 0xEB4A3011, 0x98E635E6,
    0xCE00844B, 0x0D0464AD, 0xF98B4159, 0x99AE6549, 0x80000002, 0xB7A8B0C4, 0x3BAF6C54, 0x9B47DCBB,
    0x0E56EC56, 0x9E19EE01, 0xA420D1FC, 0x3D21CD5C, 0x86E3E883, 0x07141665, 0x71C1FD92, 0xD2BD8B06,
    0xA05ED740, 0x624D0D83, 0x33711C5C, 0x1BEE41E4, 0xCE0E939A, 0x840A6787, 0xCD8058C6, 0xE8609BBC,
    0x2D9C052E, 0xF2636775, 0xD8B476D8, 0x5A689C20, 0x65D4F761, 0xCEFAD1AC, 0x785001EF, 0xF44A3452,
    0x8CBB269E, 0x2B2325B6, 0x273669DF, 0xA93E8B0E, 0xBBB2C098, 0xED24C8EC, 0x7B517AF5, 0x91E5995C,
    0xBBCC5AA3, 0xC07376A3, 0xABEED19D, 0x615AB3ED, 0xBE926807, 0x8CC78630, 0x771CD7FA, 0x42976E96,
    0x8F3FD876, 0xFDEE9C4C, 0x81F35CF2, 0x04FD5CED, 0x1953DE9C, 0xA9F848FA, 0x80000002, 0x7FCB2882,
    0x46B4C85E, 0x2DC98FA1, 0x7FF1D6CF, 0xF1688A1D, 0x53AE6CD1, 0xB993F7C3, 0x80000002, 0xED60E00E,
    0x2323C5BF, 0x02109C62, 0x8889C99C, 0x039CFAF3, 0x8094616D, 0xB831D2D0, 0x562BDD81, 0xDC075704,
    0x83126459, 0x55A56E4B, 0x47193D77, 0xE16829D4, 0x9F8789E7, 0x467D4D46, 0xFB719768, 0x45511CC1,
    0xA6732434, 0xD5456B28, 0xB7747E4F, 0x0EDF7C18, 0x6FA066D1, 0x44468818, 0xC113ABC4, 0x8DF1B804,
    0xB0AAFAB1, 0x909793F3, 0x25CB7BB0, 0x55A9DFCE, 0x4B3967B3, 0x6355F40E, 0xEE3B2DC2, 0x130F9A83,
    0xF5720FF7, 0x523F7CA8, 0xC16741E8, 0xF495C503, 0x345415EC, 0x2068E631, 0x7EE48081, 0x24DAE92E,
    0x5AAF8433, 0x390D1EC3, 0x3A7C9EB1, 0xD11F8F6A, 0x543FC9EA, 0x99E6A788, 0xF29E204F, 0x26F84158,
    0x1FF97620, 0xB1390B5B, 0x59064886, 0xEA770182, 0xFCB967DC, 0x46EDA005, 0xCF904FCA, 0xCEE3C740,
    0xF667C1A2, 0x7AC3EF98, 0x6B63A70F, 0x44DCAF1C, 0x54022522, 0x108874F5, 0xD44F6458, 0x0F080947,
    0x817F84DE, 0x01FA0C0B, 0x735BC27B, 0xB6163D67, 0x17AE6CE8, 0x466F87BF, 0x0E83301A, 0xB9844C61,
    0xADC86BAD, 0x1A11CF24, 0xE52F0930, 0xBB313C87, 0x30A21417, 0xF63C6B77, 0x299A2255, 0x40DEF7DD,
    0x78517D37, 0x733CAC31, 0x30854EAE, 0x3C72917D, 0x69891BE0, 0x4CAC9792, 0x899D1B88, 0x1932720B,
    0x9C4CE2A6, 0x12D5C536, 0x37E36791, 0x254F3023, 0x6C7763D2, 0xF377E6F5, 0xDAE952FD, 0xD5338F4D,
    0xE48491C5, 0xD7417B98, 0x15334836, 0xC23AC11D, 0xA86AB051, 0x2E0ACED6, 0x6E37725E, 0xF6C7E746,
    0x00706EB6, 0x2F6C3757, 0xAA741090, 0x76EC0FBD, 0x4453F8F7, 0xEB1056C7, 0x85538087, 0xD4F57CB0,
    0xA6FCC3F3, 0x7D093CCD, 0x0DAA1EA3, 0x2A2E6816, 0xA1BC907D, 0xEEE476EC, 0x1B853F7C, 0x4CD2E805,
    0x084D98A4, 0xED387FF4, 0x01E570C7, 0x813CB9AB, 0xB6D62C4E, 0xBF2BEADF, 0x25E69378, 0x3620BCCA,
    0xB0BBD789, 0xEB2186E4, 0x6315C132, 0x6C30855E, 0xFBF600D7, 0x6D90C5AE, 0x4EA8B81B, 0xF1C7C40A,
    0xF7383DEC, 0x8DA83B75, 0x0504C213, 0xD666324E, 0x0E97C8B7, 0xC3472C6F, 0x0EC21760, 0x64DBF00F,
    0xAB814D49, 0xA9C3A284, 0xBED27772, 0x2ED2ECB7, 0x3BDFDF84, 0x6F0D8DEA, 0x6AB11E88, 0x6649CDF1,
    0x1F4E626C, 0x508EB9E3, 0x5CE58B61, 0x3DD0334F, 0x661FE3AE, 0x15B708A7, 0xB355D1A9, 0xE31B5039,
    0x4F21EDB9, 0x2A72A929, 0x55358730, 0xDF501279, 0x8D79DED8, 0x803BA06B, 0x5CD21F0E, 0x2209EF78,
    0x23687763, 0xBEE1C321, 0x052CD26F, 0x41D5B148, 0x4E8A2687, 0x462A133C, 0x38E10264, 0xBD623342,
    0x307A6301, 0x861C100A, 0xC6D952CA, 0xEC7F8385, 0x229C3DF5, 0xB192E3E4, 0x92EAAD6F, 0x80000002,
    0xB42391E5, 0x48736019, 0x933921D2, 0xF509632D, 0xCFD3988A, 0x218AEC8D, 0x1CBBD7C6, 0x05EFBDA3,
    0x515C19BE, 0x57D278C5, 0x62824A0B, 0xD5D53C9E, 0x26A5B59E, 0xE1F87AE3, 0x47894F9F, 0x283837C3,
    0x3088A08A, 0x3D7BA7A5, 0x4E7883D0, 0x934B9BEF, 0x559793F5, 0x5E0EC566, 0x623B214B, 0x8895DC67,
    0x0197F56A, 0x305C0A18, 0x17B8FCBC, 0x85A59165, 0xFC798C56, 0x8C58F4C4, 0xEC61696B, 0xACE07318,
    0x9947D67E, 0xC3878836, 0xFAB39FE3, 0xDF296AEC, 0x3F0CCCC4, 0x3359931D, 0x4748222B, 0xA26EA884,
};
// The table length sets how many cases run. Entry n belongs to case n, so new digests can only be
// added at the end; removing one in the middle would misalign those behind it.
constexpr int kCases = int(sizeof(kFrozen) / sizeof(kFrozen[0]));

TEST(PPGenericFrozen, OutputsMatchTheRecordedOnes) {
  const std::vector<QvColorFormat> srcs = Formats(false), dsts = Formats(true);
  // One generator runs through all cases, so case n can be reproduced only after the cases before
  // it have made their draws. The output of std::mt19937 for a given seed is fixed by the C++
  // standard, and plain remainders are used instead of the library distributions, whose results
  // may differ between implementations.
  std::mt19937 rng(20261227);
  int failures = 0;
  for (int n = 0; n < kCases; ++n) {
    const MUInt32 d = RunCase(n, rng, srcs, dsts);
    if (d != kFrozen[n]) {
      // ADD_FAILURE does not end the test, and no draw depends on converted pixels, so a mismatch
      // here does not disturb the cases that follow. The case number is written before std::hex
      // and stays decimal; both digests print in hexadecimal.
      ADD_FAILURE() << "case " << n << ": digest 0x" << std::hex << d << ", recorded 0x"
                    << kFrozen[n];
      // Stops at the tenth mismatch, so a change that affects most cases does not flood the log.
      if (++failures == 10) return;
    }
  }
}

}  // namespace
