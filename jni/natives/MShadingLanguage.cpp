// The natives of MShadingLanguage: GLSL programs built from two shader files, attached to an
// element, and the values of their variables.
//
// The engine keeps a pointer to a variable's values and reads them at each draw, so the values
// live in three static buffers (uniform floats, uniform integers, matrix and vector floats) of
// kGlslValues each; a buffer holds the last variable of its kind until the next is sent. The
// natives run on the thread that drives the instance only.
//
// What the GL layer reads at each draw, and so what a variable must supply: a uniform of n
// components (1 to 4) and count c, n x c values; a matrix of size d (2 to 4) and count c,
// d x d x c; a vertex attribute of n components (1 to 4) and a stride of s bytes (0: packed),
// one set of n values for each vertex of the element's mesh, s bytes apart. An attribute that
// the GL layer skips (components out of range, a negative stride) needs no values.
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "engine/qvae_object.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/uiobjects.h"
#include "jni/qvjni_handle.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/dmshadingmgr.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DMShading_Uniform) == 16, "a uniform record is 4 words");
static_assert(sizeof(DMShading_Matrix) == 12, "a matrix record is 3 words");
static_assert(sizeof(DMShading_Vector) == 12, "a vector record is 3 words");
#endif

namespace {

constexpr MInt32 kGlslValues = 260;
constexpr MInt32 kTypeFloat = 0;
constexpr MInt32 kTypeInt = 1;

MFloat s_uniformFloats[kGlslValues];
MInt32 s_uniformInts[kGlslValues];
MFloat s_matrixVectorFloats[kGlslValues];

// Unboxes array elements through each element's own class; the method is looked up again only
// when the class changes. A null element, or one without the method, is 0.
class Unboxer {
 public:
  Unboxer(JNIEnv *env, const char *method, const char *sig)
      : env_(env), method_(method), sig_(sig) {}
  ~Unboxer() {
    if (cls_ != nullptr) env_->DeleteLocalRef(cls_);
  }
  Unboxer(const Unboxer &) = delete;
  Unboxer &operator=(const Unboxer &) = delete;

  // The method for `obj`, or null.
  jmethodID MethodFor(jobject obj) {
    jclass c = env_->GetObjectClass(obj);
    if (cls_ != nullptr && env_->IsSameObject(c, cls_)) {
      env_->DeleteLocalRef(c);
      return id_;
    }
    if (cls_ != nullptr) env_->DeleteLocalRef(cls_);
    cls_ = c;
    id_ = env_->GetMethodID(c, method_, sig_);
    if (id_ == nullptr) QVJNI_ClearException(env_);
    return id_;
  }
  MFloat Float(jobject obj) {
    jmethodID id = obj != nullptr ? MethodFor(obj) : nullptr;
    const MFloat v = id != nullptr ? env_->CallFloatMethod(obj, id) : 0.0f;
    return QVJNI_ClearException(env_) ? 0.0f : v;
  }
  MInt32 Int(jobject obj) {
    jmethodID id = obj != nullptr ? MethodFor(obj) : nullptr;
    const MInt32 v = id != nullptr ? env_->CallIntMethod(obj, id) : 0;
    return QVJNI_ClearException(env_) ? 0 : v;
  }

 private:
  JNIEnv *env_;
  const char *method_;
  const char *sig_;
  jclass cls_ = nullptr;
  jmethodID id_ = nullptr;
};

// Copies the first `count` elements of `ptr` into `out` as floats or integers.
template <typename T>
MVoid CopyValues(JNIEnv *env, jobjectArray ptr, MInt32 count, T *out) {
  constexpr bool isFloat = std::is_floating_point<T>::value;
  Unboxer unbox(env, isFloat ? "floatValue" : "intValue", isFloat ? "()F" : "()I");
  for (MInt32 j = 0; j < count; ++j) {
    jobject e = env->GetObjectArrayElement(ptr, j);
    out[j] = isFloat ? static_cast<T>(unbox.Float(e)) : static_cast<T>(unbox.Int(e));
    if (e != nullptr) env->DeleteLocalRef(e);
  }
}

// A count as a factor of the values needed: negatives are 0, and anything past a buffer counts
// as one more than a buffer holds, so that products neither overflow nor shrink below it.
int64_t Factor(MInt32 v) {
  return v <= 0 ? 0 : v > kGlslValues ? kGlslValues + 1 : v;
}

// The values the GL layer reads from an attribute of `components` floats a vertex, `stride`
// bytes apart (0: packed), over `vertices` vertices; a mesh not yet there counts as one vertex.
// A stride that is not a whole number of floats still reads whole floats at its byte offsets.
int64_t AttributeValues(MInt32 components, MInt32 stride, MInt32 vertices) {
  if (components < 1 || components > 4 || stride < 0) return 0;
  const int64_t step = stride > 0 ? stride : 4 * components;
  const int64_t last = vertices > 1 ? vertices - 1 : 0;
  const int64_t bytes = last * step + 4 * components;
  return (bytes + 3) / 4;
}

// The number of vertices of the element's mesh (0 without a mesh); -1 when the widget has no
// such element or the element no engine object, so that nothing can be sent to it.
MInt32 ElementVertices(MHandle widget, MDWord elementId) {
  const QVJNI_ObjectCalls *calls = QVJNI_Objects();
  MHandle element = calls->UIWT_GetElementByID(widget, elementId);
  if (element == nullptr) return -1;
  QVAE_MeshValue mesh;
  memset(&mesh, 0, sizeof(mesh));
  if (calls->UIET_GetMesh(element, &mesh) != MERR_NONE) return -1;
  return mesh.pMesh != nullptr && mesh.pMesh->lVertexCount > 0 ? mesh.pMesh->lVertexCount : 0;
}

// Fills the record of the kind from the variable. The values of `ptr` go into the kind's buffer
// in array order. 2 when the GL layer would read more values than `ptr` supplies or than a
// buffer holds; a null `ptr` that none are needed from fills only the counts. `vertices` is
// the vertex count of the element's mesh (attributes only).
MRESULT getGLSLVariable(JNIEnv *env, jobject variable, MInt32 kind, MInt32 vertices,
                        DMShading_Uniform *uniform, DMShading_Matrix *matrix,
                        DMShading_Vector *vector) {
  const MInt32 dimensional = GetObjectMemberValueInt(env, variable, "dimensional");
  const MInt32 amount = GetObjectMemberValueInt(env, variable, "amount");
  const MInt32 type = GetObjectMemberValueInt(env, variable, "uniformType");
  int64_t needed = 0;
  bool takesValues = true;
  switch (kind) {
    case DMSHADING_UNIFORM:
      uniform->lType = type;
      uniform->lDimension = dimensional;
      uniform->lAmount = amount;
      uniform->pValues = nullptr;
      takesValues = type == kTypeFloat || type == kTypeInt;
      needed = Factor(dimensional) * Factor(amount);
      break;
    case DMSHADING_MATRIX:
      matrix->lDimension = dimensional;
      matrix->lAmount = amount;
      matrix->pValues = nullptr;
      // A matrix of dimension d has d × d values.
      needed = Factor(dimensional) * Factor(dimensional) * Factor(amount);
      break;
    default:
      vector->lComponents = GetObjectMemberValueInt(env, variable, "num");
      vector->lStride = GetObjectMemberValueInt(env, variable, "nStride");
      vector->pValues = nullptr;
      needed = AttributeValues(vector->lComponents, vector->lStride, vertices);
      break;
  }
  if (!takesValues) return MERR_NONE;
  jobjectArray ptr = static_cast<jobjectArray>(
      GetObjectMemberValueObjectByField(env, variable, "ptr", "[Ljava/lang/Object;"));
  const MInt32 supplied = ptr != nullptr ? env->GetArrayLength(ptr) : 0;
  if (needed > supplied || needed > kGlslValues) {
    if (ptr != nullptr) env->DeleteLocalRef(ptr);
    return MERR_INVALID_PARAM;
  }
  if (ptr == nullptr) return MERR_NONE;
  const MInt32 count = supplied < kGlslValues ? supplied : kGlslValues;
  if (kind == DMSHADING_UNIFORM && type == kTypeInt) {
    CopyValues(env, ptr, count, s_uniformInts);
    uniform->pValues = s_uniformInts;
  } else if (kind == DMSHADING_UNIFORM) {
    CopyValues(env, ptr, count, s_uniformFloats);
    uniform->pValues = s_uniformFloats;
  } else {
    CopyValues(env, ptr, count, s_matrixVectorFloats);
    if (kind == DMSHADING_MATRIX)
      matrix->pValues = s_matrixVectorFloats;
    else
      vector->pValues = s_matrixVectorFloats;
  }
  env->DeleteLocalRef(ptr);
  return MERR_NONE;
}

// A string field as modified UTF-8; null when it is null.
class FieldChars {
 public:
  FieldChars(JNIEnv *env, jobject obj, const char *field) : env_(env) {
    str_ = static_cast<jstring>(
        GetObjectMemberValueObjectByField(env, obj, field, "Ljava/lang/String;"));
    if (str_ == nullptr) return;
    chars_ = env->GetStringUTFChars(str_, nullptr);
    if (chars_ == nullptr) QVJNI_ClearException(env);
  }
  ~FieldChars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(str_, chars_);
    if (str_ != nullptr) env_->DeleteLocalRef(str_);
  }
  FieldChars(const FieldChars &) = delete;
  FieldChars &operator=(const FieldChars &) = delete;
  const MChar *get() const { return chars_; }

 private:
  JNIEnv *env_;
  jstring str_ = nullptr;
  const char *chars_ = nullptr;
};

jint JNICALL s_BuildOpenGLSL(JNIEnv *env, jobject thiz, jint instance) {
  MHandle app = QVJNI_HandleObject<MVoid>(instance, kQvjniKindInstance);
  MRESULT res = MERR_INVALID_PARAM;
  MInt32 program = 0;
  if (app != nullptr) {
    const FieldChars vertex(env, thiz, "vertSrc");
    const FieldChars fragment(env, thiz, "fragSrc");
    if (vertex.get() != nullptr && fragment.get() != nullptr) {
      const MChar *paths[2] = {vertex.get(), fragment.get()};
      MChar log[DMSHADING_LOG_SIZE] = {0};
      res = QVJNI_Core()->BuildOpenGLSL(app, paths, &program, log);
    }
  }
  SetObjectMemberValueInt(env, thiz, "programId", res == MERR_NONE ? program : 0);
  return static_cast<jint>(res);
}

jint JNICALL s_SetAttachGLSL(JNIEnv *, jobject, jint program, jint widget, jint elementId) {
  MHandle w = QVJNI_HandleObject<MVoid>(widget, kQvjniKindWidget);
  if (w == nullptr) return MERR_INVALID_PARAM;
  const MInt32 id = program;
  return static_cast<jint>(QVJNI_Core()->SetAttachGLSL(w, static_cast<MDWord>(elementId), &id));
}

jint JNICALL s_SendGLSLVariable(JNIEnv *env, jobject, jint widget, jint elementId, jint kind,
                                jstring name, jobject variable) {
  MHandle w = QVJNI_HandleObject<MVoid>(widget, kQvjniKindWidget);
  if (w == nullptr || kind < DMSHADING_UNIFORM || kind > DMSHADING_VECTOR || name == nullptr ||
      variable == nullptr)
    return MERR_INVALID_PARAM;
  DMShading_Uniform uniform = {0, 0, 0, nullptr};
  DMShading_Matrix matrix = {0, 0, nullptr};
  DMShading_Vector vector = {0, 0, nullptr};
  MInt32 vertices = 0;
  if (kind == DMSHADING_VECTOR) {
    vertices = ElementVertices(w, static_cast<MDWord>(elementId));
    if (vertices < 0) return MERR_INVALID_PARAM;
  }
  if (getGLSLVariable(env, variable, kind, vertices, &uniform, &matrix, &vector) != MERR_NONE)
    return MERR_INVALID_PARAM;
  const MVoid *record = kind == DMSHADING_UNIFORM  ? static_cast<const MVoid *>(&uniform)
                        : kind == DMSHADING_MATRIX ? static_cast<const MVoid *>(&matrix)
                                                   : static_cast<const MVoid *>(&vector);
  const char *chars = env->GetStringUTFChars(name, nullptr);
  if (chars == nullptr) {
    QVJNI_ClearException(env);
    return MERR_INVALID_PARAM;
  }
  const MRESULT res =
      QVJNI_Core()->SendGLSLVariable(w, static_cast<MDWord>(elementId), kind, chars, record);
  env->ReleaseStringUTFChars(name, chars);
  return static_cast<jint>(res);
}

const QVJNI_Native kNatives[] = {
    {"_buildOpenGLSL", "(I)I", reinterpret_cast<MVoid *>(s_BuildOpenGLSL)},
    {"_setAttachGLSL", "(III)I", reinterpret_cast<MVoid *>(s_SetAttachGLSL)},
    {"_sendGLSLVariable",
     "(IIILjava/lang/String;Ltarnwick/glintkit/MShadingLanguage$GLSLVariable;)I",
     reinterpret_cast<MVoid *>(s_SendGLSLVariable)},
};

}  // namespace

jint register_tarnwick_MShadingLanguage(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MShadingLanguage", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MShadingLanguage(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
