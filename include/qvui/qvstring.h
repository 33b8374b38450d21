/* 8-bit and 16-bit strings, ASCII case mapping, number conversion and UTF-8 / UCS-2 conversion. */
#ifndef QVUI_QVSTRING_H
#define QVUI_QVSTRING_H

#include "qvtypes.h"

/* Two parallel families work on MChar and on 16-bit MWChar text, and the conversions at the end
   join them. */
QV_BEGIN_DECLS

QV_API MDWord MSCsLen(const MChar *s);
/* No capacity is passed, so the caller must size dst for the text. */
QV_API MChar *MSCsCpy(MChar *dst, const MChar *src);
QV_API MChar *MSCsNCpy(MChar *dst, const MChar *src, MDWord n);
QV_API MChar *MSCsCat(MChar *dst, const MChar *src);
QV_API MInt32 MSCsCmp(const MChar *a, const MChar *b);
QV_API MInt32 MSCsNCmp(const MChar *a, const MChar *b, MDWord n);
QV_API MInt32 MSCsICmp(const MChar *a, const MChar *b);
QV_API MInt32 MSCsNICmp(const MChar *a, const MChar *b, MDWord n);
QV_API MChar *MSCsChr(const MChar *s, MInt32 c);
QV_API MChar *MSCsRChr(const MChar *s, MInt32 c);
QV_API MChar *MSCsStr(const MChar *s, const MChar *pattern);
QV_API MDWord MSCsToUL(const MChar *s, MChar **end, MInt32 base);
QV_API MLong MStol(const MChar *s);
QV_API MInt32 MStoi(const MChar *s);
/* Takes no buffer size either; the caller must bound the formatted length beforehand. */
QV_API MInt32 MSSprintf(MChar *buffer, const MChar *format, ...);

/* The case mappers take a non-const pointer and no separate output, so pass writable storage, not
   a literal. */
QV_API MRESULT MSCsMakeLower(MChar *s);
QV_API MRESULT MSCsMakeUpper(MChar *s);
QV_API MRESULT MWCsMakeLower(MWChar *s);
QV_API MRESULT MWCsMakeUpper(MWChar *s);

/* MWChar is uint16_t, so an L"" literal does not fit where wchar_t is 32 bits. */
QV_API MDWord MWCsLen(const MWChar *s);
QV_API MWChar *MWCsCpy(MWChar *dst, const MWChar *src);
QV_API MWChar *MWCsCat(MWChar *dst, const MWChar *src);
QV_API MWChar *MWCsStr(const MWChar *s, const MWChar *pattern);

/* One UCS-2 unit can take three UTF-8 bytes: 10 units may need 30, plus a terminator. */
QV_API MInt32 MUnicodeToUTF8(const MWChar *src, MChar *dst, MInt32 dstBytes);
/* Capacity counts units, not bytes: for MWChar buf[64] pass 64, not sizeof(buf), which is 128. */
QV_API MInt32 MUTF8ToUnicode(const MChar *src, MWChar *dst, MInt32 dstUnits);
QV_API MInt32 MMultiByteToWideChar(MDWord codePage, const MChar *src, MInt32 srcBytes, MWChar *dst,
                                   MInt32 dstUnits);
QV_API MInt32 MWideCharToMultiByte(MDWord codePage, const MWChar *src, MInt32 srcUnits, MChar *dst,
                                   MInt32 dstBytes);
QV_API MInt32 MCharToWChar(const MChar *src, MWChar *dst, MInt32 dstUnits);
QV_API MInt32 MWCharToChar(const MWChar *src, MChar *dst, MInt32 dstBytes);

QV_END_DECLS

#endif
