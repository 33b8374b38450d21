/* Basic platform types shared by every subsystem and by hosts and plug-ins. */
#ifndef QVUI_QVTYPES_H
#define QVUI_QVTYPES_H

#include <stddef.h>
#include <stdint.h>

#include "qvexport.h"

typedef int8_t MInt8;
typedef uint8_t MUInt8;
typedef int16_t MInt16;
typedef uint16_t MUInt16;
typedef int32_t MInt32;
typedef uint32_t MUInt32;
typedef int64_t MInt64;
typedef uint64_t MUInt64;

typedef int32_t MLong;
typedef uint32_t MDWord;
typedef uint16_t MWord;
typedef uint8_t MByte;
typedef int32_t MBool;
typedef char MChar;
typedef uint16_t MWChar; /* one UCS-2 / UTF-16 code unit */
typedef float MFloat;
typedef double MDouble;
typedef void MVoid;
typedef void *MHandle;
typedef void *MPVoid;

/* Result codes are 32-bit words; 0 is success (see qverror.h). */
typedef uint32_t MRESULT;

#define MTRUE 1
#define MFALSE 0
#define MNull 0

/* Rectangles: right and bottom are exclusive. */
typedef struct __tag_rect {
  MInt32 left;
  MInt32 top;
  MInt32 right;
  MInt32 bottom;
} MRECT, *PMRECT;

typedef struct __tag_point {
  MInt32 x;
  MInt32 y;
} MPOINT, *PMPOINT;

typedef struct __tag_size {
  MInt32 width;
  MInt32 height;
} MSIZE, *PMSIZE;

/* A memory context: null selects the heap, anything else is a static pool handle. */
typedef MHandle MMemContext;

#endif
