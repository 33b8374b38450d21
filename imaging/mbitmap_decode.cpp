// The in-memory bitmap decoder component: serves an existing bitmap (or a bitmap split into
// bands of equal height) as if it were a decoded image, a region at a time, so that the
// viewport decoder treats bitmaps like images it decodes.
#include <cstring>

#include "imaging/codec_internal.h"
#include "imaging/mdutils_internal.h"
#include "qvui/qverror.h"

namespace {

// Presents a caller's bitmap through the decoder function table, copying pixels where a real
// decoder would decompress. Init takes the bitmap record and derives the format layout; the
// property setter may then narrow the region or replace the single source with bands, and both
// depend on the size and format Init stored. The region is the shared state between the setter and
// the scanline copy, which asks LineSource for the record behind each line. Only records are
// copied, so the pixel memory stays with the caller and has to outlive the copying.
struct MBitmapComponent {
  // Has to stay the first member: Self casts an MDecoder pointer straight to the component, which
  // works only while both share one address.
  MDecoder head;
  MDecoderVTable table;
  MMemContext ctx;
  MBITMAP image;   // the record given to Init
  MBITMAP *bands;  // band mode: owned copies of the band records
  MInt32 bandCount;
  // Lines each band contributes, the image height divided by the band count; used only while bands
  // is set.
  MInt32 bandLines;
  MInt32 width, height, bpp;
  MUInt32 hSub, vSub, planes, interleave;
  MMgr *mgr;
  // In image coordinates, with right and bottom exclusive.
  MRECT region;
};

MBitmapComponent *Self(MDecoder *d) {
  return reinterpret_cast<MBitmapComponent *>(d);
}

// The stream argument is not read as a stream here: it is the address of an MBITMAP, copied as raw
// bytes.
MRESULT s_MB_Init(MDecoder *d, MStream stream) {
  if (d == nullptr || stream == nullptr) return MERR_INVALID_PARAM;
  MBitmapComponent *m = Self(d);
  std::memcpy(&m->image, stream, sizeof(MBITMAP));
  m->width = m->image.width;
  m->height = m->image.height;
  if (m->width <= 0 || m->height <= 0) return MERR_INVALID_PARAM;
  MUInt32 bpp = 0;
  const MRESULT r = MdUtilsFormatColorIDEx(m->image.colorId, &m->hSub, &m->vSub, &bpp, &m->planes,
                                           &m->interleave);
  if (r != MERR_NONE) return r;
  if (MdCheckBitmapPlanes(&m->image) != MERR_NONE) return MERR_INVALID_PARAM;
  m->bpp = MInt32(bpp);
  // Until a region is set, the whole image is served.
  m->region = MRECT{0, 0, m->width, m->height};
  return MERR_NONE;
}

// The bands came from the manager and the manager pointer lives in the component, so they are
// released in that order.
MRESULT s_MB_Destroy(MDecoder *d) {
  if (d == nullptr) return MERR_INVALID_PARAM;
  MBitmapComponent *m = Self(d);
  MMgrFree(m->mgr, m->bands);
  MMgrUninit(m->mgr);
  MdFreeComponent(m);
  return MERR_NONE;
}

MRESULT s_MB_GetTypeID(MDecoder *, MUInt32 *id) {
  if (id == nullptr) return MERR_INVALID_PARAM;
  *id = MCODEC_CLASS_MBITMAP_DECODER;
  return MERR_NONE;
}

MRESULT s_MB_GetVersionInfo(MDecoder *, MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text,
                            MInt32 length) {
  return MdComponentVersion(major, minor, build, text, length);
}

// Lines the records cover: all of them without bands, count x lines per band with them.
MInt32 CoveredLines(const MBitmapComponent *m) {
  return m->bands != nullptr ? m->bandCount * m->bandLines : m->height;
}

// A refused value leaves the stored region and bands as they were.
MRESULT s_MB_SetProp(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  if (d == nullptr || buf == nullptr || size <= 3) return MERR_INVALID_PARAM;
  MBitmapComponent *m = Self(d);
  switch (id) {
    case MCODEC_PROP_REGION: {
      if (size != sizeof(MRECT)) return MERR_INVALID_PARAM;
      MRECT r;
      std::memcpy(&r, buf, sizeof(r));
      // Empty rectangles are refused. The bottom is held to the covered lines, not the height: 10
      // lines in 3 bands cover 9, so a bottom of 10 fails, and LineSource cannot index past the
      // last band.
      if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > m->width ||
          r.bottom > CoveredLines(m)) {
        return MERR_INVALID_PARAM;
      }
      m->region = r;
      return MERR_NONE;
    }
    case MCODEC_PROP_OUTPUT_SIZE: {
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 wh[2];
      std::memcpy(wh, buf, 8);
      // There is no scaling, so the one output size accepted is the image's own.
      return wh[0] == m->width && wh[1] == m->height ? MERR_NONE : MERR_UNSUPPORTED;
    }
    case MCODEC_PROP_BANDS: {
      if (size % MInt32(sizeof(MBITMAP)) != 0) return MERR_INVALID_PARAM;
      const MInt32 count = size / MInt32(sizeof(MBITMAP));
      // More bands than lines would make bandLines 0, and LineSource divides by it.
      if (count <= 0 || count > m->height) return MERR_INVALID_PARAM;
      // Rounds down: height 10 with 3 bands gives 3 lines each, and the tenth line is no longer
      // served.
      const MInt32 bandLines = m->height / count;
      const MBITMAP *in = static_cast<const MBITMAP *>(buf);
      for (MInt32 k = 0; k < count; ++k) {
        MBITMAP b = in[k];
        // One set of format values serves all bands, so their color must match the image. Bands
        // may be wider or taller than needed; the excess is not read.
        if (b.colorId != m->image.colorId || b.width < m->width || b.height < bandLines ||
            MdCheckBitmapPlanes(&b) != MERR_NONE) {
          return MERR_INVALID_PARAM;
        }
      }
      if (m->mgr == nullptr && MMgrInit(m->ctx, &m->mgr) != MERR_NONE) return MERR_NO_MEMORY;
      // The new copy is complete before the old one is freed, so a failed allocation keeps the
      // earlier bands in use.
      MBITMAP *copy = static_cast<MBITMAP *>(MMgrAlloc(m->mgr, size));
      if (copy == nullptr) return MERR_NO_MEMORY;
      std::memcpy(copy, buf, size_t(size));
      MMgrFree(m->mgr, m->bands);
      m->bands = copy;
      m->bandCount = count;
      m->bandLines = bandLines;
      // A region reaching below the bands is replaced by the full covered area, not clipped.
      if (m->region.bottom > CoveredLines(m)) m->region = MRECT{0, 0, m->width, CoveredLines(m)};
      return MERR_NONE;
    }
    // Readable properties that cannot be set, told apart from unknown ids by their code.
    case MCODEC_PROP_ORGANISATION:
    case MCODEC_PROP_SIZE:
    case MCODEC_PROP_BPP:
      return MERR_UNSUPPORTED;
    default:
      return MERR_INVALID_PARAM;
  }
}

MRESULT s_MB_GetProp(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  if (d == nullptr || buf == nullptr) return MERR_INVALID_PARAM;
  MBitmapComponent *m = Self(d);
  switch (id) {
    case MCODEC_PROP_ORGANISATION:
      return MdPropPut32(buf, size, 4);
    case MCODEC_PROP_SIZE:
    case MCODEC_PROP_OUTPUT_SIZE:
      return MdPropPutPair(buf, size, m->width, m->height);
    case MCODEC_PROP_BPP:
      return MdPropPut32(buf, size, m->bpp);
    case MCODEC_PROP_REGION:
      if (size != sizeof(MRECT)) return MERR_INVALID_PARAM;
      std::memcpy(buf, &m->region, sizeof(MRECT));
      return MERR_NONE;
    case MCODEC_PROP_NATIVE_FORMAT:
      return MdPropPut32(buf, size, MInt32(MdUtilsNewColorID2Old(m->image.colorId)));
    default:
      return MERR_INVALID_PARAM;
  }
}

// The record and line inside it of image line y (band mode: the band holding it).
const MBITMAP *LineSource(const MBitmapComponent *m, MInt32 y, MInt32 *line) {
  if (m->bands == nullptr) {
    *line = y;
    return &m->image;
  }
  *line = y % m->bandLines;
  return &m->bands[y / m->bandLines];
}

// Copies the region; each line holds exactly the region's bytes (no read past a line's end).
MRESULT s_MB_DecScanlines(MDecoder *d, MByte **planes, MInt32 *pitches, MInt32 *, MInt32 *) {
  if (d == nullptr || planes == nullptr || pitches == nullptr || planes[0] == nullptr) {
    return MERR_INVALID_PARAM;
  }
  MBitmapComponent *m = Self(d);
  const MRECT &r = m->region;
  const intptr_t bytes = m->bpp / 8;
  const size_t lineBytes = size_t(r.right - r.left) * size_t(bytes);
  for (MInt32 y = r.top; y < r.bottom; ++y) {
    MInt32 line = 0;
    const MBITMAP *src = LineSource(m, y, &line);
    // Output rows count from the region's top. At 24 bits per pixel, a region from column 10 to 30
    // copies 60 bytes starting at byte 30.
    std::memcpy(planes[0] + intptr_t(y - r.top) * pitches[0],
                src->plane[0] + intptr_t(line) * src->pitch[0] + r.left * bytes, lineBytes);
  }
  if (m->planes != 3) return MERR_NONE;
  const MInt32 h = MInt32(m->hSub), v = MInt32(m->vSub), il = MInt32(m->interleave);
  // Chroma bounds round outwards so that partly covered samples are included: columns 3 to 8 with
  // hSub 2 take samples 1 to 3.
  const MInt32 c0 = r.left / h, c1 = (r.right + h - 1) / h;
  const MInt32 rows0 = r.top / v, rows1 = (r.bottom + v - 1) / v;
  // Two-plane layouts share one chroma plane: plane 2 addresses its first byte.
  const int count = il == 2 ? 1 : 2;
  for (int k = 0; k < count; ++k) {
    const int p = il == 2 ? 2 : k + 1;
    // By this point the first plane has already been written.
    if (planes[p] == nullptr) return MERR_INVALID_PARAM;
    for (MInt32 cy = rows0; cy < rows1; ++cy) {
      MInt32 line = 0;
      const MBITMAP *src = LineSource(m, cy * v, &line);
      const MInt32 srcRow = line / v;
      // With interleave 2, each sample is a byte pair, so one copy carries both chroma components.
      std::memcpy(planes[p] + intptr_t(cy - rows0) * pitches[p],
                  src->plane[p] + intptr_t(srcRow) * src->pitch[p] + intptr_t(c0) * il,
                  size_t(c1 - c0) * size_t(il));
    }
  }
  return MERR_NONE;
}

const MDecoderVTable kMBitmapTable = {s_MB_Init,           s_MB_Destroy, s_MB_GetTypeID,
                                      s_MB_GetVersionInfo, s_MB_GetProp, s_MB_SetProp,
                                      s_MB_DecScanlines,   nullptr,      nullptr};

}  // namespace

MRESULT MDecoder_MBitmapCreate(MHandle hQvcm, MVoid **object) {
  MRESULT r = MdNewComponent<MBitmapComponent>(hQvcm, object, kMBitmapTable);
  if (r != MERR_NONE) return r;
  MBitmapComponent *m = static_cast<MBitmapComponent *>(*object);
  r = MMgrInit(m->ctx, &m->mgr);
  if (r != MERR_NONE) {
    // The component is freed and the caller's pointer cleared, so no dangling object is handed
    // back.
    MdFreeComponent(m);
    *object = nullptr;
    return r;
  }
  return MERR_NONE;
}
