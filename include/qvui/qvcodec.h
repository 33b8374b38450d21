/* The codec factory's shared services: the memory manager every codec handle and decoder
 * component allocates through, and the translation of the JPEG library's result codes. */
#ifndef QVUI_QVCODEC_H
#define QVUI_QVCODEC_H

#include "qvstream.h"
#include "qvtypes.h"

/* Global data of the component manager that the codec factory reads, each as its first 32-bit
 * word (the memory context, QVCM_GLOBAL_MEMCONTEXT, is pointer-sized). */
#define MCODEC_GLOBAL_IRAM 0x92000001u               /* non-zero: ask for fast memory */
#define MCODEC_GLOBAL_JPG_INDEX_INTERVAL 0x92000005u /* MCU-index interval of the JPEG decoder */
#define MCODEC_GLOBAL_JPG_BITBUF 0x92000006u    /* bit-reader buffer size of the JPEG decoder */
#define MCODEC_GLOBAL_ZOOM_CAP 0x92000007u      /* zoom cap of the zoom path */
#define MCODEC_GLOBAL_YUV_MATRIX 0x92000010u    /* YUV matrix bits (0x0000 to 0x3000) */
#define MCODEC_GLOBAL_YUV_MATRIX_ON 0x92000011u /* non-zero: apply the matrix bits */

/* A codec memory manager: the memory context its blocks come from and a fast (on-chip) memory
 * manager, which this library never provides (always null). */
typedef struct _tag_MMgr {
  MMemContext memContext;
  MHandle iramMgr;
} MMgr;

/* Component types and the decoder classes of the library. A decoder's search key is its sub
 * type OR its main type; sub type 0xFFFF takes every image type. */
#define MCODEC_MAINTYPE_DECODER 0x1000000u
#define MCODEC_MAINTYPE_ENCODER 0x2000000u
#define MCODEC_SUBTYPE_ANY 0xFFFFu
#define MCODEC_SUBTYPE_BMP 1u
#define MCODEC_SUBTYPE_JPEG 2u
#define MCODEC_SUBTYPE_GIF 3u
#define MCODEC_SUBTYPE_PNG 4u
#define MCODEC_SUBTYPE_WBMP 5u
#define MCODEC_SUBTYPE_TIFF 6u
#define MCODEC_SUBTYPE_SWF 7u
#define MCODEC_SUBTYPE_SVG 8u
#define MCODEC_SUBTYPE_ICO 9u
#define MCODEC_SUBTYPE_MBITMAP 10u
#define MCODEC_CLASS_BMP_DECODER 0x81001001u
#define MCODEC_CLASS_JPEG_DECODER 0x81001202u
#define MCODEC_CLASS_PNG_DECODER 0x81001004u
#define MCODEC_CLASS_MBITMAP_DECODER 0x81001008u
#define MCODEC_CLASS_MULTI_DECODER 0x81001fffu    /* none in the library; opened by its own slots */
#define MCODEC_CLASS_JPEG_ENCODER 0x81002202u     /* none in the library */
#define MCODEC_CLASS_JPEG_TRANSFORMER 0x81001802u /* none in the library */
#define MCODEC_DECODER_PRIORITY 3u
#define MCODEC_MAX_CANDIDATES 10

/* Result codes of the codec factory and the viewport decoder. */
#define MCODEC_ERR_NO_COMPONENT 0x80000u /* no component of the requested type */
#define MCODEC_ERR_BAD_HANDLE 0x80001u   /* viewport decoder handle not valid */
#define MCODEC_ERR_LAST_BAND 0x80002u    /* the last band of a stream resize is done */

/* Properties of codec handles and components: (ID, buffer, size in bytes). */
#define MCODEC_PROP_ORGANISATION                                                                  \
  1u                                 /* get 4: 4 planar blocks of the whole region; set: init arg \
                                      */
#define MCODEC_PROP_SIZE 2u          /* get 8: image width, height */
#define MCODEC_PROP_OUTPUT_FORMAT 3u /* 4: old colour ID of the lines handed out */
#define MCODEC_PROP_TRANS_INDEX 4u   /* set 1: transparent colour index */
#define MCODEC_PROP_YUV_MATRIX 5u    /* 4: QVCOLOR_MATRIX_* */
#define MCODEC_PROP_PALETTE_SIZE 0x1000u
#define MCODEC_PROP_PALETTE 0x1001u  /* 4-byte entries blue, green, red, alpha */
#define MCODEC_PROP_PROGRESS 0x1002u /* 8: MCodecProgress */
#define MCODEC_PROP_BPP 0x1005u
#define MCODEC_PROP_REGION 0x1006u      /* 16: MRECT */
#define MCODEC_PROP_OUTPUT_SIZE 0x1007u /* 8: width, height */
#define MCODEC_PROP_NATIVE_FORMAT 0x1008u
#define MCODEC_PROP_PNG 0x1009u
#define MCODEC_PROP_ZOOM_REGION 0x100Au /* 16: zoom region; the viewport decoder's view */
#define MCODEC_PROP_RESIZE 0x100Bu      /* 4: 1 nearest, 2 bilinear, 8 choose */
#define MCODEC_PROP_ROTATION 0x100Cu    /* viewport decoder: 0, 90, 180, 270 */
#define MCODEC_PROP_MIRROR 0x100Du      /* viewport decoder: 0, 1, 2 */
#define MCODEC_PROP_TRANSPARENT 0x100Eu
#define MCODEC_PROP_BMP_KIND 0x1201u
#define MCODEC_PROP_BMP_MASKS 0x1202u
#define MCODEC_PROP_BMP_LINE_ORDER 0x1203u
#define MCODEC_PROP_INFO_HEADER 0x1204u
#define MCODEC_PROP_IMAGE_INFO 0x1302u
#define MCODEC_PROP_FRAME_INFO 0x1305u /* 32 bytes, MCODEC_FRAME_* offsets */
#define MCODEC_PROP_SECOND_BITMAP 0x1306u
#define MCODEC_PROP_PASSES 0x1401u
#define MCODEC_PROP_TRANS_SWITCH 0x1402u
#define MCODEC_PROP_BLOCK_SIZES 0x1504u
#define MCODEC_PROP_BLOCK_PITCHES 0x1505u
#define MCODEC_PROP_PROGRESSIVE 0x1506u
#define MCODEC_PROP_RGB_MODE 0x1507u
#define MCODEC_PROP_CHROMA_TABLE_U 0x1509u /* 1024: 256 signed words added to U by luma */
#define MCODEC_PROP_CHROMA_TABLE_V 0x1510u
#define MCODEC_PROP_RGB565_SHORTCUT 0x1511u
#define MCODEC_PROP_ICO_MASK 0x1602u
#define MCODEC_PROP_NEW_STREAM 0x1603u /* pointer-sized: an MStream */
#define MCODEC_PROP_MCU_INDEX 0x1604u  /* set: {size, pointer}; get: the index bytes */
#define MCODEC_PROP_MCU_INDEX_SIZE 0x1605u
#define MCODEC_PROP_BANDS 0x1901u /* in-memory decoder: an array of MBITMAP bands */
#define MCODEC_PROP_MCU_SIZE 0xFF01u
#define MCODEC_PROP_ENCODER_INPUT 0x2002u /* 4: old colour ID of the lines given */
#define MCODEC_PROP_QUALITY 0x2101u       /* 4: JPEG quality */
#define MCODEC_PROP_HEADER_BLOCK 0x2102u  /* 1 to 0xFFFF bytes written after the start marker */
#define MCODEC_PROP_BMP_ENCODER 0x2203u   /* 4: BMP encoder switch */

/* Fields of the 32-byte frame information record. */
#define MCODEC_FRAME_WIDTH 4        /* u16 decode width */
#define MCODEC_FRAME_HEIGHT 6       /* u16 decode height */
#define MCODEC_FRAME_LEFT 10        /* u16 */
#define MCODEC_FRAME_TOP 12         /* u16 */
#define MCODEC_FRAME_HAS_PALETTE 16 /* word: the frame has its own palette */
#define MCODEC_FRAME_HAS_TRANS 24   /* word: the frame has a transparent colour */
#define MCODEC_FRAME_TRANS_INDEX 28 /* byte */
#define MCODEC_FRAME_INFO_BYTES 32

/* Progress: a non-zero result stops decoding and is returned. */
typedef MInt32 (*MCodecProgressFn)(MInt32 percent, MVoid *user);
typedef struct _tag_MCodecProgress {
  MCodecProgressFn fn;
  MVoid *user;
} MCodecProgress;

/* A decoder component: its operation table (stored inside the object), a word left 0, then the
 * component manager; the class's state follows. For the in-memory decoder the stream argument
 * of Init is an MBITMAP. Encoders share the head; their slot 6 encodes. */
typedef struct _tag_MDecoder MDecoder;
typedef struct _tag_MDecoderVTable {
  MRESULT (*Init)(MDecoder *self, MStream stream);
  MRESULT (*Destroy)(MDecoder *self);
  MRESULT (*GetTypeID)(MDecoder *self, MUInt32 *classId);
  MRESULT(*GetVersionInfo)
  (MDecoder *self, MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text, MInt32 length);
  MRESULT (*GetProp)(MDecoder *self, MUInt32 id, MVoid *buffer, MInt32 size);
  MRESULT (*SetProp)(MDecoder *self, MUInt32 id, MVoid *buffer, MInt32 size);
  MRESULT(*DecScanlines)
  (MDecoder *self, MByte **planes, MInt32 *pitches, MInt32 *firstLine, MInt32 *lines);
  /* The multi-format class only. */
  MRESULT (*InitWithType)(MDecoder *self, MStream stream, MUInt32 fileType);
  MRESULT (*InitWithName)(MDecoder *self, MStream stream, MVoid *name, MUInt32 fileType);
} MDecoderVTable;
struct _tag_MDecoder {
  const MDecoderVTable *vt;
  MHandle reserved; /* 0 */
  MHandle hQvcm;
};

/* The encoder parameter record: output stream, width, height, pixel format (old colour ID; the
 * creation writes back the format the encoder accepted) and two words for the encoder. */
typedef struct _tag_MCodecEncodeParam {
  MStream stream;
  MInt32 width;
  MInt32 height;
  MUInt32 format;
  MInt32 reserved[2];
} MCodecEncodeParam;

/* An encoder component (main type 0x2000000): the decoder's head and slots, with Init taking
 * the parameter record and slot 6 taking lines in the component's input format. */
typedef struct _tag_MEncoder MEncoder;
typedef struct _tag_MEncoderVTable {
  MRESULT (*Init)(MEncoder *self, MCodecEncodeParam *param);
  MRESULT (*Destroy)(MEncoder *self);
  MRESULT (*GetTypeID)(MEncoder *self, MUInt32 *classId);
  MRESULT(*GetVersionInfo)
  (MEncoder *self, MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text, MInt32 length);
  MRESULT (*GetProp)(MEncoder *self, MUInt32 id, MVoid *buffer, MInt32 size);
  MRESULT (*SetProp)(MEncoder *self, MUInt32 id, MVoid *buffer, MInt32 size);
  MRESULT (*EncScanlines)(MEncoder *self, MByte **planes, MInt32 *pitches, MInt32 *lines);
} MEncoderVTable;
struct _tag_MEncoder {
  const MEncoderVTable *vt;
  MHandle reserved; /* 0 */
  MHandle hQvcm;
};

/* The lossless JPEG transformer component (class 0x81001802; none in the library). Init takes
 * {1, source stream, output stream}; GetProp answers 0x1002 (native old colour ID), 0x1003
 * (width, height) and 0x1006 (block unit width, height); SetProp takes 0x1001 (EXIF block),
 * 0x1010 (source area, MRECT), 0x1011 (transform code, 1 byte) and 0x1003 (output size). */
#define MJPGTRANS_PROP_EXIF 0x1001u
#define MJPGTRANS_PROP_NATIVE_FORMAT 0x1002u
#define MJPGTRANS_PROP_SIZE 0x1003u
#define MJPGTRANS_PROP_BLOCK_UNIT 0x1006u
#define MJPGTRANS_PROP_AREA 0x1010u
#define MJPGTRANS_PROP_TRANSFORM 0x1011u
#define MJPGTRANS_BLOCK_BANDS 3 /* organisation of a block band description */
typedef struct _tag_MJpgTransInit {
  MInt32 mode; /* 1 */
  MStream source;
  MStream output;
} MJpgTransInit;
/* A band of blocks: the organisation, the band's size in pixels, and the buffer the caller
 * provides (of `bytes` bytes, as the component describes it). */
typedef struct _tag_MJpgBlockBand {
  MInt32 organisation;
  MInt32 width;
  MInt32 height;
  MInt32 bytes;
  MByte *buffer;
  MInt32 reserved[12];
} MJpgBlockBand;
typedef struct _tag_MJpgTransformer MJpgTransformer;
typedef struct _tag_MJpgTransformerVTable {
  MRESULT (*Init)(MJpgTransformer *self, MJpgTransInit *init);
  MRESULT (*Destroy)(MJpgTransformer *self);
  MRESULT (*GetTypeID)(MJpgTransformer *self, MUInt32 *classId);
  MRESULT(*GetVersionInfo)
  (MJpgTransformer *self, MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text, MInt32 length);
  MRESULT (*GetProp)(MJpgTransformer *self, MUInt32 id, MVoid *buffer, MInt32 size);
  MRESULT (*SetProp)(MJpgTransformer *self, MUInt32 id, MVoid *buffer, MInt32 size);
  MVoid *reserved6;
  /* Slot 7: the blocks of one description transformed into another. */
  MRESULT (*Transform)(MJpgTransformer *self, const MJpgBlockBand *src, MJpgBlockBand *dst);
  MVoid *reserved8;
  /* Slot 9: the description of a band of blocks of the source (one block unit tall). */
  MRESULT (*DescribeBand)(MJpgTransformer *self, MJpgBlockBand *band);
  /* Slot 10: the blocks of a source rectangle into the band. */
  MRESULT (*ReadBlocks)(MJpgTransformer *self, const MRECT *rect, MJpgBlockBand *band);
  /* Slot 11: the band as the next band of the output. */
  MRESULT (*WriteBand)(MJpgTransformer *self, const MJpgBlockBand *band);
} MJpgTransformerVTable;
struct _tag_MJpgTransformer {
  const MJpgTransformerVTable *vt;
  MHandle reserved; /* 0 */
  MHandle hQvcm;
};

/* A decoding (or encoding) handle of the codec factory. */
typedef struct _tag_MCodec MCodec;

QV_BEGIN_DECLS

/* Allocates a manager in `ctx` (null: the heap). 0; 2 for a null out pointer; 4. */
QV_API MRESULT MMgrInit(MMemContext ctx, MMgr **mgr);
/* Frees the manager with its own context; null is ignored. Always 0. */
QV_API MRESULT MMgrUninit(MMgr *mgr);
/* A block from the manager's context; null for a null manager or a size <= 0. */
QV_API MVoid *MMgrAlloc(MMgr *mgr, MInt32 size);
QV_API MVoid *MMgrAllocFast(MMgr *mgr, MInt32 size);
/* Returns a block to the manager's context; a null block is ignored. */
QV_API MVoid MMgrFree(MMgr *mgr, MVoid *block);
/* 2 for a null manager, else 0; changes nothing (there is no fast memory). */
QV_API MRESULT MMgrSetIramMgr(MMgr *mgr);
/* Clear *out, then write the fast manager (null) or the memory context; 2 for a null manager. */
QV_API MRESULT MMgrGetIramMgr(MMgr *mgr, MHandle *out);
QV_API MRESULT MMgrGetMemContext(MMgr *mgr, MMemContext *out);

/* JPEG library codes to platform codes; `decoding` selects the decoding column (corrupt data is
 * a read fault when decoding, a write fault when encoding). Other codes pass unchanged. */
QV_API MRESULT MdUtilsConvertResult(MRESULT code, MBool decoding);
QV_API MRESULT MdUtilsDecodeConvertResult(MRESULT code);
QV_API MRESULT MdUtilsEncodeConvertResult(MRESULT code);

/* Decoder components (QVCM_CreateFunc). */
QV_API MRESULT MDecoder_BMPCreate(MHandle hQvcm, MVoid **object);
QV_API MRESULT MDecoder_XQP2Create(MHandle hQvcm, MVoid **object);
QV_API MRESULT MDecoder_PNGCreate(MHandle hQvcm, MVoid **object);
QV_API MRESULT MDecoder_MBitmapCreate(MHandle hQvcm, MVoid **object);

/* Candidate decoders of a key (sub type | main type), highest priority first, 0-terminated when
 * fewer than the capacity. 0; 0x80000 none; 2 null manager. */
QV_API MRESULT MdUtilsFindCodecComponents(MHandle hQvcm, MUInt32 key, MUInt32 *classIds,
                                          MInt32 capacity);
/* A decoding handle on the stream (file type 0: sniffed). The init argument goes to the
 * multi-format class only; excluded classes are not tried. */
QV_API MRESULT MCodec_CreateDecoderEx(MHandle hQvcm, MStream stream, MUInt32 fileType,
                                      MUInt32 initArg, const MUInt32 *excluded,
                                      MInt32 excludedCount, MCodec **codec);
/* The same with the file type always sniffed; a non-zero class is the only candidate. */
QV_API MRESULT MCodec_DecodeCreate(MHandle hQvcm, MStream stream, MUInt32 classId, MCodec **codec);
QV_API MRESULT MCodec_Destroy(MCodec *codec);
QV_API MRESULT MCodec_SetProp(MCodec *codec, MUInt32 id, MVoid *buffer, MInt32 size);
QV_API MRESULT MCodec_GetProp(MCodec *codec, MUInt32 id, MVoid *buffer, MInt32 size);
/* The next lines in the output format (line count in and out); in zoom mode the whole zoom
 * region, the planes addressing its top-left pixel. */
QV_API MRESULT MCodec_DecodeScanlines(MCodec *codec, MByte **planes, MInt32 *pitches,
                                      MInt32 *firstLine, MInt32 *lines);
/* The rectangle (null: the whole image) scaled by zoom (0 < zoom <= 1) into one buffer. */
QV_API MRESULT MCodec_DecodeData(MCodec *codec, MDouble zoom, const MRECT *rect, MByte *dst,
                                 MInt32 dstPitch);

QV_END_DECLS

#endif
