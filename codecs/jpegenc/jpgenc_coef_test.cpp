// Coefficient input (layout 6 and request kind 1) read back exactly by the reference decoder,
// the block coder's limits, and the forward transform's quantisers.
#include <gtest/gtest.h>

#include <random>

#include "codecs/jpegenc/jpgenc.h"
#include "codecs/jpegenc/jpgenc_testutil.h"
#include "qvui/qvmem.h"

using namespace jpgtest;

namespace {

// Reads every quantised coefficient block of every component, in natural order.
std::vector<std::vector<MInt16>> ReadCoefficients(const Bytes &data, bool *ok) {
  // Stays empty until a component has been read in full, so a caller must check *ok before using
  // the result.
  std::vector<std::vector<MInt16>> out;
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  jpeg_create_decompress(&cinfo);
  *ok = false;
  // With *ok cleared before this point, a libjpeg error that jumps back here releases the
  // decompressor and leaves the caller with false.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return out;
  }
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  jvirt_barray_ptr *arrays = jpeg_read_coefficients(&cinfo);
  // The outer vector is indexed by component and the inner one by block row, block column and
  // coefficient, with 64 values per block. Block counts come from each component itself, so a
  // subsampled component would simply give a shorter vector.
  for (MInt32 c = 0; c < cinfo.num_components; ++c) {
    jpeg_component_info *ci = &cinfo.comp_info[c];
    std::vector<MInt16> blocks;
    for (JDIMENSION r = 0; r < ci->height_in_blocks; ++r) {
      // Fetches one block row at a time, and FALSE asks for read-only access, so row[0] is always
      // the row wanted.
      JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                         arrays[c], r, 1, FALSE);
      for (JDIMENSION b = 0; b < ci->width_in_blocks; ++b)
        for (MInt32 k = 0; k < 64; ++k) blocks.push_back(MInt16(row[0][b][k]));
    }
    out.push_back(blocks);
  }
  // libjpeg reports damaged entropy data as a warning and carries on, so a plain return is not
  // enough: the warning count must be zero as well for success.
  jpeg_finish_decompress(&cinfo);
  *ok = cinfo.err->num_warnings == 0;
  jpeg_destroy_decompress(&cinfo);
  return out;
}

// 4:4:4, 24 x 16: 3 x 2 MCUs of three blocks.
const MInt32 kW = 24, kH = 16, kCols = 3, kRows = 2, kBlocks = 3;

// Builds the blocks in MCU order, three per MCU, one for each component. As n % 3 is the
// component, patterns 0 and 3 land in component 0, 1 and 4 in component 1, and 2 and 5 in
// component 2. AC values stay within 1023 (size 10) and DC differences below 2048 (size 11), so
// the baseline tables can code all of them.
std::vector<MInt16> MakeBlocks() {
  std::vector<MInt16> b(size_t(kCols * kRows * kBlocks * 64), 0);
  MUInt32 seed = 7;
  // A fixed seed makes the blocks the same on each run. The low 8 bits are dropped because they
  // repeat quickly in a generator of this kind. The result lies in -range..range, e.g. rnd(40)
  // takes a remainder of 0..80 and subtracts 40.
  auto rnd = [&seed](MInt32 range) {
    seed = seed * 1664525u + 1013904223u;
    return MInt32((seed >> 8) % MUInt32(2 * range + 1)) - range;
  };
  for (MInt32 n = 0; n < kCols * kRows * kBlocks; ++n) {
    MInt16 *blk = &b[size_t(n) * 64];
    switch (n % 6) {
      case 0:
        blk[0] = MInt16(-3 * n);
        break;  // DC only
      case 1:
        // Seventeen zeros exceed the longest run one symbol can carry, so this needs a ZRL for 16
        // zeros and then a symbol with run 1.
        blk[0] = 100, blk[jpg_natural_order[18]] = 1;
        break;  // 17 zeros, then a 1
      case 2:
        // With position 63 nonzero the block ends without an end-of-block code. The 61 zeros
        // before it take three ZRLs and a run of 13.
        blk[jpg_natural_order[63]] = -5, blk[1] = 1023;
        break;  // last position set
      case 3:
        for (MInt32 k = 0; k < 64; ++k) blk[k] = MInt16(rnd(1023));
        break;  // dense
      case 4:
        blk[0] = MInt16(rnd(1000)), blk[jpg_natural_order[40]] = MInt16(rnd(300));
        break;
      default:
        for (MInt32 k = 0; k < 64; k += 3) blk[k] = MInt16(rnd(40));
        break;
    }
  }
  return b;
}

// Makes an encoder of the fixed test size writing to s, or returns null if creation fails. The
// caller owns the result and must destroy it.
JpgEncoder *Create(MStream s, MInt32 layout, MInt32 sampling) {
  JpgEncoderParams p = {};
  p.stream = s;
  p.width = kW;
  p.height = kH;
  p.layout = MByte(layout);
  p.sampling = MByte(sampling);
  JpgEncoder *e = MNull;
  return xqpJpgEncoderCreate(&e, &p) == JPG_OK ? e : MNull;
}

}  // namespace

// Sends the same blocks through the scanline call and the MCU request call, expects identical
// files, and then checks one file against the input, which covers both.
TEST(JpgEncCoefficients, BlocksComeBackExactlyThroughBothPaths) {
  const std::vector<MInt16> blocks = MakeBlocks();
  // Bytes in one row of MCUs: a block is 64 coefficients of 2 bytes, or 128, so 3 x 3 x 128 =
  // 1152.
  const MInt32 rowBytes = kCols * kBlocks * 128;
  Bytes viaScanlines, viaRequests;
  {
    MemStream out;
    JpgEncoder *e = Create(out.s, 6, 3);
    ASSERT_NE(e, nullptr);
    MVoid *pl[3] = {const_cast<MInt16 *>(blocks.data()), MNull, MNull};
    const MInt32 pitch[3] = {rowBytes, 0, 0};
    ASSERT_EQ(xqpJpgEncoderScanlines(e, pl, pitch, 0, kH), JPG_OK);
    ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
    // The data is taken only after Destroy has succeeded, so anything written while closing is
    // part of the comparison.
    viaScanlines = out.Data();
  }
  {
    // Request kind 1, one MCU at a time; its pitch counts 16-bit elements.
    MemStream out;
    JpgEncoder *e = Create(out.s, 6, 3);
    ASSERT_NE(e, nullptr);
    for (MInt32 row = 0; row < kRows; ++row)
      for (MInt32 col = 0; col < kCols; ++col) {
        // Points at the first of the MCU's three blocks. For row 1, column 2 that is (3 + 2) * 3 *
        // 64 = element 960.
        MVoid *pl[3] = {const_cast<MInt16 *>(&blocks[size_t((row * kCols + col) * kBlocks * 64)]),
                        MNull, MNull};
        MInt32 pitch[3] = {rowBytes / 2, 0, 0};
        JpgPlaneSet set = {pl, pitch};
        JpgReadRequest req = {1, 1, col, row, &set};
        ASSERT_EQ(xqpJpgEncoderWriteMCUs(e, &req, 0, 0), JPG_OK);
        // The request is updated in place: its count of 1 must have dropped to 0 once the MCU is
        // consumed.
        EXPECT_EQ(req.count, 0);
      }
    ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
    viaRequests = out.Data();
  }
  EXPECT_EQ(viaScanlines, viaRequests);
  bool ok = false;
  const std::vector<std::vector<MInt16>> got = ReadCoefficients(viaScanlines, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(got.size(), 3u);
  // The decoder groups blocks by component while the input interleaves them by MCU. For component
  // 1, row 1, column 2, decoded block 5 must equal input block 5 * 3 + 1 = 16.
  for (MInt32 c = 0; c < 3; ++c)
    for (MInt32 row = 0; row < kRows; ++row)
      for (MInt32 col = 0; col < kCols; ++col)
        for (MInt32 k = 0; k < 64; ++k)
          ASSERT_EQ(got[size_t(c)][size_t((row * kCols + col) * 64 + k)],
                    blocks[size_t(((row * kCols + col) * kBlocks + c) * 64 + k)])
              << "component " << c << " MCU " << col << "," << row << " coefficient " << k;
  // Stuffing: every 0xFF in the entropy-coded data is followed by 0x00 or is a marker.
  const long sos = FindMarker(viaScanlines, 0xDA);
  ASSERT_GT(sos, 0);
  MInt32 ffs = 0;
  // The scan header of three components takes 14 bytes: marker 2, length 2, count 1, selectors 6
  // and spectral parameters 3. The upper bound leaves out the closing two-byte marker, whose 0xFF
  // is not followed by zero.
  for (size_t i = size_t(sos) + 14; i + 2 < viaScanlines.size(); ++i)
    if (viaScanlines[i] == 0xFF) {
      EXPECT_EQ(viaScanlines[i + 1], 0);
      ++ffs;
    }
  // Without at least one 0xFF in the scan the loop above would have proved nothing.
  EXPECT_GT(ffs, 0);
}

TEST(JpgEncCoefficients, ValuesTooLargeForTheTablesStopTheCall) {
  MemStream out;
  JpgEncoder *e = Create(out.s, 6, 3);
  ASSERT_NE(e, nullptr);
  JpgEncoderRec *enc = e;
  enc->ops.header(enc);
  JpgBitWriter *w = enc->writer;
  MInt16 blk[64] = {};
  JpgEncComponent *c = enc->comp[0];
  // With a predictor of 0, the DC difference coded for a block equals blk[0].
  c->lastDc = 0;
  const MInt32 before = JpgEncBitPosition(w);
  blk[0] = 2048;  // DC size 12
  EXPECT_EQ(JpgEncBlock_ARMV5(w, blk, c), JPG_ERR_RANGE);
  blk[0] = 0;
  blk[5] = 1024;  // AC size 11
  // The DC comes first and is codable here, so the unchanged position checked next also shows that
  // a refusal in mid-block leaves no partial output behind.
  EXPECT_EQ(JpgEncBlock_ARMV5(w, blk, c), JPG_ERR_RANGE);
  EXPECT_EQ(JpgEncBitPosition(w), before);
  EXPECT_EQ(c->lastDc, 0);
  // DC differences of -3 and 3: size 2 (code 011), then bits 00 and 11, then the end of block.
  blk[5] = 0;
  const MInt32 bitsUsed = w->bitsUsed;
  // The byte comparison below holds only if coding starts on a byte boundary. The block takes 3 +
  // 2 + 4 = 9 bits, which gives one full byte and one bit over.
  ASSERT_EQ(bitsUsed, 0);
  blk[0] = -3;
  ASSERT_EQ(JpgEncBlock_ARMV5(w, blk, c), JPG_OK);
  EXPECT_EQ(w->cursor[-1], 0x65);  // 011 00 1010 -> 0110 0101 0...
  EXPECT_EQ(w->bitsUsed, 1);
  EXPECT_EQ(c->lastDc, -3);
  xqpJpgEncoderDestroy(e);

  // A coefficient block whose DC cannot be coded fails the band with 0x8004.
  MemStream out2;
  e = Create(out2.s, 6, 3);
  ASSERT_NE(e, nullptr);
  std::vector<MInt16> blocks(size_t(kCols * kRows * kBlocks * 64), 0);
  // As the first block is predicted from 0, the difference is 3000, which needs 12 bits, one more
  // than the DC table offers.
  blocks[0] = 3000;
  MVoid *pl[3] = {blocks.data(), MNull, MNull};
  const MInt32 pitch[3] = {kCols * kBlocks * 128, 0, 0};
  EXPECT_EQ(xqpJpgEncoderScanlines(e, pl, pitch, 0, kH), JPG_ERR_RANGE);
  xqpJpgEncoderDestroy(e);
}

TEST(JpgEncCoefficients, ReducedTablesRefuseBlocksTheyCannotCode) {
  MemStream out;
  JpgEncoder *e = Create(out.s, 6, 3);
  ASSERT_NE(e, nullptr);
  JpgEncoderRec *enc = e;
  JpgEncHuffSpec huff = {};
  GetStdHuffTable(&huff, jpg_bits_ac_luminance_clip, jpg_val_ac_luminance_clip);
  JpgHuffCode table[256];
  ASSERT_EQ(MakeStdHuffCodeTable(enc, &huff, table, 0), JPG_OK);
  MInt32 coded = 0;
  // A length of 0 marks a symbol that has no code, which the block coder has to treat as an error.
  for (const JpgHuffCode &c : table) coded += c.length ? 1 : 0;
  EXPECT_EQ(coded, 41);
  EXPECT_EQ(table[0xF0].length, 0);
  std::memcpy(enc->writer->ac[0], table, sizeof(table));
  enc->ops.header(enc);
  JpgEncComponent *c = enc->comp[0];
  MInt16 blk[64] = {};
  blk[jpg_natural_order[3]] = 5;  // run 2, size 3: codable
  EXPECT_EQ(JpgEncBlock_ARMV5(enc->writer, blk, c), JPG_OK);
  // Each case clears the previous coefficient, so that the refusal can only come from the new one.
  blk[jpg_natural_order[3]] = 0;
  blk[jpg_natural_order[6]] = 1;  // run 5: no code
  EXPECT_EQ(JpgEncBlock_ARMV5(enc->writer, blk, c), JPG_ERR_RANGE);
  blk[jpg_natural_order[6]] = 0;
  // Positions 1 to 19 are zero, so the coder needs a ZRL followed by run 3, and 0xF0 was shown
  // above to have no code.
  blk[jpg_natural_order[20]] = 1;  // needs ZRL: no code
  EXPECT_EQ(JpgEncBlock_ARMV5(enc->writer, blk, c), JPG_ERR_RANGE);
  xqpJpgEncoderDestroy(e);
}

TEST(JpgEncCoefficients, HuffmanTablesThatCannotBeCodedAreRefused) {
  MemStream out;
  JpgEncoder *e = Create(out.s, 6, 3);
  ASSERT_NE(e, nullptr);
  JpgHuffCode table[256];
  JpgEncHuffSpec huff = {};
  // Two codes of length 2 are a legal count, which leaves the repeated symbol as the only reason
  // to refuse.
  huff.bits[2] = 2;
  huff.vals[0] = 3, huff.vals[1] = 3;  // the same symbol twice
  EXPECT_EQ(MakeStdHuffCodeTable(e, &huff, table, 1), JPG_ERR_PARAM);
  huff = {};
  // DC symbols are bit sizes and the largest accepted is 11. The final argument of 1 asks for a DC
  // table.
  huff.bits[1] = 1, huff.vals[0] = 12;  // DC symbol 12
  EXPECT_EQ(MakeStdHuffCodeTable(e, &huff, table, 1), JPG_ERR_PARAM);
  huff = {};
  // Only two codes of one bit exist, so three cannot be assigned whatever their symbols are.
  huff.bits[1] = 3, huff.vals[0] = 0, huff.vals[1] = 1, huff.vals[2] = 2;  // 3 one-bit codes
  EXPECT_EQ(MakeStdHuffCodeTable(e, &huff, table, 0), JPG_ERR_PARAM);
  xqpJpgEncoderDestroy(e);
}

TEST(JpgEncCoefficients, ForwardTransformQuantisers) {
  JpgQuantScale qs;
  for (MInt32 k = 0; k < 64; ++k) {
    qs.factor[k] = MUInt16((MUInt32(jpg_aanscale_tbl[k]) * jpg_invquant_tbl[16]) >> 15);
    qs.bias[k] = 0x4000;
  }
  MByte flat[64];
  // Samples of 128 become 0 after the level shift, so every output must be 0 whatever the factors
  // are.
  std::memset(flat, 128, 64);
  MInt16 out[64];
  JpgFDCTQ_ARMV5(out, flat, 1, 8, &qs);
  for (MInt32 k = 0; k < 64; ++k) EXPECT_EQ(out[k], 0);
  // A DC of -47.5 before the shift: truncated to -47, rounded to -48.
  for (MInt32 k = 0; k < 64; ++k) qs.factor[k] = 0, qs.bias[k] = 0x4000;
  std::memset(flat, 0, 64);  // every sample -128: DC output -8192
  // Gives 1556480 / 8192 = 190 exactly, and 8192 * 190 / 32768 = 47.5, a tie on which truncation
  // and rounding differ.
  qs.factor[0] = MUInt16((47 * 32768 + 16384) / 8192);
  JpgFDCTQ_ARMV5(out, flat, 1, 8, &qs);
  // Works on the magnitude and negates after the shift. Shifting the negative product instead
  // would round down and give -48 even for the truncating version.
  const MInt32 p = 8192 * qs.factor[0];
  EXPECT_EQ(out[0], -(p >> 15));
  JpgFDCTQ_HQ_ARMV5(out, flat, 1, 8, &qs);
  EXPECT_EQ(out[0], -((p + 0x4000) >> 15));
  EXPECT_EQ(-(p >> 15), -47);
  EXPECT_EQ(-((p + 0x4000) >> 15), -48);
  // The factor of a quantiser of 1 is the scale itself, its bias half of it.
  MemStream s;
  JpgEncoder *e = Create(s.s, 1, 0);
  ASSERT_NE(e, nullptr);
  MInt32 q = 100;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4), JPG_OK);
  JpgEncoderRec *enc = e;
  EXPECT_EQ(enc->qualityLevel, 5);
  for (MInt32 k = 0; k < 64; ++k) {
    EXPECT_EQ(enc->quant[0]->value[k], 1);
    EXPECT_EQ(enc->quantScale[0]->factor[k], jpg_aanscale_tbl[k]);
    EXPECT_EQ(enc->quantScale[0]->bias[k], jpg_aanscale_tbl[k] / 2);
  }
  xqpJpgEncoderDestroy(e);
}

// The forward transform against a plain 32-bit transcription of its butterflies and quantisers,
// on random blocks and on the blocks that drive each output to its extremes, with the steps of
// every layout and both quantisers.
namespace {
namespace fdctref {

// One pass of eight 8-point AAN transforms, one per column c, with the first index running along
// the transform. The outputs keep the AAN scaling, which the quantiser factors absorb. The
// multipliers are small fractions, e.g. 45/64 for 0.7071 and 83/64 for 1.3066, so the place of
// each shift affects the low bits and must not be rearranged.
void Butterflies(const MInt32 (*in)[8], MInt32 (*o)[8], MInt32 shift) {
  for (MInt32 c = 0; c < 8; ++c) {
    // The level shift is taken from the pair sums only, because it cancels in the differences. For
    // samples offset by 128 each, a pair needs 256.
    const MInt32 t0 = in[0][c] + in[7][c] - shift, t1 = in[1][c] + in[6][c] - shift;
    const MInt32 t2 = in[2][c] + in[5][c] - shift, t3 = in[3][c] + in[4][c] - shift;
    const MInt32 d0 = in[0][c] - in[7][c], d1 = in[1][c] - in[6][c];
    const MInt32 d2 = in[2][c] - in[5][c], d3 = in[3][c] - in[4][c];
    const MInt32 a = t0 + t3, b = t0 - t3, cc = t1 + t2, e = t1 - t2;
    o[0][c] = a + cc;
    o[4][c] = a - cc;
    const MInt32 z1 = (45 * (e + b)) >> 6;
    o[2][c] = b + z1;
    o[6][c] = b - z1;
    const MInt32 p = d3 + d2, q = d2 + d1, r = d1 + d0;
    const MInt32 z5 = (3 * (p - r)) >> 3;
    const MInt32 z2 = z5 + ((17 * p) >> 5), z4 = z5 + ((83 * r) >> 6), z3 = (45 * q) >> 6;
    const MInt32 z11 = d0 + z3, z13 = d0 - z3;
    o[5][c] = z13 + z2;
    o[3][c] = z13 - z2;
    o[1][c] = z11 + z4;
    o[7][c] = z11 - z4;
  }
}

// The reference result: a vertical pass, a transpose, a horizontal pass, then quantisation. step
// is the distance between samples in a row and pitch the distance between rows, so step 2 reads
// every other byte.
void Fdct(MInt16 *out, const MByte *src, MInt32 step, MInt32 pitch, const JpgQuantScale *qs,
          bool round) {
  MInt32 x[8][8], o[8][8];
  for (MInt32 k = 0; k < 8; ++k)
    for (MInt32 c = 0; c < 8; ++c) x[k][c] = src[k * pitch + c * step];
  Butterflies(x, o, 256);
  for (MInt32 u = 0; u < 8; ++u)
    for (MInt32 k = 0; k < 8; ++k) x[k][u] = o[u][k];
  // The level shift was already removed in the first pass, so this one takes 0.
  Butterflies(x, o, 0);
  for (MInt32 u = 0; u < 8; ++u)
    for (MInt32 v = 0; v < 8; ++v) {
      // After the transpose the first index of o is the horizontal frequency, so swapping the
      // indices here puts the output in natural order, with u as the row.
      const MInt32 val = o[v][u];
      // Quantises the magnitude in 64 bits and restores the sign afterwards, so both signs round
      // alike and the product with a 16-bit factor cannot overflow.
      const MInt64 a = val < 0 ? -MInt64(val) : val;
      const MInt64 q = (a * qs->factor[u * 8 + v] + (round ? qs->bias[u * 8 + v] : 0)) >> 15;
      out[u * 8 + v] = MInt16(val < 0 ? -q : q);
    }
}

}  // namespace fdctref
}  // namespace

TEST(JpgEncCoefficients, ForwardTransformMatchesItsButterflies) {
  // The fixed seed makes a failure repeatable, so the trial number in the message is enough to
  // find it again.
  std::mt19937 rng(85);
  MByte src[4 * 8 * 8 * 2];
  MInt16 got[64], want[64];
  JpgQuantScale qs;
  for (MInt32 trial = 0; trial < 3000; ++trial) {
    // The furthest byte used is 7 * 36 + 7 * 4 = 280, well inside the 512 bytes of src.
    const MInt32 step = 1 + MInt32(rng() % 4), pitch = 8 * step + MInt32(rng() % 5);
    const MInt32 kind = trial % 4;
    for (MInt32 k = 0; k < 8; ++k)
      for (MInt32 c = 0; c < 8; ++c) {
        MByte v;
        if (kind == 0) {
          v = MByte(rng());
        } else {
          // Extremes: 0 or 255 by the sign of a basis product (the largest outputs of each
          // frequency pair), or by random halves.
          const MUInt32 fu = rng() % 8, fv = rng() % 8;
          const bool hi =
              kind == 3 ? (rng() & 1)
                        : (((k * fu + (fu + 1) / 2) / 4 + (c * fv + (fv + 1) / 2) / 4) & 1) == 0;
          v = hi ? 255 : 0;
        }
        src[k * pitch + c * step] = v;
      }
    for (MInt32 k = 0; k < 64; ++k) {
      // Every third trial uses the largest factor, which would show up a multiplication that
      // treats it as signed 16-bit.
      qs.factor[k] = trial % 3 == 0 ? 65535 : MUInt16(rng());
      // Even trials run the truncating version with random biases, so a match also shows that it
      // ignores them.
      qs.bias[k] = trial % 2 ? 0x4000 : MUInt16(rng() & 0x7FFF);
    }
    const bool round = trial & 1;
    if (round)
      JpgFDCTQ_HQ_ARMV5(got, src, step, pitch, &qs);
    else
      JpgFDCTQ_ARMV5(got, src, step, pitch, &qs);
    fdctref::Fdct(want, src, step, pitch, &qs, round);
    for (MInt32 k = 0; k < 64; ++k) ASSERT_EQ(got[k], want[k]) << "trial " << trial << " k " << k;
  }
}
