// The 40-byte info header and the little-endian readers of BMP data, shared by the BMP core, the
// PNG core (which describes its output with the header) and the imaging framework.
#include "codecs/common/bmp_info.h"

#include "codecs/common/codec_io.h"

// Turns little-endian bytes into integers and bitmap header fields, whatever the byte order of the
// host. The cursor readers load a value and move the caller's pointer past it, so a run of calls
// walks a record in file order; they need 2 or 4 readable bytes there. ReadBmpInfoHeader fetches
// 40 bytes and unpacks them that way. The stream readers fill their output only after a full read,
// so a caller must compare the returned count with the size it wanted.
MUInt16 GetWordEx(const MByte **cursor) {
  const MUInt16 v = QvLoadLE16(*cursor);
  *cursor += 2;
  return v;
}

MUInt32 GetDWordEx(const MByte **cursor) {
  const MUInt32 v = QvLoadLE32(*cursor);
  *cursor += 4;
  return v;
}

MInt32 ReadBmpInfoHeader(MStream stream, BmpInfoHeader *header) {
  MByte raw[40];
  const MInt32 got = MStreamRead(stream, raw, 40);
  // A short read leaves the header untouched, yet its bytes are consumed from the stream: with 12
  // bytes left the result is 12.
  if (got != 40) return got < 0 ? 0 : got;
  const MByte *p = raw;
  // The calls must keep the order of the stored fields, since each starts where the last one
  // stopped: 3 * 4 + 2 * 2 + 6 * 4 = 40 bytes.
  header->biSize = GetDWordEx(&p);
  header->biWidth = (MInt32)GetDWordEx(&p);
  header->biHeight = (MInt32)GetDWordEx(&p);
  header->biPlanes = GetWordEx(&p);
  header->biBitCount = GetWordEx(&p);
  header->biCompression = GetDWordEx(&p);
  header->biSizeImage = GetDWordEx(&p);
  header->biXPelsPerMeter = (MInt32)GetDWordEx(&p);
  header->biYPelsPerMeter = (MInt32)GetDWordEx(&p);
  header->biClrUsed = GetDWordEx(&p);
  header->biClrImportant = GetDWordEx(&p);
  return 40;
}

MInt32 ReadDWordFromBmpStream(MStream stream, MUInt32 *value) {
  MByte raw[4];
  const MInt32 got = MStreamRead(stream, raw, 4);
  if (got == 4) *value = QvLoadLE32(raw);
  return got < 0 ? 0 : got;
}

MInt32 ReadWordFromBmpStream(MStream stream, MUInt16 *value) {
  MByte raw[2];
  const MInt32 got = MStreamRead(stream, raw, 2);
  if (got == 2) *value = QvLoadLE16(raw);
  return got < 0 ? 0 : got;
}

static MUInt32 Swap32(MUInt32 v) {
  // 0x11223344 becomes 0x44332211.
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
static MUInt16 Swap16(MUInt16 v) {
  // The shift is done in int, so the cast must drop the upper bits: 0x1234 gives 0x123412, then
  // 0x3412.
  return (MUInt16)((v >> 8) | (v << 8));
}

void FlipBmpInfoHeader(const BmpInfoHeader *h, BmpInfoHeader *out) {
  out->biSize = Swap32(h->biSize);
  out->biWidth = (MInt32)Swap32((MUInt32)h->biWidth);
  out->biHeight = (MInt32)Swap32((MUInt32)h->biHeight);
  out->biPlanes = Swap16(h->biPlanes);
  out->biBitCount = Swap16(h->biBitCount);
  out->biCompression = Swap32(h->biCompression);
  out->biSizeImage = Swap32(h->biSizeImage);
  out->biXPelsPerMeter = (MInt32)Swap32((MUInt32)h->biXPelsPerMeter);
  out->biYPelsPerMeter = (MInt32)Swap32((MUInt32)h->biYPelsPerMeter);
  out->biClrUsed = Swap32(h->biClrUsed);
  out->biClrImportant = Swap32(h->biClrImportant);
}
