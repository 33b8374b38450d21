/* The native interface of one library instance: the records the host reads and writes through
 * the QVUI_ functions. */
#ifndef QVUI_QVUI_H
#define QVUI_QVUI_H

#include "qvtypes.h"

/* Where a display surface is on the screen: its rectangle in screen pixels, its z order, its
 * colour format (a colour ID) and the display type given when the display was bound (0 the
 * OpenGL ES 1 binding, 2 the OpenGL ES 2 binding, 4 no GL surface). */
typedef struct _tag_QVUI_DisplayInfo {
  MInt32 lLeft;
  MInt32 lTop;
  MInt32 lRight;
  MInt32 lBottom;
  MInt32 lZOrder;
  MInt32 lColorID;
  MInt32 lDisplayType;
} QVUI_DisplayInfo;

#endif
