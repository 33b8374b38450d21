// Test helpers of the UI-object and element natives: a recording table of their widget and
// element calls, stand-in widgets and elements that Java names by handle, peers, and direct
// calls of a class's natives by name.
#ifndef QVUI_JNI_NATIVES_UIOBJECTS_TESTUTIL_H
#define QVUI_JNI_NATIVES_UIOBJECTS_TESTUTIL_H

#include <string.h>

#include <string>
#include <vector>

#include "jni/natives/corecalls.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/natives/onload.h"
#include "jni/natives/uiobjects.h"
#include "jni/natives/valueobjects.h"
#include "jni/qvjni_handle.h"
#include "ui/core/uielement.h"
#include "ui/core/uiwidget.h"

namespace objtest {

// One call a native made: the function, its object, a second handle (a parent, an element), its
// integer arguments and the record it pointed to, byte for byte.
struct Call {
  // The name of the table entry, spelled as in QVJNI_ObjectCalls.
  std::string fn;
  MHandle obj = nullptr;
  // Filled only by UIWT_SetElemDrawOrder, with the element; null for the other calls.
  MHandle other = nullptr;
  std::vector<intptr_t> args;
  // Also carries values that do not fit args, such as the alpha float or the five texture keys. It
  // stays empty when a call only reads from the object.
  std::vector<MByte> record;
};

// What the recorded calls answer.
struct Answers {
  // Returned by each recorded function that yields an MRESULT; setting it makes all of them fail
  // alike.
  MRESULT result = 0;
  MRECT rect = {0, 0, 0, 0};
  MInt32 pointShift = 0;  // conversions add it to both coordinates
  QVJNI_CameraState camera = {};
  QVAE_MaterialValue material = {};
  QVAE_MeshValue mesh = {};
  QVUW_OBJMatrix matrix = {};
  MFloat alpha = 0.0f;
  MHandle parent = nullptr;
  MHandle element = nullptr;  // main element, element by ID
  MDWord id = 0;
  MDWord order = 0;
  MDWord movedTo = 0;  // written to the out word of the move-to-top message
  MInt32 style = 0;
  MInt32 visible = 0;
};

// The calls in the order they were made, together with the answers a test prepares for them.
struct Recorder {
  std::vector<Call> calls;
  Answers answers;
  // Just the function names, for tests that check the sequence and not the arguments.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Call &c : calls) out.push_back(c.fn);
    return out;
  }
};

// One recorder for the whole test program. It has to be reachable without a parameter because the
// table's functions are plain pointers and cannot carry state.
inline Recorder &Rec() {
  static Recorder r;
  return r;
}

// Copies the object representation, padding included, so T should be a plain record.
template <typename T>
std::vector<MByte> Bytes(const T &v) {
  const MByte *p = reinterpret_cast<const MByte *>(&v);
  return std::vector<MByte>(p, p + sizeof(T));
}

// The reverse of Bytes. Missing bytes read as zero and surplus ones are dropped: four bytes read
// as an eight-byte type fill the first half only.
template <typename T>
T As(const std::vector<MByte> &bytes) {
  T v;
  memset(&v, 0, sizeof(v));
  memcpy(&v, bytes.data(), bytes.size() < sizeof(T) ? bytes.size() : sizeof(T));
  return v;
}

// Stores the call and returns the prepared result. Functions that return something else ignore
// this value and answer from their own field of Answers.
inline MRESULT Log(const char *fn, MHandle obj, std::vector<intptr_t> args = {},
                   std::vector<MByte> record = {}, MHandle other = nullptr) {
  Call c;
  c.fn = fn;
  c.obj = obj;
  c.other = other;
  c.args = std::move(args);
  c.record = std::move(record);
  Rec().calls.push_back(c);
  return Rec().answers.result;
}

inline const Answers &A() {
  return Rec().answers;
}

// Logs the point as it came in and shifts it afterwards. With a shift of 10, the point (3, 4) is
// logged as 3, 4 and goes back as (13, 14).
inline MRESULT Shift(const char *fn, MHandle obj, MPOINT *p) {
  Log(fn, obj, {p->x, p->y});
  p->x += A().pointShift;
  p->y += A().pointShift;
  return A().result;
}

// The recording table: each function logs its call and answers from Answers.
inline const QVJNI_ObjectCalls &Recording() {
  // The lambdas capture nothing, so they convert to function pointers. They are matched by
  // position and must follow the order of QVJNI_ObjectCalls. Getters write their output even when
  // the result is an error, so a test can check that the native does not use it then.
  static const QVJNI_ObjectCalls calls = {
      [](MHandle w) { return Log("QVUW_Destroy", w); },
      [](MHandle w, MRECT *r) {
        *r = A().rect;
        return Log("UIWT_GetScreenRect", w);
      },
      [](MHandle w, const MRECT *r) { return Log("QVUW_SetClientRect", w, {}, Bytes(*r)); },
      [](MHandle w, MInt32 dx, MInt32 dy) {
        return Log("UIWT_OffsetPos", w, {dx, dy});
      },
      [](MHandle w, MInt32 dx, MInt32 dy) {
        return Log("UIWT_offsetViewport", w, {dx, dy});
      },
      [](MHandle w, MPOINT *p) { return Shift("QVUW_ScreenToClient", w, p); },
      [](MHandle w, MPOINT *p) { return Shift("QVUW_ClientToScreen", w, p); },
      [](MHandle w, MDWord id, MBool v) {
        return Log("QVUW_SetVisible", w, {static_cast<intptr_t>(id), v});
      },
      [](MHandle w, MDWord id) -> MBool {
        Log("QVUW_IsVisible", w, {static_cast<intptr_t>(id)});
        return A().visible;
      },
      [](MHandle w) -> MDWord {
        Log("QVUW_GetID", w);
        return A().id;
      },
      [](MHandle w) -> MHandle {
        Log("UIWT_GetMainElement", w);
        return A().element;
      },
      [](MHandle w) -> MDWord {
        Log("UIWT_GetDrawOrder", w);
        return A().order;
      },
      [](MHandle w) { return Log("UIWT_MoveDepthOrderDown", w); },
      [](MHandle w) { return Log("UIWT_MoveDepthOrderUp", w); },
      [](MHandle w, MDWord o) { return Log("UIWT_SetDrawOrder", w, {static_cast<intptr_t>(o)}); },
      [](MHandle w, MHandle e, MDWord o) {
        return Log("UIWT_SetElemDrawOrder", w, {static_cast<intptr_t>(o)}, {}, e);
      },
      [](MHandle w, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2) {
        // The second parameter is taken as the address of an out word, or 0 for none. Only whether
        // it was given is logged, since the address itself differs from run to run.
        if (p2 != 0) *reinterpret_cast<MDWord *>(p2) = A().movedTo;
        return Log("QVUW_SendMessage", w, {static_cast<intptr_t>(msg), p1, p2 != 0});
      },
      [](MHandle w, MDWord id) -> MHandle {
        Log("UIWT_GetElementByID", w, {static_cast<intptr_t>(id)});
        return A().element;
      },
      [](MHandle e, MRECT *r) {
        *r = A().rect;
        return Log("UIET_GetAbsRect", e);
      },
      [](MHandle e, const MRECT *r) { return Log("UIET_SetRect", e, {}, Bytes(*r)); },
      [](MHandle e, MInt32 dx, MInt32 dy) {
        return Log("UIET_OffsetPos", e, {dx, dy});
      },
      [](MHandle e, MInt32 dx, MInt32 dy) {
        return Log("UIET_OffsetViewport", e, {dx, dy});
      },
      [](MHandle e, MPOINT *p) { return Shift("UIET_ScreenToClient", e, p); },
      [](MHandle e, MPOINT *p) { return Shift("UIET_ClientToScreen", e, p); },
      [](MHandle e, MInt32 v) { return Log("UIET_SetVisible", e, {v}); },
      [](MHandle e) -> MInt32 {
        Log("UIET_IsVisible", e);
        return A().visible;
      },
      [](MHandle e) -> MDWord {
        Log("UIET_GetID", e);
        return A().id;
      },
      [](MHandle e) -> MInt32 {
        Log("UIET_GetStyle", e);
        return A().style;
      },
      [](MHandle e) -> MInt32 {
        Log("UIET_GetDrawOrder", e);
        return static_cast<MInt32>(A().order);
      },
      [](MHandle e) { return Log("UIET_MoveDepthOrderDown", e); },
      [](MHandle e) { return Log("UIET_MoveDepthOrderUp", e); },
      [](MHandle e) -> MHandle {
        Log("UIET_GetParent", e);
        return A().parent;
      },
      [](MHandle e, MInt32 slot, QVAE_TextureKey key) {
        return Log("UIET_BindTexture", e, {slot, static_cast<intptr_t>(key)});
      },
      [](MHandle e, MDWord t) { return Log("UIET_SetTexture", e, {static_cast<intptr_t>(t)}); },
      [](MHandle e, MInt32 slot) { return Log("UIET_UnbindTexture", e, {slot}); },
      [](MHandle e, MDWord t) { return Log("UIET_RemoveTexture", e, {static_cast<intptr_t>(t)}); },
      [](MHandle e, MDWord index, const QVAE_TextureKey keys[5]) {
        // An array parameter is only a pointer, so Bytes would copy the address; the five keys are
        // copied by explicit size instead.
        const MByte *p = reinterpret_cast<const MByte *>(keys);
        return Log("UIET_InsertTexture", e, {static_cast<intptr_t>(index)},
                   std::vector<MByte>(p, p + 5 * sizeof(QVAE_TextureKey)));
      },
      [](MHandle e, MVoid *camera) {
        // The parameter is untyped, so the caller's buffer must be at least as large as a
        // QVJNI_CameraState. The material and mesh getters expect the same of their own records.
        memcpy(camera, &A().camera, sizeof(QVJNI_CameraState));
        return Log("UIET_GetCamera", e);
      },
      [](MHandle e, const MVoid *camera) {
        // The cast gives Bytes the size to copy; a native that passed a smaller record would be
        // read past its end.
        return Log("UIET_SetCamera", e, {}, Bytes(*static_cast<const QVJNI_CameraState *>(camera)));
      },
      [](MHandle e, MVoid *material) {
        memcpy(material, &A().material, sizeof(QVAE_MaterialValue));
        return Log("UIET_GetMaterial", e);
      },
      [](MHandle e, const MVoid *material) {
        return Log("UIET_SetMaterial", e, {},
                   Bytes(*static_cast<const QVAE_MaterialValue *>(material)));
      },
      [](MHandle e, MVoid *mesh) {
        memcpy(mesh, &A().mesh, sizeof(QVAE_MeshValue));
        return Log("UIET_GetMesh", e);
      },
      [](MHandle e, const MVoid *mesh) {
        return Log("UIET_SetMesh", e, {}, Bytes(*static_cast<const QVAE_MeshValue *>(mesh)));
      },
      [](MHandle e, MFloat alpha) { return Log("UIET_SetAlpha", e, {}, Bytes(alpha)); },
      [](MHandle e, MFloat *alpha) {
        *alpha = A().alpha;
        return Log("UIET_GetAlpha", e);
      },
      [](MHandle e, QVUW_OBJMatrix *m) {
        *m = A().matrix;
        return Log("UIET_GetMatrix", e);
      },
      [](MHandle e, const QVUW_OBJMatrix *m) { return Log("UIET_OffsetMatrix", e, {}, Bytes(*m)); },
      [](MHandle e, MInt32 mode) { return Log("UIET_SetWrapType", e, {mode}); },
      [](MHandle e, MInt32 flag) { return Log("UIET_SetLighting", e, {flag}); },
      [](MHandle e, MInt32 flag) { return Log("UIET_SetTwoSideLighting", e, {flag}); },
  };
  return calls;
}

// A stand-in element and widget: zeroed core objects laid out as the core makes them, each with
// its handle for as long as it lives.
struct FakeElement {
  // The object lives inside the struct and is registered by its address, so a FakeElement must
  // stay where it was built and must not be copied.
  UIElement e;
  MInt32 handle;
  FakeElement() {
    // Zeroing comes first, as it would wipe the pointer set next.
    memset(&e, 0, sizeof(e));
    // Points into this same object, as the core lays it out; a copy would still point at the
    // original.
    e.pVTable = &e.vt;
    handle = QVJNI_HandleIntern(&e, kQvjniKindElement);
  }
  // Released by address, before the memory goes, so that the handle cannot resolve to a dead
  // object.
  ~FakeElement() { QVJNI_HandleRelease(&e); }
  MHandle obj() { return &e; }
};

struct FakeWidget {
  UIWidget w;
  MInt32 handle;
  FakeWidget() {
    memset(&w, 0, sizeof(w));
    // As with the element, a pointer into the object itself, set after the zeroing.
    w.pBlock = &w.block;
    handle = QVJNI_HandleIntern(&w, kQvjniKindWidget);
  }
  ~FakeWidget() { QVJNI_HandleRelease(&w); }
  MHandle obj() { return &w; }
};

// A JVM test whose widget and element calls are recorded; the real table comes back after it.
class RecordedTest : public JvmTest {
 protected:
  // Handed over by address, so it must outlive the time the table is in use.
  QVJNI_CoreCalls calls_{};
  void SetUp() override {
    JvmTest::SetUp();
    calls_ = *QVJNI_RealCoreCalls();
    // Only the object table is replaced; the other core calls stay real.
    calls_.objects = &Recording();
    QVJNI_SetCoreCalls(&calls_);
    // Drops the calls and answers of the previous test, since the recorder is shared by the whole
    // program.
    Rec() = Recorder();
  }
  void TearDown() override {
    QVJNI_SetCoreCalls(nullptr);
    JvmTest::TearDown();
  }
};

// A frame of local references for one pass of a loop.
class LocalFrame {
 public:
  explicit LocalFrame(JNIEnv *env) : env_(env) { env_->PushLocalFrame(64); }
  // Null means that no reference survives the frame, so an object made within the pass must not be
  // used after it.
  ~LocalFrame() { env_->PopLocalFrame(nullptr); }

 private:
  JNIEnv *env_;
};

// A peer of the given kind (MUIObject's mType) and handle.
inline jobject Peer(JNIEnv *env, jint type, jint handle) {
  // Type 2 is a widget; any other value gives an element peer.
  jclass c = env->FindClass(type == 2 ? "tarnwick/glintkit/MWidget" : "tarnwick/glintkit/MElement");
  // Creates the object without running a constructor, so no native is called and the fields not
  // set below keep their default values.
  jobject o = env->AllocObject(c);
  Checked(env);
  // Freed at once because tests create peers in loops and local references are limited.
  env->DeleteLocalRef(c);
  SetIntField(env, o, "mType", type);
  SetIntField(env, o, "mHandle", handle);
  return o;
}

// The native of a class's registration table by name, as a function of the given type.
template <typename Fn>
Fn *Native(const QVJNI_Native *(*table)(MInt32 *), const char *name) {
  // The table function returns the array and writes its length to n.
  MInt32 n = 0;
  const QVJNI_Native *t = table(&n);
  // The first entry with this name wins. The signature is not compared, so the caller has to give
  // an Fn that matches the native, JNIEnv and object parameters included.
  for (MInt32 i = 0; i < n; i++)
    if (strcmp(t[i].name, name) == 0) return reinterpret_cast<Fn *>(t[i].function);
  // Marks the test as failed but does not stop it, so the caller still receives null.
  ADD_FAILURE() << "no native " << name;
  return nullptr;
}

// The field must exist with type float, as the ID is used without a check.
inline jfloat FloatField(JNIEnv *env, jobject obj, const char *name) {
  jclass c = env->GetObjectClass(obj);
  jfloat v = env->GetFloatField(obj, env->GetFieldID(c, name, "F"));
  env->DeleteLocalRef(c);
  return v;
}

// Takes the vector by value, so a braced list can be passed directly.
inline jintArray Ints(JNIEnv *env, std::vector<jint> v) {
  jintArray a = env->NewIntArray(static_cast<jsize>(v.size()));
  env->SetIntArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
  return a;
}

// A null array gives an empty vector, so a test that must tell null from an empty array has to
// check the reference itself.
inline std::vector<jint> IntsOf(JNIEnv *env, jobject array) {
  if (array == nullptr) return {};
  jintArray a = static_cast<jintArray>(array);
  std::vector<jint> v(static_cast<size_t>(env->GetArrayLength(a)));
  env->GetIntArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
  return v;
}

}  // namespace objtest

#endif
