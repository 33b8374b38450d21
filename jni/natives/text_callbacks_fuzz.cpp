// The text callbacks on arbitrary text, fonts, areas and target bitmaps: the bitmap is exactly as
// large as its record says, so any write outside it is caught.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "jni/natives/textcallbacks.h"
#include "qvui/qvcolor.h"

// The first 12 bytes choose the font, area and bitmap, and the rest is the text; shorter inputs
// are skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 12) return 0;
  QVUI_FontInfo font{};
  font.lSize = data[0] % 160;
  const MInt32 weights[] = {1, 400, 700, 0};
  font.lWeight = weights[data[1] & 3];
  font.dwAlignment = data[2];
  font.lUnderline = data[3] & 1;
  // Twelve bits less 16 give -16 to 4079, so empty and negative widths occur as well.
  const MInt32 areaW = static_cast<MInt32>(data[4] | (data[5] & 0x0F) << 8) - 16;
  const MInt32 areaH = static_cast<MInt32>(data[6]) - 8;
  const MInt32 bmpW = data[7] % 200;
  const MInt32 bmpH = data[8] % 100;
  // The pitch differs from the width by -7 to 7 and can be negative: width 3 and -5 give -2, and
  // then no pixels are allocated and the plane is null.
  const MInt32 pitch = bmpW + (static_cast<int8_t>(data[9]) % 8);
  const MUInt32 colors[] = {QVCOLOR_GRAY8, QVCOLOR_RGB888, QVCOLOR_ARGB8888, 0};
  const MUInt32 colorId = colors[data[10] & 3];
  const MRECT rect{static_cast<int8_t>(data[11]), 0, static_cast<int8_t>(data[11]) + areaW, areaH};

  // The added 0 terminates the text; an earlier 0 in the input simply ends it sooner.
  std::vector<char> text(data + 12, data + size);
  text.push_back(0);
  std::vector<MByte> pixels(pitch > 0 ? static_cast<size_t>(pitch) * bmpH : 0);
  MBITMAP bmp{};
  bmp.colorId = colorId;
  bmp.width = bmpW;
  bmp.height = bmpH;
  bmp.pitch[0] = pitch;
  bmp.plane[0] = pixels.empty() ? nullptr : pixels.data();

  MInt32 w = 0, h = 0;
  s_GetTextPixelSize(nullptr, text.data(), &font, &w, &h);
  s_DrawTextToBuf_SingleLine(nullptr, text.data(), &font, const_cast<MRECT *>(&rect), &bmp);
  return 0;
}
