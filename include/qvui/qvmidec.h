/* The viewport decoder: a rectangle (the view) of an image scaled to a target size, turned by
 * quarter turns and mirrored, for image viewers. When the view pans it decodes only what came
 * into sight. JPEG images and in-memory bitmaps are decoded natively by region; other image types
 * go through a codec handle (with palette expansion of animation frames onto a second bitmap). */
#ifndef QVUI_QVMIDEC_H
#define QVUI_QVMIDEC_H

#include "qvcodec.h"
#include "qvstream.h"
#include "qvtypes.h"

typedef struct _tag_MIDecHandle MIDecHandle;

QV_BEGIN_DECLS

/* Formats of the viewport decoder's properties 3 and 0x1008 are colour IDs (qvcolor.h). */
QV_API MRESULT MIDec_Create(MHandle hQvcm, MStream stream, MUInt32 fileType, MIDecHandle **out);
QV_API MRESULT MIDec_CreateEx(MHandle hQvcm, MStream stream, MUInt32 fileType, MUInt32 initArg,
                              const MUInt32 *excluded, MInt32 excludedCount, MIDecHandle **out);
QV_API MRESULT MIDec_CreateWithFileName(MHandle hQvcm, MStream stream, MVoid *name,
                                        MUInt32 fileType, MIDecHandle **out);
QV_API MRESULT MIDec_CreateExWithFileName(MHandle hQvcm, MStream stream, MVoid *name,
                                          MUInt32 fileType, MUInt32 initArg,
                                          const MUInt32 *excluded, MInt32 excludedCount,
                                          MIDecHandle **out);
/* Over a component the caller owns (a JPEG or in-memory decoder; file type 2 or 0x1000). */
QV_API MRESULT MIDec_CreateWithCodec(MHandle hQvcm, MUInt32 fileType, MDecoder *component,
                                     MIDecHandle **out);
/* Lines of the view from *lineOffset, *lines of them (in and out), into the planes. */
QV_API MRESULT MIDec_Scanlines(MIDecHandle *handle, MByte **planes, MInt32 *pitches,
                               MInt32 *lineOffset, MInt32 *lines);
QV_API MRESULT MIDec_SetProp(MIDecHandle *handle, MUInt32 id, MVoid *buffer, MInt32 size);
QV_API MRESULT MIDec_GetProp(MIDecHandle *handle, MUInt32 id, MVoid *buffer, MInt32 size);
QV_API MRESULT MIDec_Destroy(MIDecHandle *handle);

QV_END_DECLS

#endif
