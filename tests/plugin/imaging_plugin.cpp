// A plug-in for the codec factory's tests: two decoders of every image type (sub type 0xFFFF)
// for a raw test format ("QVRW", u16 width, u16 height, then 24-bit pixels blue first): the
// multi-format class, opened through its own slots, at priority 4, and a pickier class at
// priority 6 that takes only files whose width is even.
#include <stdlib.h>
#include <string.h>

#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolor.h"
#include "qvui/qvstream.h"

namespace {

// Registers two decoder classes that share all their code and differ only in the class id stored
// in each Raw. Create makes a zeroed Raw with its own slot table, one of the Init slots checks the
// header and records size and stream, and s_Dec then hands out rows from where the last call
// stopped. The size properties and s_Dec therefore need a successful Init first.
constexpr MDWord kPickyClass = 0x8100F100u;

// head must stay the first member, because the slots cast the MDecoder pointer straight to Raw.
struct Raw {
  MDecoder head;
  MDecoderVTable table;
  MDWord classId;
  MInt32 w, h, line;
  MStream s;
  MUInt32 initArg, fileType;
  MInt32 usedWithType;
};

MRESULT Open(Raw *r, MStream s) {
  MByte head[8];
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  if (MStreamRead(s, head, 8) != 8 || memcmp(head, "QVRW", 4) != 0) return 3;
  // Sizes are stored low byte first: 0x40, 0x01 means 320.
  r->w = head[4] | head[5] << 8;
  r->h = head[6] | head[7] << 8;
  if (r->w <= 0 || r->h <= 0) return 3;
  if (r->classId == kPickyClass && (r->w & 1)) return 3;
  r->s = s;
  return 0;
}
MRESULT s_Init(MDecoder *d, MStream s) {
  return Open(reinterpret_cast<Raw *>(d), s);
}
MRESULT s_InitWithType(MDecoder *d, MStream s, MUInt32 type) {
  Raw *r = reinterpret_cast<Raw *>(d);
  // Recorded before Open, so the mark stays set even if the file is refused.
  r->fileType = type;
  r->usedWithType = 1;
  return Open(r, s);
}
MRESULT s_InitWithName(MDecoder *d, MStream s, MVoid *, MUInt32 type) {
  return s_InitWithType(d, s, type);
}
MRESULT s_Destroy(MDecoder *d) {
  free(d);
  return 0;
}
MRESULT s_Type(MDecoder *d, MUInt32 *id) {
  *id = reinterpret_cast<Raw *>(d)->classId;
  return 0;
}
MRESULT s_Version(MDecoder *, MInt32 *, MInt32 *, MInt32 *, MChar *, MInt32) {
  return 0;
}
MRESULT s_Get(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  Raw *r = reinterpret_cast<Raw *>(d);
  MInt32 v[2] = {0, 0};
  switch (id) {
    case MCODEC_PROP_ORGANISATION:
      v[0] = 1;
      break;
    case MCODEC_PROP_SIZE:
    case MCODEC_PROP_OUTPUT_SIZE:
      v[0] = r->w;
      v[1] = r->h;
      if (size != 8) return 2;
      memcpy(buf, v, 8);
      return 0;
    case MCODEC_PROP_NATIVE_FORMAT:
      v[0] = QVOLDCOLOR_B8G8R8;
      break;
    case 0x7001:  // for the tests: the init argument and whether InitWithType opened it
      // An init argument of 5 on a decoder opened with a type reads back as 0x10005.
      v[0] = MInt32(r->initArg) + (r->usedWithType ? 0x10000 : 0);
      break;
    default:
      return 2;
  }
  if (size != 4) return 2;
  memcpy(buf, v, 4);
  return 0;
}
MRESULT s_Set(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  Raw *r = reinterpret_cast<Raw *>(d);
  // Only stores the argument: reading this property still gives 1, and the stored value comes back
  // through 0x7001.
  if (id == MCODEC_PROP_ORGANISATION && size == 4) {
    memcpy(&r->initArg, buf, 4);
    return 0;
  }
  return 2;
}
// lines holds the rows wanted on entry and the rows delivered on return. With h = 10 and 4 asked
// each time, the calls give 4, 4, 2 and then 0, still with success.
MRESULT s_Dec(MDecoder *d, MByte **planes, MInt32 *pitches, MInt32 *first, MInt32 *lines) {
  Raw *r = reinterpret_cast<Raw *>(d);
  if (first) *first = r->line;
  MInt32 n = 0;
  for (; n < *lines && r->line < r->h; ++n, ++r->line) {
    // File rows have no padding, so row 2 at width 5 starts at 8 + 2 * 5 * 3 = 38. Seeking for
    // each row makes the stream position between calls irrelevant.
    MStreamSeek(r->s, MSTREAM_SEEK_BEGIN, 8 + r->line * r->w * 3);
    if (MStreamRead(r->s, planes[0] + n * pitches[0], r->w * 3) != r->w * 3) return 0x1006;
  }
  *lines = n;
  return 0;
}

MRESULT Create(MHandle cm, MVoid **out, MDWord classId) {
  Raw *r = static_cast<Raw *>(calloc(1, sizeof(Raw)));
  if (r == nullptr) return 4;
  r->table = MDecoderVTable{s_Init, s_Destroy, s_Type,         s_Version,     s_Get,
                            s_Set,  s_Dec,     s_InitWithType, s_InitWithName};
  // The table lives inside the object, so vt stays valid exactly as long as the decoder does.
  r->head.vt = &r->table;
  r->head.hQvcm = cm;
  r->classId = classId;
  *out = r;
  return 0;
}
MRESULT CreateMulti(MHandle cm, MVoid **out) {
  return Create(cm, out, MCODEC_CLASS_MULTI_DECODER);
}
MRESULT CreatePicky(MHandle cm, MVoid **out) {
  return Create(cm, out, kPickyClass);
}

}  // namespace

extern "C" QV_API MRESULT OVN_RegisterComponents(MHandle hQvcm) {
  QVCM_RegisterEx(hQvcm, MCODEC_CLASS_MULTI_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_ANY, 4,
                  CreateMulti);
  return QVCM_RegisterEx(hQvcm, kPickyClass, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_ANY, 6,
                         CreatePicky);
}
