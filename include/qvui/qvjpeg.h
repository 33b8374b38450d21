/* JPEG decoder: baseline, extended sequential and progressive Huffman-coded JPEG with 8-bit
 * samples and one to three components, written as planes at each component's own sampling,
 * optionally scaled down by 2, 4 or 8. Line bands or runs of MCUs (region reads, with an MCU
 * index). All functions return a JpgResult (0 on success). */
#ifndef QVUI_QVJPEG_H
#define QVUI_QVJPEG_H

#include "qvtypes.h"

#ifndef JPG_OK
#define JPG_OK 0x0000u
#define JPG_ERR_PARAM 0x8001u       /* invalid parameter, property size or Huffman table */
#define JPG_ERR_MEMORY 0x8002u      /* out of memory */
#define JPG_ERR_RANGE 0x8004u       /* entropy data ended inside a block */
#define JPG_ERR_UNSUPPORTED 0x8008u /* valid but unsupported feature */
#define JPG_ERR_DATA 0x8010u        /* bad, missing or truncated data */
#define JPG_ERR_WRITE 0x8020u       /* output write failure (encoder) */
#define JPG_ERR_NO_INDEX 0x8040u    /* no MCU index */
#define JPG_ERR_CANCELLED 0x8FFFu   /* stopped by the progress function */
#endif

typedef MDWord JpgResult;

#ifndef QVUI_JPG_SHARED_TYPES
#define QVUI_JPG_SHARED_TYPES
/* Stream operations: 0 read {buffer, count}, 1 write {data, count}, 2 flush (null),
 * 3 seek {origin, offset}, 4 tell (null). */
typedef struct _tag_JpgStreamArgs {
  MVoid *data;
  MInt32 count;
} JpgStreamArgs;
typedef MInt32 (*JpgStreamCallback)(MInt32 op, MVoid *stream, MVoid *args);
typedef MVoid *(*JpgAllocFn)(MDWord size, MVoid *user);
typedef MVoid (*JpgFreeFn)(MVoid *block, MVoid *user);

/* Progress: a non-zero result stops the call with 0x8FFF. */
typedef MInt32 (*JpgProgressFn)(MInt32 percent, MVoid *user);
typedef struct _tag_JpgProgressCallback {
  JpgProgressFn fn;
  MVoid *user;
} JpgProgressCallback;

/* The planes record and the pitches record of a read or write request. */
typedef struct _tag_JpgPlaneSet {
  MVoid *planes;   /* points to three plane pointers */
  MInt32 *pitches; /* points to three pitches */
} JpgPlaneSet;

/* Request kinds: 0 stream position only (re-encoding), 1 coefficients, 2 samples, 3 RGB. */
typedef struct _tag_JpgReadRequest {
  MByte kind;
  MInt32 count;
  MInt32 column;
  MInt32 row;
  MVoid *data; /* JpgPlaneSet *, or the decoder handle for kind 0 */
} JpgReadRequest;
#endif

/* Arguments of stream operation 3 (seek): origin 0 begin, 1 end, 2 current. */
typedef struct _tag_JpgSeekArgs {
  MInt32 origin;
  MInt32 offset;
} JpgSeekArgs;

/* Decoder property IDs (xqpJpgDecoderGetProp / xqpJpgDecoderSetProp). */
#define JPGDEC_PROP_SIZE 0x1001        /* get 8: {width, height} */
#define JPGDEC_PROP_PRECISION 0x1002   /* get 4 */
#define JPGDEC_PROP_SCALE 0x1003       /* get/set 4: 1, 2, 4 or 8 */
#define JPGDEC_PROP_COMPONENTS 0x1004  /* get 4 */
#define JPGDEC_PROP_PROGRESS 0x1005    /* set 8: JpgProgressCallback */
#define JPGDEC_PROP_SCALED_SIZE 0x1006 /* get 8 */
#define JPGDEC_PROP_MCU_COUNT 0x1007   /* get 8: {MCUs across, MCU rows} */
#define JPGDEC_PROP_MCU_SIZE 0x1008    /* get 8: {8 Hmax, 8 Vmax} */
#define JPGDEC_PROP_MCU_BLOCKS 0x1009  /* get 4 */
#define JPGDEC_PROP_SAMPLING 0x100A    /* get 1: sampling mode */
#define JPGDEC_PROP_SUBSAMPLING 0x100B /* get 8: {Hmax / H1, Vmax / V1} */
#define JPGDEC_PROP_BUILD_INDEX 0x100D /* get, any size: decodes the whole image into the index */
#define JPGDEC_PROP_DECODE_MODE 0x100E /* get 1: 0 sequential, 1 progressive, 2 multi-scan */
#define JPGDEC_PROP_RGB 0x100F         /* get 1 */
#define JPGDEC_PROP_INDEX 0x1010       /* get/set 8: {size, block} */
#define JPGDEC_PROP_STREAM 0x1011      /* set 4 (pointer size): the stream word */

typedef struct _tag_JpgDecoder JpgDecoder;

/* Value of property 0x1010: an MCU index block and its size in bytes. */
typedef struct _tag_JpgIndexBlock {
  MInt32 size;
  MVoid *block;
} JpgIndexBlock;

/* Creation record: nine 32-bit words on the 32-bit target. */
typedef struct _tag_JpgDecoderParams {
  MVoid *stream;                    /* MStream, or what the stream callback understands */
  MInt32 indexInterval;             /* MCU-index interval in MCUs; 0 builds no index */
  MInt32 bufferSize;                /* entropy reader buffer in bytes; 0 means 4096 */
  MInt32 reserved0;                 /* not read */
  MInt32 reserved1;                 /* kept, not used */
  MVoid *user;                      /* passed to alloc and free */
  JpgAllocFn alloc;                 /* or null */
  JpgFreeFn free;                   /* or null */
  JpgStreamCallback streamCallback; /* or null for the platform streams */
} JpgDecoderParams;

QV_BEGIN_DECLS

QV_API JpgResult xqpJpgDecoderCreate(JpgDecoder **decoder, JpgDecoderParams *params);
QV_API JpgResult xqpJpgDecoderDestroy(JpgDecoder *decoder);
QV_API JpgResult xqpJpgDecoderGetProp(JpgDecoder *decoder, MInt32 id, MVoid *value, MInt32 size);
QV_API JpgResult xqpJpgDecoderSetProp(JpgDecoder *decoder, MInt32 id, MVoid *value, MInt32 size);
/* planes: three plane pointers; pitches: three line pitches in bytes. */
QV_API JpgResult xqpJpgDecoderScanlines(JpgDecoder *decoder, MByte **planes, const MInt32 *pitches,
                                        MInt32 reserved, MInt32 *lineCount);
QV_API JpgResult xqpJpgDecoderDefaultScanlines(JpgDecoder *decoder, MByte **planes,
                                               const MInt32 *pitches, MInt32 reserved,
                                               MInt32 *lineCount, MVoid *stream);
QV_API JpgResult xqpJpgDecoderReadMCUs(JpgDecoder *decoder, JpgReadRequest *request);
QV_API JpgResult xqpJpgGetVersionInfo(MInt32 *major, MInt32 *minor, MInt32 *build, MChar *date,
                                      MInt32 length);

QV_END_DECLS

#endif
