// Fuzzes the image generators with caller geometry: output and picture sizes, pitches, masks,
// positions, rectangles, corners, faces, modes, keys and frames, drawn into heap blocks of
// exactly the size each bitmap claims, so that any access outside a bitmap is reported.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "qvui/qvanimgen.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"

namespace {

// Plays one fuzzer input as a whole generator session: create, Init, output and rectangles,
// images, keys, up to three frames, Destroy. Reader hands out the input bytes in order, so the
// same input repeats the same calls. Bitmap pairs a descriptor with its heap block, and the
// generator keeps pointers to those descriptors, so they must live until Destroy has run. Setter
// results are not looked at: a refused value just leaves the session to go on without it.
class Reader {
 public:
  Reader(const uint8_t *p, size_t n) : p_(p), n_(n) {}
  // Past the end this gives 0, so a short input still runs to the end: Small then returns lo and
  // Value returns 0.
  uint8_t Byte() { return i_ < n_ ? p_[i_++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(Byte()) << (8 * k);
    return v;
  }
  // Both ends are included: Small(-8, 72) has 81 values, so byte 80 gives 72 and byte 81 wraps to
  // -8.
  int32_t Small(int lo, int hi) { return lo + int32_t(Byte() % uint32_t(hi - lo + 1)); }
  // Mostly small numbers near the interesting range, sometimes any 32-bit value.
  int32_t Coord() {
    const uint8_t kind = Byte();
    if (kind < 200) return Small(-8, 72);
    return int32_t(Word());
  }
  float Value() {
    const uint8_t kind = Byte();
    // Gives -4 to 3.96875 in steps of 1/32; byte 48 is 1.5.
    if (kind < 220) return float(int8_t(Byte())) / 32.0f;
    uint32_t bits = Word();
    float f;
    // Copying the bits lets NaN, infinities and denormals through, which a numeric conversion
    // could not produce.
    memcpy(&f, &bits, 4);
    return f;
  }

 private:
  const uint8_t *p_;
  size_t n_, i_ = 0;
};

struct Bitmap {
  MBITMAP bm;
  uint8_t *data = nullptr;
  Bitmap(MUInt32 colorId, int bpp, Reader &in) {
    memset(&bm, 0, sizeof(bm));
    bm.colorId = colorId;
    bm.width = in.Small(1, 64);
    bm.height = in.Small(1, 48);
    const uint8_t pad = in.Byte();
    const int32_t row = bm.width * bpp;
    // Now and then a pitch too short for a row, or negative: the generators must refuse it.
    bm.pitch[0] = pad < 240 ? row + pad % 8 : (pad & 1 ? row - 1 : -row);
    // The larger of pitch and row keeps the size positive and the block able to hold all rows.
    // Width 10 at 3 bytes has row 30: pad 5 gives pitch 35, pad 241 gives 29 and pad 240 gives
    // -30, the last two with 30 bytes per row.
    const size_t size = size_t(bm.pitch[0] > row ? bm.pitch[0] : row) * size_t(bm.height);
    data = static_cast<uint8_t *>(malloc(size));
    memset(data, pad, size);
    bm.plane[0] = data;
  }
  ~Bitmap() { free(data); }
};

// AnimGenOutputBpp knows no grey format and a source must be 24-bit, so the last entry here and in
// kSources leads to a refusal.
const MUInt32 kOutputs[] = {QVCOLOR_ARGB8888, QVCOLOR_ABGR8888, QVCOLOR_RGB888, QVCOLOR_BGR888,
                            QVCOLOR_GRAY8};
const MUInt32 kSources[] = {QVCOLOR_RGB888, QVCOLOR_BGR888, QVCOLOR_ARGB8888};
const MDWord kClasses[] = {ANIMGEN_CLASS_IMAGE_TENSILE, ANIMGEN_CLASS_IMAGE_TURNPAGE,
                           ANIMGEN_CLASS_IMAGE_CUBE, ANIMGEN_CLASS_IMAGE_MOVE};

int BytesPerPixel(MUInt32 id) {
  return id == QVCOLOR_GRAY8 ? 1 : (id == QVCOLOR_RGB888 || id == QVCOLOR_BGR888) ? 3 : 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in(data, size);
  MHandle cm = nullptr;
  if (QVCM_Create(nullptr, &cm) != 0) return 0;
  const MDWord cls = kClasses[in.Byte() % 4];
  MVoid *gen = nullptr;
  ANIMGEN_CreateComponent(cm, cls, &gen);
  if (!gen) {
    QVCM_Destroy(cm);
    return 0;
  }
  const AnimGenerator *t = *static_cast<AnimGenerator *const *>(gen);
  t->Init(gen, nullptr);

  const MUInt32 outFormat = kOutputs[in.Byte() % 5];
  Bitmap out(outFormat, BytesPerPixel(outFormat), in);
  t->SetProp(gen, ANIMGEN_IMGPROP_OUTPUT, &out.bm, sizeof(MBITMAP));
  MInt32 v = in.Byte() & 1;
  t->SetProp(gen, ANIMGEN_IMGPROP_CLASS_SETTING, &v, 4);
  v = in.Small(-1, 4);
  t->SetProp(gen, ANIMGEN_IMGPROP_CORNER, &v, 4);
  for (MDWord prop : {ANIMGEN_IMGPROP_TARGET, ANIMGEN_IMGPROP_CLIP}) {
    if (in.Byte() < 128) continue;  // keep the default
    MInt32 rc[4];
    for (MInt32 &c : rc) c = in.Coord();
    t->SetProp(gen, prop, rc, sizeof(rc));
  }

  std::vector<Bitmap *> bitmaps;
  const int images = in.Small(1, 3);
  for (int i = 0; i < images; ++i) {
    const MUInt32 srcFormat = kSources[in.Byte() % 3];
    Bitmap *src = new Bitmap(srcFormat, BytesPerPixel(srcFormat), in);
    bitmaps.push_back(src);
    Bitmap *mask = nullptr;
    if (in.Byte() & 1) {
      mask = new Bitmap(QVCOLOR_GRAY8, 1, in);
      bitmaps.push_back(mask);
    }
    MHandle h = reinterpret_cast<MHandle>(uintptr_t(0x100 + i));
    t->AddImage(gen, h, &src->bm, mask ? &mask->bm : nullptr);
    // A braced list is evaluated left to right, so x takes its bytes before y.
    MInt32 xy[2] = {in.Coord(), in.Coord()};
    t->SetPropEx(gen, h, ANIMGEN_IMGPROP_POSITION, xy, 8);
    v = in.Small(-1, 5);
    t->SetPropEx(gen, h, ANIMGEN_IMGPROP_IMAGE_VALUE, &v, 4);
  }

  const int keys = in.Small(1, 4);
  for (int k = 0; k < keys; ++k) {
    // The frame comes first, then the class's values. One byte of frame makes repeated frames
    // likely enough to reach the overwrite as well as the insert.
    uint8_t key[16];
    const MDWord frame = in.Byte();
    memcpy(key, &frame, 4);
    switch (cls) {
      case ANIMGEN_CLASS_IMAGE_TENSILE:
        for (int j = 0; j < 3; ++j) {
          const float f = in.Value();
          memcpy(key + 4 + 4 * j, &f, 4);
        }
        t->SetProp(gen, ANIMGEN_IMGPROP_TENSILE_KEY, key, 16);
        break;
      case ANIMGEN_CLASS_IMAGE_TURNPAGE: {
        const MInt32 angle = in.Byte() < 200 ? in.Small(-10, 100) : MInt32(in.Word());
        const float position = in.Value();
        memcpy(key + 4, &angle, 4);
        memcpy(key + 8, &position, 4);
        t->SetProp(gen, ANIMGEN_IMGPROP_TURNPAGE_KEY, key, 12);
        break;
      }
      case ANIMGEN_CLASS_IMAGE_CUBE: {
        const MInt32 angle = in.Byte() < 200 ? in.Small(-400, 400) : MInt32(in.Word());
        memcpy(key + 4, &angle, 4);
        t->SetProp(gen, ANIMGEN_IMGPROP_CUBE_KEY, key, 8);
        break;
      }
      default: {
        const float g = in.Value();
        memcpy(key + 4, &g, 4);
        t->SetProp(gen, ANIMGEN_IMGPROP_MOVE_KEY, key, 8);
        break;
      }
    }
  }

  const int frames = in.Small(1, 3);
  for (int f = 0; f < frames; ++f) {
    MBITMAP *result = nullptr;
    // The usual values become frames from -32 to 31.75, before, between and past the keys.
    t->GetNewImage(gen, in.Value() * 8.0f, &result);
  }
  // The generator goes first because it still holds pointers into the bitmaps.
  t->Destroy(gen);
  for (Bitmap *b : bitmaps) delete b;
  QVCM_Destroy(cm);
  return 0;
}
