// Bounded string helpers for code that formats or copies into fixed buffers.
// They never write past `size` bytes and always terminate when size > 0.
#ifndef QVUI_PLATFORM_QV_STRUTIL_H
#define QVUI_PLATFORM_QV_STRUTIL_H

#include "qvui/qvtypes.h"

// Copies src; 0 when it fitted, 9 (buffer overflow) when it was cut, 2 for null arguments.
MRESULT QvStrLCpy(MChar *dst, MDWord size, const MChar *src);
// Appends src; the same results.
MRESULT QvStrLCat(MChar *dst, MDWord size, const MChar *src);
// Formats; the number of characters written, or -1 when the text was cut or the format failed.
MInt32 QvSNPrintf(MChar *dst, MDWord size, const MChar *format, ...)
    __attribute__((format(printf, 3, 4)));

#endif
