// Internal structures and stages of the JPEG decoder: the handle, its components, the entropy
// bit reader with its Huffman decode tables, the MCU index holder, the progressive scan records,
// and the functions of each stage (markers, set-up, entropy decoding, inverse transforms, MCU
// output). The encoder's re-encoding path reads a decoder through this header.
#ifndef QVUI_CODECS_JPEG_JPG_DECODER_H
#define QVUI_CODECS_JPEG_JPG_DECODER_H

#include <stdint.h>

#include "qvui/qvjpeg.h"
#include "qvui/qvtypes.h"

// Limits of what the decoder accepts.
#define JPG_MAX_BLOCKS 48  // blocks per frame MCU
#define JPG_MAX_SCANS 256  // scans of a progressive or multi-scan image
#define JPG_MCU_INDEX_MAGIC 0x18100C0Du

// Image states.
#define JPG_STATE_HEADERS 0
#define JPG_STATE_SCAN_FOUND 1
#define JPG_STATE_DECODING 2
#define JPG_STATE_END 3
#define JPG_STATE_MULTISCAN 4

// Decode modes (property 0x100E).
#define JPG_MODE_SEQUENTIAL 0
#define JPG_MODE_PROGRESSIVE 1
#define JPG_MODE_MULTISCAN 2
#define JPG_MODE_UNSUPPORTED 3

// Output kinds (request kinds).
#define JPG_OUT_NONE 0
#define JPG_OUT_COEF 1
#define JPG_OUT_SAMPLES 2
#define JPG_OUT_RGB 3

// Raw Huffman table of a DHT segment: byte 0 unused, bytes 1 to 16 the code counts per
// length, from byte 17 the symbols. The encoder adds its built flag after the symbols.
typedef struct _tag_JpgHuffSpec {
  MByte bits[17];
  MByte vals[256];
  MByte built;
} JpgHuffSpec;

// Bits of look-ahead of the combined code and value table, and the flag of its entries that are
// not a coefficient.
#define JPG_FULL_BITS 11
#define JPG_FULL_OTHER 0x80

// Huffman decode table: one lookup of the next 9 bits for codes of up to 9 bits, and the
// canonical code ranges for the longer ones. Fixed size, so any valid table fits.
typedef struct _tag_JpgDecodeTable {
  MUInt16 look[512];  // symbol << 8 | code length (1 to 9); 0: longer code or no code
  // Indexed by the next JPG_FULL_BITS bits. A symbol of size s > 0 whose code and value bits fit:
  // value << 16 | run << 8 | code and value length. A symbol of size 0 whose code fits:
  // JPG_FULL_OTHER | run << 8 | code length. JPG_FULL_OTHER alone for the others.
  MInt32 full[1 << JPG_FULL_BITS];
  MInt32 maxcode[18];  // largest code of each length (-1: none); index 17 is a sentinel
  MInt32 valoff[17];   // index of a length's first symbol minus its first code
  MByte vals[256];
} JpgDecodeTable;

typedef struct _tag_JpgDecoder JpgDecoder;
typedef struct _tag_JpgBitReader JpgBitReader;

typedef struct _tag_JpgComponent {
  MByte *plane;
  MInt32 pitch;   // bytes; coefficient output counts 16-bit elements
  MInt32 width;   // samples: width * H / Hmax, rounded down
  MInt32 height;  // height * V / Vmax, rounded down
  MInt32 id;
  MInt32 index;  // position in the frame
  MInt32 h;
  MInt32 v;
  MInt32 tq;
  MInt32 td;
  MInt32 ta;
  MInt32 pred;  // DC predictor
  MInt32 last;  // zig-zag index of the last non-zero coefficient of the last block
  MInt32 hs;    // H within the scan (1 in a single-component scan)
  MInt32 vs;
  MInt32 firstBlock;  // index of the component's first block within the frame MCU
  MInt32 *dq;         // dequantisation table
  MInt32 dup;         // row duplication (0 in the decoder)
  // Blocks of the component in a single-component scan: its size rounded up to whole blocks,
  // from the rounded-up component size of the standard.
  MInt32 blocksW;
  MInt32 blocksH;
} JpgComponent;

typedef MRESULT (*JpgRefillFn)(JpgBitReader *r);
typedef MRESULT (*JpgBlockFn)(JpgBitReader *r, MInt16 *block, JpgComponent *c);
typedef MVoid (*JpgIdctFn)(MByte *dst, MInt16 *block, MInt32 step, MInt32 pitch, const MInt32 *dq,
                           MInt32 dup, MInt32 last, MInt32 *scratch);
typedef MRESULT (*JpgMcuFn)(JpgDecoder *d, MInt32 col, MInt32 row);
typedef MRESULT (*JpgLayerFn)(JpgDecoder *d, JpgReadRequest *req);

typedef uintptr_t JpgBitAcc;  // bit accumulator: one machine word

struct _tag_JpgBitReader {
  MVoid *stream;
  MByte *buf;         // capacity: size + JPG_READER_SLACK
  MInt32 size;        // N: bytes read per refill
  MInt32 pos0;        // reader position of buf[0] (bytes from the reader's base)
  MInt32 dataLen;     // valid bytes in buf (with the synthetic FF D9 after the end)
  MInt32 endFlag;     // the stream has ended; the synthetic end marker is in the buffer
  MInt32 marker;      // pending marker code (0: none); `next` stays on its FF
  const MByte *next;  // next byte to load into the accumulator
  JpgBitAcc acc;      // the low `nbits` bits are loaded but unread
  MInt32 nbits;
  JpgDecodeTable *dc[4];
  JpgDecodeTable *ac[4];
  const MByte *natural;
  const MInt32 *extend;
  JpgRefillFn refill;
  MInt32 limit;  // coefficient limit (Se of the scan; the scale's limit while producing samples)
  MInt32 ss;
  MInt32 ah;
  MInt32 al;
  MInt32 eobrun;
  MInt32 streamPos;  // absolute stream position after the last read
  MInt32 scanStart;  // bit position of the scan's first entropy-coded byte
  MInt32 base;       // absolute stream position of reader position 0
  MInt32 rstNext;    // expected restart number 0 to 7
  MInt32 rstInterval;
  MInt32 rstLeft;  // MCUs before the next restart
  MRESULT (*restart)(JpgDecoder *d);
  JpgStreamCallback cb;
  MInt32 cut;        // the last block lacked data (marker pending before its end): fill with grey
  MInt32 overrun;    // a header read ran past the end of the data
  MInt32 seekFirst;  // scan readers share the stream: seek before every read
};

// Bytes of the reader buffer beyond N: kept tail for repositioning, the synthetic end marker.
#define JPG_READER_SLACK 256

typedef struct _tag_JpgIndexHolder {
  MInt32 interval;
  MInt32 perRow;
  MInt32 recorded;
  MUInt32 *pos;
  MInt16 *dc;
  MInt32 toRecord;
  MInt64 offset;  // bits added to every position
  MInt64 endBit;  // positions at or past it lie outside the stream
  MVoid *own;     // the holder's own JpgMcuIndex block (null for a loaded one)
  MInt32 ownSize;
  MInt32 entries;  // E
} JpgIndexHolder;

typedef struct _tag_JpgScanRecord {
  MInt32 col;  // block (or MCU) column of this scan within the current MCU row
  MInt32 row;  // block row
  MInt32 across;
  MInt32 rows;
  MInt32 acrossIn;
  MInt32 rowsIn;
  MInt32 ns;
  MInt32 blocks;
  JpgComponent *comps[4];
  JpgComponent *blockComp[JPG_MAX_BLOCKS];
  MByte blockSlot[JPG_MAX_BLOCKS];  // block's slot within the frame MCU
  JpgBlockFn blockFn;
  JpgBitReader *reader;
  struct _tag_JpgScanRecord *next;
  MInt32 firstBlock;
  MInt32 isAC;  // a progressive scan of AC coefficients (passed over at 1/8)
  MInt32 startBit;
} JpgScanRecord;

typedef struct _tag_JpgDecOps {
  MRESULT (*readHeader)(JpgDecoder *d);
  MRESULT (*image)(JpgDecoder *d, MInt32 width, MInt32 lines);
  JpgMcuFn mcu[4];
  MVoid *empty[2];
  JpgMcuFn lastMcu;
  JpgBlockFn block;
  JpgIdctFn idct[4];
  JpgLayerFn layer[4];
  JpgMcuFn pout[4];
  MVoid (*stuff)(MByte *dst, MInt32 step, MInt32 pitch, MInt32 shift);
  MRESULT (*idx)(JpgDecoder *d);
} JpgDecOps;

struct _tag_JpgDecoder {
  MInt32 precision;
  MInt32 width;
  MInt32 height;
  MInt32 delivered;
  MByte layout;
  MByte sampling;
  MByte outKind;
  MInt32 hmax;
  MInt32 vmax;
  MInt32 nf;
  MInt32 blocksPerMcu;
  JpgComponent *comp[4];
  JpgBitReader *reader;
  JpgIndexHolder *index;
  MInt32 scanVmax;
  MInt32 mcuHeight;   // scan MCU height in pixels
  MInt32 mcusAcross;  // frame
  MInt32 mcuRows;     // frame
  MInt32 curCol;
  MInt32 curRow;
  MInt32 scanAcross;
  MInt32 scanRows;
  MInt32 scanAcrossIn;
  MInt32 scanRowsIn;
  MInt16 *block;  // 64 coefficients, natural order
  MByte *temp;    // 8x8 samples
  MByte state;
  MInt32 ns;
  MInt32 scanBlocks;
  JpgComponent *scanComp[4];
  JpgComponent *blockComp[JPG_MAX_BLOCKS];
  MInt32 blockX[JPG_MAX_BLOCKS];
  MInt32 blockY[JPG_MAX_BLOCKS];
  const MByte *yccrun;
  const MByte *mcumode;
  JpgDecOps ops;
  MInt32 progressive;
  MInt16 *rowBuf;  // progressive and multi-scan: one MCU row of coefficients
  MByte soiSeen;
  MByte sofSeen;
  MByte dqtSeen;
  MByte dhtSeen;
  MInt32 shift;
  MInt32 scaledWidth;
  MInt32 scaledHeight;
  MUInt16 *qt[4];
  JpgHuffSpec *dcSpec[4];
  JpgHuffSpec *acSpec[4];
  MInt32 *dqt[4];
  MInt32 tableLimit;
  MVoid *tableList;  // decode tables built, for release
  JpgScanRecord *firstScan;
  JpgScanRecord *curScan;
  MVoid *reserved;
  MByte mode;
  MByte rgb;
  MInt32 word4;
  JpgProgressFn progress;
  MVoid *progressUser;
  MVoid *memUser;
  JpgAllocFn alloc;
  JpgFreeFn free;
  MVoid **slots;
  JpgStreamCallback cb;
  MInt32 scratch[65];
  MInt16 codes[256];
  // Further state of this implementation.
  MInt32 scanCount;
  MInt32 frameHeight;   // height given by the SOF (a DNL may change `height` within it)
  MInt32 seqScanStart;  // byte position of the first scan's data (rewinds)
  MInt32 products[64];  // a block of dequantised coefficients for 8x8 sample output (kept zero)
};

// Platform helpers bound to a decoder's allocator.
MVoid *JpgDecAlloc(JpgDecoder *d, MDWord size);  // zeroed
MVoid JpgDecFree(JpgDecoder *d, MVoid *block);

// Bit reader and block decoding.
MRESULT JpgDecHufInit(JpgBitReader *r, MVoid *stream);
MRESULT JpgHufRead(JpgBitReader *r);
MRESULT JpgHufReset(JpgBitReader *r, MInt32 bitPos);
MRESULT JpgScanHufInit(JpgBitReader *r, JpgDecoder *d);
MRESULT JpgScanHufRead(JpgBitReader *r);
MRESULT JpgScanHufReset(JpgBitReader *r, MInt32 bitPos);
MInt32 JpgHufBitPos(const JpgBitReader *r);
MRESULT JpgDecSetHuffTable(JpgDecoder *d, MInt32 index, MInt32 ac);
// The Huffman tables of a decoder are kept in one list: a scan record's reader marks the tables
// it holds as shared (they outlive the scan), and the decoder frees the whole list at the end.
MVoid JpgDecShareTables(JpgBitReader *r);
MVoid JpgDecFreeTables(JpgDecoder *d);
MRESULT JpgDecBlock_ARMV5(JpgBitReader *r, MInt16 *block, JpgComponent *c);
// The same decode with every coefficient limit 63, storing each coefficient multiplied by the
// component's dequantisation table (32-bit wrapping) into a block of 64 32-bit values that must be
// all zero on entry (the input of JpgIDCT8Products).
MRESULT JpgDecBlockProducts(JpgBitReader *r, MInt32 *block, JpgComponent *c);
// Byte-level access for the marker parser: drops the unread bits of a partly read byte.
MVoid JpgHufAlign(JpgBitReader *r);
MInt32 JpgHufReadByte(JpgBitReader *r);  // 0 and r->overrun past the end
MInt32 JpgHufReadWord(JpgBitReader *r);
MVoid JpgHufSkip(JpgBitReader *r, MInt32 count);
MRESULT NextMarker(JpgBitReader *r);

// Progressive block decoders.
MRESULT JpgDecBlockDCFirst(JpgBitReader *r, MInt16 *block, JpgComponent *c);
MRESULT JpgDecBlockDCRefine(JpgBitReader *r, MInt16 *block, JpgComponent *c);
MRESULT JpgDecBlockACFirst(JpgBitReader *r, MInt16 *block, JpgComponent *c);
MRESULT JpgDecBlockACRefine(JpgBitReader *r, MInt16 *block, JpgComponent *c);

// Inverse transforms with dequantisation, level shift and clamping.
MVoid JpgDQIDCT8_ARMV5(MByte *dst, MInt16 *block, MInt32 step, MInt32 pitch, const MInt32 *dq,
                       MInt32 dup, MInt32 last, MInt32 *scratch);
// The 8x8 transform at step 1 without row duplication on the products of the coefficients with
// the dequantisation table (32-bit wrapping), as the entropy decoder leaves them for sample
// output; the same samples as JpgDQIDCT8_ARMV5 on the coefficients. Clears what it reads.
MVoid JpgIDCT8Products(MByte *dst, MInt32 *block, MInt32 pitch, MInt32 last, MInt32 *scratch);
MVoid JpgDQIDCT4_ARMV5(MByte *dst, MInt16 *block, MInt32 step, MInt32 pitch, const MInt32 *dq,
                       MInt32 dup, MInt32 last, MInt32 *scratch);
MVoid JpgDQIDCT2_ARMV5(MByte *dst, MInt16 *block, MInt32 step, MInt32 pitch, const MInt32 *dq,
                       MInt32 dup, MInt32 last, MInt32 *scratch);
MVoid JpgDQIDCT1(MByte *dst, MInt16 *block, MInt32 step, MInt32 pitch, const MInt32 *dq, MInt32 dup,
                 MInt32 last, MInt32 *scratch);
MVoid JpgDecSetDeQuantScale(JpgDecoder *d, MInt32 table);
// Builds a dequantisation table for a quantisation table at a scale shift (also the encoder's
// preview).
MVoid JpgMakeDeQuantTable(MInt32 *dq, const MUInt16 *qt, MInt32 shift);

// Markers.
MRESULT JpgDecReadHeader(JpgDecoder *d);
// The Huffman tables the current scan needs exist: 0, else 0x8010. Checked before the scan's data
// and again before it is decoded from its start once more: a table segment after the scan's data
// that could not be built leaves its slot empty.
MRESULT JpgDecCheckScanTables(JpgDecoder *d);
MRESULT JpgDecSetFrameInfo(JpgDecoder *d);

// Set-up, index, restart.
MRESULT JpgDecInit(JpgDecoder **out, const JpgDecoderParams *p);
MRESULT JpgDecUninit(JpgDecoder *d);
MRESULT JpgDecSetScanInfo(JpgDecoder *d);
MRESULT JpgDecSetIndexInfo(JpgDecoder *d, MInt32 size, MVoid *block);
// Sizes the decoder's own index for the current frame again (a further frame may have another
// geometry or component count than the one the block was made for); 0 or 0x8002, which leaves
// no index.
MRESULT JpgDecFitIndex(JpgDecoder *d);
MRESULT JpgDecIdxUpdate(JpgDecoder *d);
MRESULT JpgDecRestart(JpgDecoder *d);
// Restart handling before one MCU of the main scan: runs restart processing when the
// countdown is 0, then counts the MCU.
MRESULT JpgDecRestartCheck(JpgDecoder *d);
// Moves the current MCU one forward (wrapping at the end of the row).
MVoid JpgDecAdvanceMCU(JpgDecoder *d);
// Positions a sequential decoder at MCU (x, y) for a region read.
MRESULT JpgDecSeekMCU(JpgDecoder *d, MInt32 x, MInt32 y);
MRESULT JpgDecMakeIndex(JpgDecoder *d);

// Progressive and multi-scan images.
MRESULT JpgDecMakeScanRecord(JpgDecoder *d);
MRESULT JpgDecPCoefMCU(JpgDecoder *d, MInt32 col, MInt32 row);
MRESULT JpgDecPOutYCbCr(JpgDecoder *d, MInt32 col, MInt32 row);
MRESULT JpgDecPOutCoef(JpgDecoder *d, MInt32 col, MInt32 row);
MRESULT JpgDecPDataLayer(JpgDecoder *d, JpgReadRequest *req);
MRESULT JpgDecPImage(JpgDecoder *d, MInt32 lines);
MVoid JpgDecSetFrameBlockLayout(JpgDecoder *d);

// Output.
MRESULT JpgDecImage(JpgDecoder *d, MInt32 width, MInt32 lines);
MRESULT JpgDecStreamMCU(JpgDecoder *d, MInt32 col, MInt32 row);
MRESULT JpgDecCoefMCU(JpgDecoder *d, MInt32 col, MInt32 row);
MRESULT JpgDecYCbCrMCU(JpgDecoder *d, MInt32 col, MInt32 row);
MRESULT JpgDecRGBMCU(JpgDecoder *d, MInt32 col, MInt32 row);
MRESULT JpgDecYCbCrLastMCU(JpgDecoder *d, MInt32 col, MInt32 row);
MVoid JpgDecStuff(MByte *dst, MInt32 step, MInt32 pitch, MInt32 shift);
MRESULT JpgDecSetReadProp(JpgDecoder *d, JpgReadRequest *req);
MRESULT JpgDecStreamLayer(JpgDecoder *d, JpgReadRequest *req);
MRESULT JpgDecDataLayer(JpgDecoder *d, JpgReadRequest *req);
// Gives the components their planes for sample output by the sampling mode; 0x8008 for an
// unknown mode.
MRESULT JpgDecSetPlanes(JpgDecoder *d, MByte **planes, const MInt32 *pitches);

#endif
