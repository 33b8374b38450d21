// Internal structures and functions of the JPEG encoder. The public face is qvui/qvjpegenc.h.
#ifndef QVUI_CODECS_JPEGENC_JPGENC_H
#define QVUI_CODECS_JPEGENC_JPGENC_H

#include "codecs/jpeg/jpg_platform.h"
#include "codecs/jpeg/jpg_tables.h"
#include "codecs/jpegenc/jpgenc_tables.h"
#include "qvui/qvjpegenc.h"

// Bytes behind the bit writer's buffer of N bytes.
#define JPGENC_SLACK 128
// The most bytes one block can produce: a 16-bit DC code with 11 value bits and 63 AC
// symbols of 16-bit codes with 10 value bits, every byte stuffed, plus the partial byte.
#define JPGENC_MAX_BLOCK_BYTES (2 * ((27 + 63 * 26 + 7) / 8) + 2)
#define JPGENC_MAX_BLOCKS 48
#define JPGENC_SLOTS JPG_MEM_SLOTS

struct JpgEncoderRec;
struct JpgEncComponent;
struct JpgBitWriter;

struct JpgHuffCode {
  MUInt16 length;  // 0: the symbol has no code
  MUInt16 code;
};

// A Huffman table description: byte 0 not read, 16 counts, then the symbols; built flag.
struct JpgEncHuffSpec {
  MByte bits[17];
  MByte vals[256];
  MInt32 built;  // set when the code table was built; cleared when the DHT is written
};

struct JpgQuantTable {
  MUInt16 value[64];  // natural order
  MInt32 toWrite;     // to be written in the next DQT
};

// Factors and rounding biases of the quantiser folded into the forward transform.
struct JpgQuantScale {
  MUInt16 factor[64];
  MUInt16 bias[64];
};

typedef JpgResult (*JpgEncFlushFn)(JpgBitWriter *w);
typedef JpgResult (*JpgEncRestartFn)(JpgEncoderRec *enc);
typedef MVoid (*JpgPutBytesFn)(JpgBitWriter *w, MDWord bytes);

struct JpgBitWriter {
  MVoid *stream;
  MByte *buffer;       // N + slack bytes
  MInt32 size;         // N
  MInt32 handed;       // bytes already handed to the stream
  MByte *cursor;       // byte holding the pending bits
  MInt32 bitsUsed;     // bits already used in the byte at the cursor (0 to 7)
  MInt32 bytesLeft;    // bytes left before a flush is due (may fall below 0 during a block)
  JpgHuffCode *dc[4];  // 12 entries each
  JpgHuffCode *ac[4];  // 256 entries each
  const MByte *naturalOrder;
  const MByte *valbits;  // not used by the procedures here
  JpgPutBytesFn put1;
  JpgPutBytesFn put2;
  JpgPutBytesFn put3;
  JpgEncFlushFn flush;
  MInt32 se;
  MInt32 ss;
  MInt32 restartNumber;
  MInt32 restartInterval;
  MInt32 restartsLeft;  // MCUs left before the next restart
  JpgEncRestartFn restart;
  JpgStreamCallback streamCallback;
  MInt32 streamBase;  // absolute stream position at which the writer was started
  MInt32 failed;      // a flush lost bytes since the writer was started
};

struct JpgEncComponent {
  const MByte *plane;
  MInt32 pitch;
  MInt32 width;  // samples of the current band in the caller's plane (width * H / Hmax)
  MInt32 lines;  // lines of the current band in the caller's plane (lines * V / Vmax)
  MInt32 id;
  MInt32 index;
  MInt32 h;
  MInt32 v;
  MInt32 quantSel;
  MInt32 dcSel;
  MInt32 acSel;
  JpgQuantScale *quantScale;
  MInt32 lastDc;
  MInt32 lastIndex;  // one more than the zig-zag index of the last non-zero AC written
  MInt32 previewRows;
  MInt32 previewPitch;
  MByte *previewPos;
  MInt32 rowDup;
  MInt32 *previewDequant;
  // Samples the coded blocks cover: width and lines rounded up, so that an odd last column or
  // line of the image has chroma.
  MInt32 codedWidth;
  MInt32 codedLines;
  // From the current MCU's top-left corner (set by the loops): samples to code, and samples
  // that may be read; the ones past the readable ones repeat the last readable sample.
  MInt32 visW;
  MInt32 visH;
  MInt32 readW;
  MInt32 readH;
};

// A decoder being re-encoded (opaque here).
typedef MVoid JpgSourceDecoder;

typedef JpgResult (*JpgEncHeaderFn)(JpgEncoderRec *enc);
typedef JpgResult (*JpgEncImageFn)(JpgEncoderRec *enc, MInt32 width, MInt32 lines);
typedef JpgResult (*JpgEncMcuFn)(JpgEncoderRec *enc, MInt32 col, MInt32 row);
typedef MVoid (*JpgFdctFn)(MInt16 *out, const MByte *src, MInt32 step, MInt32 pitch,
                           const JpgQuantScale *qs);
typedef JpgResult (*JpgEncBlockFn)(JpgBitWriter *w, MInt16 *block, JpgEncComponent *comp);
typedef MVoid (*JpgEncRgbFn)(JpgEncoderRec *enc, MInt32 col, MInt32 row);
typedef MVoid (*JpgEncIdctFn)(MByte *dst, MInt16 *block, MInt32 step, MInt32 pitch,
                              const MInt32 *dq, MInt32 rowDup, MInt32 lastIndex, MInt32 *scratch);
typedef JpgResult (*JpgEncLayerFn)(JpgEncoderRec *enc, JpgReadRequest *req);
typedef MVoid (*JpgEncIdxFn)(JpgEncoderRec *enc);

struct JpgEncOps {
  JpgEncHeaderFn header;
  JpgEncImageFn image;
  JpgEncMcuFn mcu[4];  // by layer kind: re-encoding, coefficients, samples, RGB
  MVoid *unused[2];
  JpgEncMcuFn edgeMcu;
  JpgFdctFn fdct;
  JpgEncBlockFn block;
  JpgEncRgbFn rgb;
  JpgEncIdctFn idct[4];  // by preview scale shift
  JpgEncLayerFn layer[4];
  JpgEncIdxFn index;
};

// The MCU index holder.
struct JpgEncIndexHolder {
  MInt32 interval;
  MInt32 perRow;
  MInt32 recorded;
  MUInt32 *positions;
  MInt16 *dcValues;
  MInt32 toRecord;
  MInt32 offset;
  MByte *block;
  MInt32 blockSize;
};

#define JPG_INDEX_MAGIC 0x18100C0Du

struct JpgEncoderRec {
  MInt32 width;
  MInt32 height;
  MByte layout;
  MByte sampling;
  MByte layer;
  MInt32 hmax;
  MInt32 vmax;
  MInt32 compCount;
  MInt32 blocksPerMcu;
  JpgEncComponent *comp[4];
  JpgEncComponent *blockComp[JPGENC_MAX_BLOCKS];
  JpgBitWriter *writer;
  JpgEncIndexHolder *index;
  MInt32 mcuCol;
  MInt32 mcuRow;
  MInt32 colsInside;
  MInt32 rowsInside;
  MInt32 mcuCols;
  MInt32 mcuRows;
  MByte *tempBlock;  // 8 x 8 samples
  MInt16 *blockBuf;  // 64 coefficients
  MInt32 blockXY[JPGENC_MAX_BLOCKS][2];
  const MByte *yccrun;
  const MByte *mcumode;
  const MByte *yccsubsample;
  const MInt32 *rgb2ycc;
  const MUInt64 *rgb2yccChroma;  // its Cb and Cr entries two to a word
  JpgEncOps ops;
  MInt32 qualityLevel;
  MInt32 previewShift;  // -1: off
  MByte *previewPlane[3];
  MInt32 previewWidth;
  MInt32 previewHeight;
  const MByte *rgbPlane[3];
  MInt32 rgbPitch;
  MInt32 quality;
  MInt32 headerWritten;
  MInt32 heightUnknown;
  MInt32 sofOffset;  // absolute stream offset of the SOF height field
  JpgQuantScale *quantScale[4];
  JpgQuantTable *quant[4];
  JpgEncHuffSpec *dcSpec[4];
  JpgEncHuffSpec *acSpec[4];
  MInt32 *previewDequant[4];
  JpgSourceDecoder *decoder;
  MInt32 abbreviated;
  MInt32 qualityMode;
  MInt32 writeApp0;
  MByte jfifMajor;
  MByte jfifMinor;
  MUInt16 densityUnit;
  MUInt16 xDensity;
  MUInt16 yDensity;
  const MByte *headerBlock;
  MInt32 headerBlockLength;
  JpgProgressFn progress;
  MVoid *progressUser;
  MVoid *user;
  JpgAllocFn alloc;
  JpgFreeFn free;
  MVoid **slots;
  JpgStreamCallback streamCallback;
  MInt32 scratch[64 + 16];
  // Converted samples of one MCU for RGB input (64 bytes per block).
  MByte *rgbBuffer;
  MInt32 previewPlanesSet;
  MInt32 previewPitch[3];
  MInt32 bandLines;     // lines of the band being encoded
  MVoid *headerStream;  // the creation stream, which receives the table header
};

struct _tag_JpgEncoder : JpgEncoderRec {};

// Set-up (creation, components, geometry, preview, index, writer buffer).
JpgResult JpgEncInit(JpgEncoderRec **out, const JpgEncoderParams *params, JpgSourceDecoder *decoder,
                     MInt32 tableMode);
JpgResult JpgEncUninit(JpgEncoderRec *enc);
JpgResult JpgEncSetCompInfo(JpgEncoderRec *enc, MInt32 width, MInt32 height);
JpgResult JpgEncSetCompInfoWithoutQH(JpgEncoderRec *enc, MInt32 width, MInt32 height);
MVoid JpgEncSetImageProp(JpgEncoderRec *enc, MInt32 width, MInt32 height);
MVoid JpgEncSetBlockLayout(JpgEncoderRec *enc);
JpgResult JpgSetThumbnailBuffer(JpgEncoderRec *enc, MByte **planes, const MInt32 *pitches);
JpgResult JpgEncSetIndexInterval(JpgEncoderRec *enc, MInt32 interval);
JpgResult JpgEncResizeHuffBuffer(JpgEncoderRec *enc, MInt32 size);
JpgResult JpgEncSetPreviewScale(JpgEncoderRec *enc, MInt32 scale);

// Tables.
JpgResult JpgSetQuality(JpgEncoderRec *enc, MInt32 quality);
MVoid GetStdQuantTable(JpgQuantTable *table, const MUInt16 *standard, MInt32 scale);
MVoid JpgEncCreateQuantScale(JpgEncoderRec *enc);
MVoid JpgEncCreateDeQuantScale(JpgEncoderRec *enc);
JpgResult JpgEncRotateDQT(JpgEncoderRec *enc, MInt32 degrees);
JpgResult JpgEncSetQualityMode(JpgEncoderRec *enc, MInt32 mode);
MVoid GetStdHuffTable(JpgEncHuffSpec *huff, const MByte *counts, const MByte *symbols);
JpgResult MakeStdHuffCodeTable(JpgEncoderRec *enc, JpgEncHuffSpec *huff, JpgHuffCode *table,
                               MInt32 isDc);
JpgResult JpgEncCreateHuffTable(JpgEncoderRec *enc);
MInt32 JpgQualityLevel(MInt32 quality);
MInt32 JpgQualityScale(MInt32 quality);

// Transform, quantiser and entropy coder.
MVoid JpgEncHufInit(JpgBitWriter *w, MVoid *stream);
JpgResult JpgHufFlush(JpgBitWriter *w);
JpgResult JpgHufDump(JpgBitWriter *w, const MByte *data, MInt32 length);
JpgResult JpgEncPutByte(JpgBitWriter *w, MByte value);
MVoid JpgFDCTQ_ARMV5(MInt16 *out, const MByte *src, MInt32 step, MInt32 pitch,
                     const JpgQuantScale *qs);
MVoid JpgFDCTQ_HQ_ARMV5(MInt16 *out, const MByte *src, MInt32 step, MInt32 pitch,
                        const JpgQuantScale *qs);
JpgResult JpgEncBlock_ARMV5(JpgBitWriter *w, MInt16 *block, JpgEncComponent *comp);
JpgResult JpgEncPadByte(JpgBitWriter *w);
MInt32 JpgEncBitPosition(const JpgBitWriter *w);

// Preview transforms: those of the decoder (JpgDQIDCT8_ARMV5 and the scaled ones).

// Colour conversion.
MVoid JpgEncRGB2YCbCr(JpgEncoderRec *enc, MInt32 col, MInt32 row);
JpgResult JpgEncRGBMCU(JpgEncoderRec *enc, MInt32 col, MInt32 row);

// Markers and the encoder loop.
MVoid PutMarker(JpgBitWriter *w, MInt32 code);
MVoid PutSOF(JpgEncoderRec *enc, MInt32 code);
MVoid PutSOS(JpgEncoderRec *enc);
MVoid PutDHT(JpgEncoderRec *enc, MInt32 index, MInt32 isAc);
JpgResult JpgEncWriteHeader(JpgEncoderRec *enc);
JpgResult JpgEncRestart(JpgEncoderRec *enc);
JpgResult JpgEncWriteFileTrailer(JpgEncoderRec *enc);
JpgResult JpgEncReWriteImageSize(JpgEncoderRec *enc);
JpgResult JpgEncImage(JpgEncoderRec *enc, MInt32 width, MInt32 lines);
JpgResult JpgEncStreamMCU(JpgEncoderRec *enc, MInt32 col, MInt32 row);
JpgResult JpgEncCoefMCU(JpgEncoderRec *enc, MInt32 col, MInt32 row);
JpgResult JpgEncYCbCrMCU(JpgEncoderRec *enc, MInt32 col, MInt32 row);
JpgResult JpgEncYCbCrLastMCU(JpgEncoderRec *enc, MInt32 col, MInt32 row);
JpgResult JpgEncSetWriteProp(JpgEncoderRec *enc, JpgReadRequest *req);
JpgResult JpgEncStreamLayer(JpgEncoderRec *enc, JpgReadRequest *req);
JpgResult JpgEncDataLayer(JpgEncoderRec *enc, JpgReadRequest *req);
MVoid JpgEncIdxUpdate(JpgEncoderRec *enc);
// Sets every component's band width and lines for a band of the given lines.
MVoid JpgEncSetBandLines(JpgEncoderRec *enc, MInt32 lines);

#endif
