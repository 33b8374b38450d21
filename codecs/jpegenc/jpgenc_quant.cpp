// Quantisation tables from the quality, the quantiser scale tables folded into the forward
// transform, the preview's dequantisation tables, and the Huffman code tables.
#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpegenc/jpgenc.h"
#include "qvui/qvmem.h"

// The level is what CodeSamples adds to the DC value. 100 is tested first because the later ranges
// would otherwise give it 4.
MInt32 JpgQualityLevel(MInt32 q) {
  if (q == 100) return 5;
  if (q > 100) return 4;
  if (q >= 96) return 4;
  if (q >= 94) return 3;
  if (q >= 91) return 2;
  return 1;
}

// Percentage applied to the standard tables: 75 gives 50, 25 gives 200, and both formulas meet at
// 100 for quality 50. Out-of-range input acts like the nearest end, 1 or 100.
MInt32 JpgQualityScale(MInt32 q) {
  if (q < 1) return 5000;
  if (q > 100) return 0;
  if (q >= 50) return 200 - 2 * q;
  return 5000 / q;
}

MVoid GetStdQuantTable(JpgQuantTable *table, const MUInt16 *standard, MInt32 scale) {
  for (MInt32 k = 0; k < 64; ++k) {
    // Rounded to nearest: an entry of 16 at scale 50 becomes 850 / 100 = 8. Scale 0 would give 0,
    // so the floor of 1 applies; at scale 5000 the same entry reaches 800 and is cut to 255, which
    // fits the single byte PutDQT writes.
    MInt32 v = (scale * MInt32(standard[k]) + 50) / 100;
    if (v <= 0) v = 1;
    if (v >= 256) v = 255;
    table->value[k] = MUInt16(v);
  }
}

JpgResult JpgSetQuality(JpgEncoderRec *enc, MInt32 quality) {
  enc->quality = quality;
  enc->qualityLevel = JpgQualityLevel(quality);
  const MInt32 scale = JpgQualityScale(quality);
  GetStdQuantTable(enc->quant[0], jpg_std_luminance_quant_tbl, scale);
  GetStdQuantTable(enc->quant[1], jpg_std_chrominance_quant_tbl, scale);
  // Must come after both tables are filled, since the transform factors are derived from them.
  JpgEncCreateQuantScale(enc);
  return JPG_OK;
}

static MVoid MakeQuantScale(const JpgQuantTable *q, JpgQuantScale *s) {
  for (MInt32 k = 0; k < 64; ++k) {
    const MUInt32 v = q->value[k];
    // Values above 255 never get here: quality tables are clamped and decoder tables with
    // such values are refused when the encoder is created from a decoder.
    s->factor[k] = MUInt16((MUInt32(jpg_aanscale_tbl[k]) * jpg_invquant_tbl[v & 0xFF]) >> 15);
    if (v > 1)
      s->bias[k] = 0x4000;
    else if (v == 1)
      s->bias[k] = MUInt16(jpg_aanscale_tbl[k] / 2);
  }
}

MVoid JpgEncCreateQuantScale(JpgEncoderRec *enc) {
  MInt32 done = 0;
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    const MInt32 sel = enc->comp[c]->quantSel;
    if (done & (1 << sel)) continue;
    done |= 1 << sel;
    MakeQuantScale(enc->quant[sel], enc->quantScale[sel]);
    // Asks for the table to be written, which happens only if the header is still to come.
    enc->quant[sel]->toWrite = 1;
  }
}

MVoid JpgEncCreateDeQuantScale(JpgEncoderRec *enc) {
  if (enc->previewShift < 0) return;
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    const MInt32 sel = enc->comp[c]->quantSel;
    JpgMakeDeQuantTable(enc->previewDequant[sel], enc->quant[sel]->value, enc->previewShift);
  }
}

JpgResult JpgEncRotateDQT(JpgEncoderRec *enc, MInt32 degrees) {
  // A turn by 180 degrees changes only coefficient signs; a quarter turn swaps horizontal and
  // vertical frequencies, so the tables must be transposed with them.
  if (degrees == 0 || degrees == 180) return JPG_OK;
  if (degrees != 90 && degrees != 270) return JPG_ERR_PARAM;
  for (MInt32 t = 0; t < 4; ++t) {
    MUInt16 *v = enc->quant[t]->value;
    for (MInt32 r = 0; r < 8; ++r)
      for (MInt32 c = r + 1; c < 8; ++c) {
        const MUInt16 x = v[r * 8 + c];
        v[r * 8 + c] = v[c * 8 + r];
        v[c * 8 + r] = x;
      }
  }
  // Both derived sets follow the table values and have to be rebuilt after the transposition.
  JpgEncCreateQuantScale(enc);
  JpgEncCreateDeQuantScale(enc);
  return JPG_OK;
}

JpgResult JpgEncSetQualityMode(JpgEncoderRec *enc, MInt32 mode) {
  if (mode == 0)
    enc->ops.fdct = JpgFDCTQ_ARMV5;
  else if (mode == 1)
    enc->ops.fdct = JpgFDCTQ_HQ_ARMV5;
  else
    return JPG_ERR_PARAM;
  enc->qualityMode = mode;
  return JPG_OK;
}

MVoid GetStdHuffTable(JpgEncHuffSpec *huff, const MByte *counts, const MByte *symbols) {
  MMemCpy(huff->bits, counts, 17);
  MInt32 total = 0;
  for (MInt32 i = 1; i <= 16; ++i) total += counts[i];
  if (total >= 1 && total <= 256) MMemCpy(huff->vals, symbols, MDWord(total));
  // Forces MakeStdHuffCodeTable to rebuild the codes. With more than 256 symbols vals is left
  // alone, and that function then refuses the table.
  huff->built = 0;
}

JpgResult MakeStdHuffCodeTable(JpgEncoderRec *enc, JpgEncHuffSpec *huff, JpgHuffCode *table,
                               MInt32 isDc) {
  (void)enc;
  if (huff->built) return JPG_OK;
  const MInt32 entries = isDc ? 12 : 256;
  // Zero length marks a symbol without a code, which the duplicate test below relies on.
  MMemSet(table, 0, MDWord(entries * sizeof(JpgHuffCode)));
  MInt32 total = 0;
  for (MInt32 l = 1; l <= 16; ++l) total += huff->bits[l];
  if (total > 256) return JPG_ERR_PARAM;
  MUInt32 code = 0;
  MInt32 n = 0;
  for (MInt32 l = 1; l <= 16; ++l) {
    for (MInt32 i = 0; i < huff->bits[l]; ++i, ++n) {
      // Codes of length l must fit in l bits: length 1 has room for 0 and 1, so a third code is
      // refused.
      if (code >= (1u << l)) return JPG_ERR_PARAM;
      const MInt32 sym = huff->vals[n];
      if (sym >= entries) return JPG_ERR_PARAM;
      if (table[sym].length) return JPG_ERR_PARAM;
      table[sym].length = MUInt16(l);
      table[sym].code = MUInt16(code);
      ++code;
    }
    // Canonical numbering: one code of length 2 is 00, the counter goes to 1 and doubles to 2, so
    // the first code of length 3 is 010.
    code <<= 1;
  }
  huff->built = 1;
  return JPG_OK;
}

// Components may share tables; the second request for one returns at once because it is already
// built.
JpgResult JpgEncCreateHuffTable(JpgEncoderRec *enc) {
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    JpgEncComponent *comp = enc->comp[c];
    JpgResult r =
        MakeStdHuffCodeTable(enc, enc->dcSpec[comp->dcSel], enc->writer->dc[comp->dcSel], 1);
    if (r) return r;
    r = MakeStdHuffCodeTable(enc, enc->acSpec[comp->acSel], enc->writer->ac[comp->acSel], 0);
    if (r) return r;
  }
  return JPG_OK;
}
