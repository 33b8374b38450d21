// The text rasteriser of hosts without the platform's own: FreeType over DejaVu Sans (every face
// name maps to it), black ink on white, anti-aliased, with fake bold and underline.
#ifndef QVUI_HOST_JNI_TEXT_FREETYPE_H
#define QVUI_HOST_JNI_TEXT_FREETYPE_H

#include "jni/textdraw.h"

// The rasteriser; its face is opened on first use. When the font cannot be opened, measuring and
// drawing answer 3.
const QVJNI_TextRaster *QVJNI_HostTextRaster(void);

// Text sizes above this many pixels are drawn at this size.
constexpr MInt32 kQvjniHostTextMaxSize = 1024;

#endif
