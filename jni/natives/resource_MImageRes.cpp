// The natives of MImageRes: images of a UI library copied into bitmap records that Java holds by
// handle until it unloads them.
#include <string.h>

#include "jni/natives/MContext.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/surfacewindow.h"
#include "jni/qvjni_handle.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"
#include "qvui/qvui.h"

namespace {

// The colour of a loaded bitmap by the type argument; any other type is 16-bit 5-6-5.
struct TypeColor {
  jint type;
  MDWord colorId;
};
constexpr TypeColor kTypes[] = {
    {2, QVCOLOR_GRAY8},
    {3, QVCOLOR_RGB888},
    {4, QVCOLOR_ARGB8888},
};
constexpr MDWord kDefaultColor = QVCOLOR_RGB565;

// Marks the handles of the records this class made, so that unloading frees only those.
const MByte kOwnRecord = 0;
MVoid *OwnTag() {
  return const_cast<MByte *>(&kOwnRecord);
}

MDWord ColorOfType(jint type) {
  for (const TypeColor &t : kTypes)
    if (t.type == type) return t.colorId;
  return kDefaultColor;
}

jint JNICALL s_LoadBitmapResource(JNIEnv *env, jclass, jint context, jobject guid, jint id,
                                  jint type) {
  MHandle app = QVJNI_HandleObject<MVoid>(context, kQvjniKindInstance);
  if (app == nullptr) return 0;
  QVUI_UID uid;
  const bool hasUid = QVJNI_ReadUid(env, guid, &uid);
  MBITMAP *record = static_cast<MBITMAP *>(MMemAlloc(nullptr, sizeof(MBITMAP)));
  if (record == nullptr) return 0;
  memset(record, 0, sizeof(*record));
  record->colorId = ColorOfType(type);
  if (QVJNI_Core()->CreateBitmap(app, hasUid ? &uid : nullptr, static_cast<MDWord>(id), record) !=
      MERR_NONE) {
    MMemFree(nullptr, record);
    return 0;
  }
  const MInt32 handle = QVJNI_HandleIntern(record, kQvjniKindBitmap);
  if (handle == 0 || QVJNI_HandleSetAux(handle, OwnTag()) != MERR_NONE) {
    if (handle != 0) QVJNI_HandleRelease(record);
    QVJNI_Core()->DestroyBitmap(app, record);
    MMemFree(nullptr, record);
    return 0;
  }
  return handle;
}

jint JNICALL s_UnloadBitmapResource(JNIEnv *env, jclass, jint context, jobject bitmap) {
  MHandle app = QVJNI_HandleObject<MVoid>(context, kQvjniKindInstance);
  if (app == nullptr || bitmap == nullptr) return MERR_INVALID_PARAM;
  const MInt32 handle = GetObjectMemberValueInt(env, bitmap, "mNativeBitmap");
  MBITMAP *record = QVJNI_HandleObject<MBITMAP>(handle, kQvjniKindBitmap);
  MVoid *tag = nullptr;
  // Only a record that a load made is freed here; any other handle is refused.
  if (record == nullptr || QVJNI_HandleGetAux(handle, &tag) != MERR_NONE || tag != OwnTag())
    return MERR_INVALID_PARAM;
  // The screen may be read back into these pixels: that stops before they go.
  QVJNI_BitmapGoing(record);
  const MRESULT res = QVJNI_Core()->DestroyBitmap(app, record);
  QVJNI_HandleRelease(record);
  MMemFree(nullptr, record);
  SetObjectMemberValueInt(env, bitmap, "mNativeBitmap", 0);
  return static_cast<jint>(res);
}

const QVJNI_Native kNatives[] = {
    {"_loadBitmapResource", "(ILtarnwick/glintkit/MComDef$GUID;II)I",
     reinterpret_cast<MVoid *>(s_LoadBitmapResource)},
    {"_unloadBitmapResource", "(ILtarnwick/utils/MBitmap;)I",
     reinterpret_cast<MVoid *>(s_UnloadBitmapResource)},
};

}  // namespace

jint register_tarnwick_MImageRes(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/resource/MImageRes", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MImageRes(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
