// The codec factory's creation of decoding handles: the decoder candidates of an image type from
// the component manager (registered classes and the plug-in registry), ordered by priority, each
// opened on the stream in turn until one accepts it; then the image's format, size and palette.
// Also the destruction every handle shares.
#include <cstring>
#include <utility>

#include "imaging/codec_internal.h"
#include "imaging/imgsniff.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"
#include "qvui/opk.h"

namespace {

// The palette buffer has this size whatever the image declares.
constexpr MInt32 kPaletteBytes = 256 * 4;

// A null list excludes nothing, whatever count comes with it.
bool Excluded(MUInt32 id, const MUInt32 *list, MInt32 count) {
  if (list == nullptr) return false;
  for (MInt32 i = 0; i < count; ++i)
    if (list[i] == id) return true;
  return false;
}

// A new decoding handle with its defaults and memory manager.
}  // namespace

// Builds an empty handle that MCodec_Destroy can take apart at any later stage: the memset leaves
// every pointer null until something is attached. If the memory manager cannot be made, the block
// is freed directly, because MCodec_Destroy works through that manager.
MRESULT MdNewCodec(MHandle hQvcm, MCodec **out) {
  const MMemContext ctx = MdCodecMemContext(hQvcm);
  MCodec *c = static_cast<MCodec *>(MMemAlloc(ctx, sizeof(MCodec)));
  if (c == nullptr) return MERR_NO_MEMORY;
  std::memset(static_cast<void *>(c), 0, sizeof(MCodec));
  c->hQvcm = hQvcm;
  c->transIndex = 255;
  c->transEnabled = 1;
  c->decoding = 1;
  c->yuvMatrix = QVCOLOR_MATRIX_YCBCR601;
  c->resize = 2;
  if (MMgrInit(ctx, &c->mgr) != MERR_NONE) {
    MMemFree(ctx, c);
    return MERR_NO_MEMORY;
  }
  if (MdGetGlobalWord(hQvcm, MCODEC_GLOBAL_IRAM) != 0) MMgrSetIramMgr(c->mgr);
  *out = c;
  return MERR_NONE;
}

namespace {

// The queries every creation ends with: native format, image size, palette.
MRESULT ReadImage(MCodec *c, bool passes) {
  MDecoder *d = c->comp;
  d->vt->GetTypeID(d, &c->classId);
  if (passes) {
    MInt32 v = 0;
    // Answering the query is what marks the handle as multi-pass; the value itself is not looked
    // at. A component that does not know the property leaves the flag at 0.
    if (MdCompGet(d, MCODEC_PROP_PASSES, &v, 4) == MERR_NONE) c->multiPass = 1;
    MdCompGet(d, MCODEC_PROP_TRANS_SWITCH, &c->transSwitch, 4);
  }
  MInt32 native = 0;
  MRESULT r = MdCompGet(d, MCODEC_PROP_NATIVE_FORMAT, &native, 4);
  if (r != MERR_NONE) return r;
  // The output format starts as the native one, until the caller sets another.
  c->nativeFormat = c->outFormat = MUInt32(native);
  MInt32 size[2] = {0, 0};
  r = MdCompGet(d, MCODEC_PROP_SIZE, size, 8);
  if (r != MERR_NONE) return r;
  c->width = size[0];
  c->height = size[1];
  MInt32 paletteSize = 0;
  // A palette is optional, so a refused or zero size is not an error.
  if (MdCompGet(d, MCODEC_PROP_PALETTE_SIZE, &paletteSize, 4) == MERR_NONE && paletteSize > 0) {
    c->palette = static_cast<MByte *>(MMgrAlloc(c->mgr, kPaletteBytes));
    if (c->palette == nullptr) return MERR_NO_MEMORY;
    // Entries beyond a short palette stay zero. The size is in bytes: 16 colours of 4 bytes fill
    // 64 of the 1024, and 300 colours would be cut to 256.
    std::memset(c->palette, 0, kPaletteBytes);
    // The buffer holds 256 entries: a header may declare more colours than that.
    MdCompGet(d, MCODEC_PROP_PALETTE, c->palette,
              paletteSize < kPaletteBytes ? paletteSize : kPaletteBytes);
  }
  return MERR_NONE;
}

}  // namespace

// Every output is optional; the text is written only when it has a positive length.
MRESULT MdComponentVersion(MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text,
                           MInt32 length) {
  if (major != nullptr) *major = 2;
  if (minor != nullptr) *minor = 0;
  if (build != nullptr) *build = 2;
  if (text != nullptr && length > 0) OPK_FormatVersionInfo(2, 0, 2, "01252007", text, length);
  return MERR_NONE;
}

// Returns 0 for a type without a decoder subtype, which both creation functions turn into
// MERR_UNSUPPORTED.
MUInt32 GetCodecSubType(MUInt32 fileType) {
  switch (fileType) {
    case MIMG_FILETYPE_BMP:
      return MCODEC_SUBTYPE_BMP;
    case MIMG_FILETYPE_JPEG:
      return MCODEC_SUBTYPE_JPEG;
    case MIMG_FILETYPE_GIF:
      return MCODEC_SUBTYPE_GIF;
    case MIMG_FILETYPE_PNG:
      return MCODEC_SUBTYPE_PNG;
    case MIMG_FILETYPE_WBMP:
      return MCODEC_SUBTYPE_WBMP;
    case MIMG_FILETYPE_SWF:
      return MCODEC_SUBTYPE_SWF;
    case MIMG_FILETYPE_SVG:
      return MCODEC_SUBTYPE_SVG;
    case MIMG_FILETYPE_TIFF:
      return MCODEC_SUBTYPE_TIFF;
    case MIMG_FILETYPE_ICO:
      return MCODEC_SUBTYPE_ICO;
    case MIMG_FILETYPE_MBITMAP:
      return MCODEC_SUBTYPE_MBITMAP;
    default:
      return 0;
  }
}

// Sorts by priority, ascending, over [first, last]; records equal to a pivot never move.
MVoid DoQuickSort(QVCMComponentInfo *rec, MInt32 first, MInt32 last) {
  // Each pass puts the pivot in its final place at i, recurses into the left part and loops on the
  // right. For priorities 5, 3, 9 the pivot 5 swaps with 3, giving 3, 5, 9 with i = 1; both
  // remaining parts then hold a single record.
  while (first < last) {
    const MUInt32 p = rec[first].dwPriority;
    MInt32 i = first, j = last;
    while (i < j) {
      while (j > i && rec[j].dwPriority >= p) --j;
      if (j == i) break;
      std::swap(rec[i], rec[j]);  // the pivot is at j now
      ++i;
      while (i < j && rec[i].dwPriority <= p) ++i;
      if (i == j) break;
      std::swap(rec[i], rec[j]);  // and back at i
    }
    DoQuickSort(rec, first, i - 1);
    first = i + 1;
  }
}

// Fills classIds with the matching classes, highest priority first. The top byte of key is the
// main type and its low 16 bits the subtype; with a zero subtype, components registered for any
// subtype still match.
MRESULT MdUtilsFindCodecComponents(MHandle hQvcm, MUInt32 key, MUInt32 *classIds, MInt32 capacity) {
  if (hQvcm == nullptr) return MERR_INVALID_PARAM;
  QVCMComponentInfo rec[MCODEC_MAX_CANDIDATES];
  std::memset(rec, 0, sizeof(rec));
  MHandle cursor = nullptr;
  MInt32 kept = 0;
  if (QVCM_EnumComponentStart(hQvcm, &cursor) == MERR_NONE) {
    // rec[kept] doubles as the scratch slot: a record that does not match is simply overwritten by
    // the next one. The search stops once the table is full.
    while (kept < MCODEC_MAX_CANDIDATES &&
           QVCM_EnumComponentNext(hQvcm, cursor, &rec[kept]) == MERR_NONE) {
      const QVCMComponentInfo &r = rec[kept];
      if (r.dwMainType == (key & 0xFF000000u) &&
          (r.dwSubType == MCODEC_SUBTYPE_ANY || r.dwSubType == (key & 0xFFFFu))) {
        ++kept;
      }
    }
    QVCM_EnumComponentEnd(hQvcm, cursor);
  }
  if (kept == 0) return MCODEC_ERR_NO_COMPONENT;
  DoQuickSort(rec, 0, kept - 1);
  MInt32 n = 0;
  // The sort is ascending, so reading from the end gives the highest priority first.
  for (MInt32 k = kept - 1; k >= 0 && n < capacity; --k) classIds[n++] = rec[k].dwClassID;
  // The terminating zero is written only if there is room. A full list has none, so callers must
  // bound their loops by the capacity as well.
  if (n < capacity && classIds != nullptr) classIds[n] = 0;
  return MERR_NONE;
}

// Creates one component and opens it on the stream. The caller gets either an open decoder or
// null; notCreated separates a class that could not be made from one that refused the stream,
// which lets the search go on to the next candidate.
MRESULT MdOpenComponent(MHandle hQvcm, MUInt32 classId, MStream stream, MUInt32 fileType,
                        MUInt32 initArg, MVoid *name, bool withName, bool *notCreated,
                        MDecoder **out) {
  *out = nullptr;
  *notCreated = false;
  MVoid *object = nullptr;
  MRESULT r = QVCM_CreateComponent(hQvcm, classId, &object);
  if (r != MERR_NONE) {
    *notCreated = true;
    return r;
  }
  // Success without an object does not set notCreated, so the search continues.
  if (object == nullptr) return MERR_INVALID_PARAM;
  MDecoder *d = static_cast<MDecoder *>(object);
  if (classId == MCODEC_CLASS_MULTI_DECODER) {
    MUInt32 arg = initArg;
    // The argument has to be set before the stream is opened. Without a name its result does not
    // matter, since the init call below overwrites r.
    r = MdCompSet(d, MCODEC_PROP_ORGANISATION, &arg, 4);
    // With a name (the viewport decoder) a refused init argument ends the creation.
    if (withName && r != MERR_NONE) *notCreated = true;
    if (!withName || r == MERR_NONE) {
      if (withName) {
        r = d->vt->InitWithName != nullptr ? d->vt->InitWithName(d, stream, name, fileType)
                                           : MERR_UNSUPPORTED;
      } else {
        r = d->vt->InitWithType != nullptr ? d->vt->InitWithType(d, stream, fileType)
                                           : MERR_UNSUPPORTED;
      }
    }
  } else {
    // Other classes take the stream alone; fileType, initArg and name are not passed to them.
    r = d->vt->Init(d, stream);
  }
  if (r != MERR_NONE) {
    // The component is destroyed here after a failed init, so the caller has nothing to release.
    d->vt->Destroy(d);
    return r;
  }
  *out = d;
  return MERR_NONE;
}

// Creates the handle, settles the image type, collects candidates and keeps the first one that
// opens. Each failure after the handle exists destroys it, and *codec is written only on success.
MRESULT MCodec_CreateDecoderEx(MHandle hQvcm, MStream stream, MUInt32 fileType, MUInt32 initArg,
                               const MUInt32 *excluded, MInt32 excludedCount, MCodec **codec) {
  if (hQvcm == nullptr || stream == nullptr || codec == nullptr) return MERR_INVALID_PARAM;
  MCodec *c = nullptr;
  MRESULT r = MdNewCodec(hQvcm, &c);
  if (r != MERR_NONE) return r;
  MUInt32 type = fileType;
  // The sniffer's result is not checked: an unrecognised stream leaves type at 0, and the search
  // then runs without a subtype.
  if (type == 0) MdUtilsGetImgInfo(stream, &type, nullptr, nullptr);
  c->fileType = type;
  MUInt32 key = MCODEC_MAINTYPE_DECODER;
  // MIMG_FILETYPE_BY_DECODER likewise leaves the subtype out, so the components for any subtype
  // decide by trying the stream.
  if (type != 0 && type != MIMG_FILETYPE_BY_DECODER) {
    const MUInt32 sub = GetCodecSubType(type);
    if (sub == 0) {
      MCodec_Destroy(c);
      return MERR_UNSUPPORTED;
    }
    key |= sub;
  }
  MUInt32 ids[MCODEC_MAX_CANDIDATES] = {};
  r = MdUtilsFindCodecComponents(hQvcm, key, ids, MCODEC_MAX_CANDIDATES);
  if (r == MERR_NONE && ids[0] == 0) r = MERR_UNSUPPORTED;
  if (r != MERR_NONE) {
    MCodec_Destroy(c);
    return r;
  }
  MRESULT last = MERR_INVALID_PARAM;  // every candidate excluded
  // Ends at the first open component, at the zero terminator or at the table's end. If nothing
  // opened, last holds the result of the final attempt.
  for (MInt32 k = 0; k < MCODEC_MAX_CANDIDATES && ids[k] != 0 && c->comp == nullptr; ++k) {
    if (excludedCount > 0 && Excluded(ids[k], excluded, excludedCount)) continue;
    bool notCreated = false;
    last = MdOpenComponent(hQvcm, ids[k], stream, fileType, initArg, nullptr, false, &notCreated,
                           &c->comp);
    if (notCreated) break;  // a class that cannot be created ends the search
  }
  if (c->comp == nullptr) {
    MCodec_Destroy(c);
    return last;
  }
  // A sniffed PNG may be interlaced just as a named one.
  r = ReadImage(c, type == MIMG_FILETYPE_PNG);
  if (r != MERR_NONE) {
    MCodec_Destroy(c);
    return r;
  }
  *codec = c;
  return MERR_NONE;
}

// Unlike MCodec_CreateDecoderEx, this takes the type only from the stream and refuses one it
// cannot recognise, even when the caller names a class.
MRESULT MCodec_DecodeCreate(MHandle hQvcm, MStream stream, MUInt32 classId, MCodec **codec) {
  if (hQvcm == nullptr || stream == nullptr || codec == nullptr) return MERR_INVALID_PARAM;
  MCodec *c = nullptr;
  MRESULT r = MdNewCodec(hQvcm, &c);
  if (r != MERR_NONE) return r;
  MUInt32 type = 0;
  MdUtilsGetImgInfo(stream, &type, nullptr, nullptr);
  c->fileType = type;
  const MUInt32 sub = type == 0 ? 0 : GetCodecSubType(type);
  if (sub == 0) {
    MCodec_Destroy(c);
    return MERR_UNSUPPORTED;
  }
  MUInt32 ids[MCODEC_MAX_CANDIDATES] = {};
  if (classId != 0) {
    // A given class is the sole candidate: the rest of ids is zero, so the loop ends after it.
    ids[0] = classId;
  } else {
    r = MdUtilsFindCodecComponents(hQvcm, MCODEC_MAINTYPE_DECODER | sub, ids,
                                   MCODEC_MAX_CANDIDATES);
    if (r == MERR_NONE && ids[0] == 0) r = MERR_UNSUPPORTED;
    if (r != MERR_NONE) {
      MCodec_Destroy(c);
      return r;
    }
  }
  MRESULT last = MERR_INVALID_PARAM;
  for (MInt32 k = 0; k < MCODEC_MAX_CANDIDATES && ids[k] != 0 && c->comp == nullptr; ++k) {
    MVoid *probe = nullptr;
    last = QVCM_CreateComponent(hQvcm, ids[k], &probe);
    if (last != MERR_NONE) break;  // a class that cannot be created ends the search
    MDecoder *d = static_cast<MDecoder *>(probe);
    if (d == nullptr) {
      last = MERR_INVALID_PARAM;
      continue;
    }
    // Every class is opened with the plain Init here, with no type or init argument passed along.
    last = d->vt->Init(d, stream);
    if (last == MERR_NONE) {
      c->comp = d;
    } else {
      d->vt->Destroy(d);
    }
  }
  if (c->comp == nullptr) {
    MCodec_Destroy(c);
    return last;
  }
  // The pass queries are made for every image type; a component that refuses them leaves the
  // handle single-pass.
  r = ReadImage(c, true);
  if (r != MERR_NONE) {
    MCodec_Destroy(c);
    return r;
  }
  *codec = c;
  return MERR_NONE;
}

// Also used on half-built handles: whatever was not attached is still null from MdNewCodec.
MRESULT MCodec_Destroy(MCodec *c) {
  if (c == nullptr) return MERR_INVALID_PARAM;
  MMemContext ctx = nullptr;
  // The context is fetched first because the handle itself is freed from it at the very end, after
  // the manager that knows it is gone.
  MMgrGetMemContext(c->mgr, &ctx);
  if (c->comp != nullptr) c->comp->vt->Destroy(c->comp);
  if (c->enc != nullptr) c->enc->vt->Destroy(c->enc);
  MCC_Release(c->cc);
  MdFreeWorkBuffer(c);
  MMgrFree(c->mgr, c->palette);
  MMgrFree(c->mgr, c->framePalette);
  // The chroma tables are freed against the null context, not through the handle's manager or ctx
  // as the palettes and the handle are.
  MMemFree(nullptr, c->chromaTable[0]);
  MMemFree(nullptr, c->chromaTable[1]);
  MdFreeLineCache(&c->cache);
  // Comes after the palettes, which are returned to this manager, and before the handle that
  // points to it.
  MMgrUninit(c->mgr);
  MMemFree(ctx, c);
  return MERR_NONE;
}
