// The sniffer behind the image information functions, for the loaders and the codec factory.
#ifndef QVUI_IMAGING_IMGSNIFF_H
#define QVUI_IMAGING_IMGSNIFF_H

#include "qvui/qvstream.h"
#include "qvui/qvtypes.h"

// The format from the first bytes, then the header's size, kind and depth (of the Exif JPEG
// thumbnail in thumbnail mode). The stream position is restored.
MRESULT s_UtilsGetImgInfo(MStream stream, MBool thumbnail, MUInt32 *fileType, MSIZE *size,
                          MInt32 *kind, MInt32 *bitsPerPixel);

#endif
