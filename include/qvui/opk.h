/* OPK kit: dynamic arrays, version texts, rectangles and points. */
#ifndef QVUI_OPK_H
#define QVUI_OPK_H

#include "qvtypes.h"

typedef struct _tag_OPK_DArray OPK_DArray;

QV_BEGIN_DECLS

QV_API MRESULT OPK_DArrayCreate(MDWord elementSize, MMemContext ctx, OPK_DArray **array);
QV_API MRESULT OPK_DArrayDestroy(OPK_DArray *array);
QV_API MRESULT OPK_DArrayGetCount(const OPK_DArray *array, MInt32 *count);
QV_API MRESULT OPK_DArrayGetUpperBound(const OPK_DArray *array, MInt32 *upperBound);
QV_API MRESULT OPK_DArrayGetBuffer(const OPK_DArray *array, MVoid **buffer);
QV_API MRESULT OPK_DArrayIsValidIndex(const OPK_DArray *array, MInt32 index, MBool *valid);
QV_API MRESULT OPK_DArrayGetAt(const OPK_DArray *array, MInt32 index, MVoid **element);
QV_API MRESULT OPK_DArraySetAt(OPK_DArray *array, MInt32 index, const MVoid *element);
QV_API MRESULT OPK_DArrayAdd(OPK_DArray *array, const MVoid *element, MInt32 *index);
QV_API MRESULT OPK_DArrayInsertAt(OPK_DArray *array, MInt32 index, const MVoid *element);
QV_API MRESULT OPK_DArrayRemoveAt(OPK_DArray *array, MInt32 index, MInt32 count);
QV_API MRESULT OPK_DArrayRemoveAll(OPK_DArray *array);
QV_API MRESULT OPK_DArrayMoveElement(OPK_DArray *array, MInt32 from, MInt32 to, MBool *moved);
QV_API MRESULT OPK_DArraySwapElement(OPK_DArray *array, MInt32 a, MInt32 b, MBool *swapped);
/* The index of the first element whose bytes equal *element, -1 when there is none. */
QV_API MRESULT OPK_DArrayFind(const OPK_DArray *array, const MVoid *element, MInt32 *index);
QV_API MRESULT OPK_DArrayGrow(OPK_DArray *array, MInt32 count);
QV_API MRESULT OPK_DArraySetSize(OPK_DArray *array, MInt32 capacity);
QV_API MRESULT OPK_DArrayFreeExtra(OPK_DArray *array);

QV_API MRESULT OPK_FormatVersionInfo(MDWord major, MDWord minor, MDWord build, const MChar *date,
                                     MChar *buffer, MDWord length);
QV_API MRESULT OPKUTILS_GetVersionInfo(MDWord *major, MDWord *minor, MDWord *build, MChar *text,
                                       MDWord length);

QV_API MRECT *OPK_SetRect(MRECT *rect, MInt32 left, MInt32 top, MInt32 right, MInt32 bottom);
QV_API MRECT *OPK_SetRectEmpty(MRECT *rect);
QV_API MRECT *OPK_OffsetRect(MRECT *rect, MInt32 dx, MInt32 dy);
QV_API MRECT *OPK_InflateRect(MRECT *rect, MInt32 left, MInt32 top, MInt32 right, MInt32 bottom);
QV_API MRECT *OPK_NormalizeRect(MRECT *rect);
QV_API MBool OPK_IsRectEmpty(const MRECT *rect);
QV_API MBool OPK_IsRectNull(const MRECT *rect);
QV_API MBool OPK_PtInRect(const MRECT *rect, MInt32 x, MInt32 y);
QV_API MInt32 OPK_GetRectWidth(const MRECT *rect);
QV_API MInt32 OPK_GetRectHeight(const MRECT *rect);
QV_API MSIZE *OPK_GetRectSize(MSIZE *size, const MRECT *rect);
QV_API MPOINT *OPK_RectTopLeft(MPOINT *point, const MRECT *rect);
QV_API MPOINT *OPK_RectBottomRight(MPOINT *point, const MRECT *rect);
QV_API MPOINT *OPK_RectCenterPoint(MPOINT *point, const MRECT *rect);
QV_API MBool OPK_IntersectRect(MRECT *result, const MRECT *a, const MRECT *b);
QV_API MBool OPK_UnionRect(MRECT *result, const MRECT *a, const MRECT *b);
/* 1 when both rectangles are given and equal field by field. */
QV_API MBool OPK_EqualRect(const MRECT *a, const MRECT *b);
QV_API MPOINT *OPK_PointSet(MPOINT *point, MInt32 x, MInt32 y);
QV_API MPOINT *OPK_PointOffset(MPOINT *point, MInt32 dx, MInt32 dy);
QV_API MBool OPK_PointIsEqual(const MPOINT *point, MInt32 x, MInt32 y);

QV_API MRESULT OPK_GetFitinSize(const MRECT *frame, MRECT *image, MInt32 *scale);
QV_API MInt32 OPK_GetColorDepth(MInt32 oldColor);
QV_API MInt32 OPK_GetPixelBytes(MInt32 oldColor);
QV_API const MChar *OPK_GetFileExt(const MChar *path);
/* Splits a path shorter than 256 characters into directory (up to and including the last "/" or
 * "\\"), name and extension (from the last "." of the last component on). Each output buffer may
 * be null; a given one must hold 256 bytes. 0; 2 for a null, empty or too long path; 4 when the
 * work buffer cannot be allocated from ctx. */
QV_API MRESULT OPK_SplitFullPath(MMemContext ctx, const MChar *path, MChar *directory, MChar *name,
                                 MChar *extension);

QV_END_DECLS

#endif
