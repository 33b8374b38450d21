// The text callbacks of an instance: the line algorithm of jni/textdraw.h over the platform's
// text rasteriser.
#ifndef QVUI_JNI_NATIVES_TEXTCALLBACKS_H
#define QVUI_JNI_NATIVES_TEXTCALLBACKS_H

#include "qvui/qvbitmap.h"
#include "qvui/qvui.h"

MInt32 s_GetTextPixelSize(MHandle user, const MChar *text, const struct _tag_QVUI_FontInfo *font,
                          MInt32 *width, MInt32 *height);
MInt32 s_DrawTextToBuf_SingleLine(MHandle user, const MChar *text,
                                  const struct _tag_QVUI_FontInfo *font, MRECT *rect,
                                  MBITMAP *bitmap);

#endif
