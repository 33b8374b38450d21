// The text callbacks over the host's rasteriser.
#include "jni/natives/textcallbacks.h"

#include "jni/textdraw.h"

#if QVUI_HOST_STANDINS
#include "host/jni/text_freetype.h"
#endif

namespace {

const QVJNI_TextRaster *Raster() {
#if QVUI_HOST_STANDINS
  return QVJNI_HostTextRaster();
#else
  return nullptr;
#endif
}

}  // namespace

// The instance handle is not used; the size depends on the text and font alone.
MInt32 s_GetTextPixelSize(MHandle, const MChar *text, const struct _tag_QVUI_FontInfo *font,
                          MInt32 *width, MInt32 *height) {
  return static_cast<MInt32>(QVJNI_GetTextPixelSize(Raster(), text, font, width, height));
}

// Measures and draws with the same rasteriser as the size callback.
MInt32 s_DrawTextToBuf_SingleLine(MHandle, const MChar *text, const struct _tag_QVUI_FontInfo *font,
                                  MRECT *rect, MBITMAP *bitmap) {
  return static_cast<MInt32>(QVJNI_DrawTextToBuf_SingleLine(Raster(), text, font, rect, bitmap));
}
