/* JPEG encoder: baseline JPEG from 23 pixel layouts, line band by line band or MCU by MCU,
 * with abbreviated frames, previews, an MCU index, restarts and re-encoding of a decoder's
 * entropy data. All functions return a JpgResult (0 on success); the result codes and the
 * shared stream, progress and request types are those of qvjpeg.h. */
#ifndef QVUI_QVJPEGENC_H
#define QVUI_QVJPEGENC_H

#include "qvjpeg.h"
#include "qvtypes.h"

/* Encoder property IDs (xqpJpgEncoderGetProp / xqpJpgEncoderSetProp). */
#define JPGENC_PROP_QUALITY 0x2001
#define JPGENC_PROP_HEADER_BLOCK 0x2002
#define JPGENC_PROP_PROGRESS 0x2003
#define JPGENC_PROP_PREVIEW_SCALE 0x2004
#define JPGENC_PROP_PREVIEW_SIZE 0x2005
#define JPGENC_PROP_PREVIEW_PLANES 0x2006
#define JPGENC_PROP_IMAGE_SIZE 0x2007
#define JPGENC_PROP_RESTART_INTERVAL 0x2008
#define JPGENC_PROP_SAMPLING 0x2009
#define JPGENC_PROP_BUFFER_SIZE 0x200A
#define JPGENC_PROP_ROTATION 0x200B
#define JPGENC_PROP_QUALITY_MODE 0x200C
#define JPGENC_PROP_INDEX_INTERVAL 0x200D
#define JPGENC_PROP_INDEX 0x200E

typedef struct _tag_JpgEncoder JpgEncoder;

/* Value of property 0x200E: the MCU index block (magic, interval, entries, DC count,
 * bit positions, DC values). */
typedef struct _tag_JpgEncIndexInfo {
  MInt32 size;
  MVoid *block;
} JpgEncIndexInfo;

/* Value of properties 0x2005 and 0x2007. */
typedef struct _tag_JpgEncSize {
  MInt32 width;
  MInt32 height;
} JpgEncSize;

/* Creation record: ten 32-bit words on the 32-bit target. */
typedef struct _tag_JpgEncoderParams {
  MVoid *stream;      /* MStream, or what the stream callback understands */
  MInt32 width;       /* pixels */
  MInt32 height;      /* pixels; 0 when not known in advance */
  MInt32 bufferSize;  /* bit-writer buffer in bytes; 0 means 4096 */
  MByte layout;       /* JpgLayout 0 to 22 */
  MByte sampling;     /* sampling mode for layouts that do not fix it */
  MByte reserved[2];  /* not read */
  MInt32 abbreviated; /* non-zero: table header at creation, abbreviated frames later */
  MVoid *user;        /* passed to alloc and free */
  JpgAllocFn alloc;   /* or null */
  JpgFreeFn free;     /* or null */
  JpgStreamCallback streamCallback; /* or null for the platform streams */
} JpgEncoderParams;

QV_BEGIN_DECLS

QV_API JpgResult xqpJpgEncoderCreate(JpgEncoder **encoder, const JpgEncoderParams *params);
QV_API JpgResult xqpJpgEncoderCreateFromDecoder(JpgEncoder **encoder, MVoid *decoder, MVoid *stream,
                                                MInt32 tableMode);
QV_API JpgResult xqpJpgEncoderDestroy(JpgEncoder *encoder);
QV_API JpgResult xqpJpgEncoderScanlines(JpgEncoder *encoder, MVoid **planes, const MInt32 *pitches,
                                        MInt32 firstLine, MInt32 lineCount);
QV_API JpgResult xqpJpgEncoderDefaultScanlines(JpgEncoder *encoder, MVoid **planes,
                                               const MInt32 *pitches, MInt32 firstLine,
                                               MInt32 lineCount, MVoid *stream);
QV_API JpgResult xqpJpgEncoderWriteMCUs(JpgEncoder *encoder, JpgReadRequest *request, MInt32 word1,
                                        MInt32 word2);
QV_API JpgResult xqpJpgEncoderGetProp(JpgEncoder *encoder, MInt32 id, MVoid *value, MInt32 size);
QV_API JpgResult xqpJpgEncoderSetProp(JpgEncoder *encoder, MInt32 id, MVoid *value, MInt32 size);

QV_END_DECLS

#endif
