/*
 * Calls the shading-language and texture-manager natives through JNI while recorder functions take
 * the place of the core's own calls. A test builds Java objects, invokes a native by name and
 * signature, then compares the native's return value with what the recorders stored in g_calls.
 * The recorders answer from g_result and g_out, so a test sets these before the call and clears
 * g_calls between checks. Attribute sends also look up an element and its mesh, which the g_has
 * and g_mesh globals steer. SetUp installs the recorders and resets this shared state; TearDown
 * removes them and checks that no handle is left over.
 */
#include <string.h>

#include <string>
#include <vector>

#include "engine/qvae_object.h"
#include "jni/natives/comdef.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/qvjni_handle.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/dmshadingmgr.h"

namespace {

// What a native handed the core.
struct Call {
  std::string fn;
  MHandle target = nullptr;  // widget or instance
  MDWord id = 0;             // element, property or texture
  // Stays -1 when a call has no such argument, because 0 is a real kind. The texture manager test
  // uses size >= 0 to pick out the property calls.
  MInt32 kind = -1, size = -1;
  std::string name, vertex, fragment;
  MInt32 program = 0;
  // Holds the four-byte value of SetProp or the option of LoadTexture.
  MInt32 word = 0;
  // For an attribute, dim holds the components and amount the stride.
  MInt32 type = 0, dim = 0, amount = 0;  // the variable's record
  // Tells a null value pointer from a record with nothing to read, since both leave the two lists
  // empty.
  bool hasValues = false;
  std::vector<MFloat> floats;
  std::vector<MInt32> ints;
  const MBITMAP *bitmap = nullptr;
};

std::vector<Call> g_calls;
// The status that the recorders return; IsUsedTexture answers from g_out instead.
MRESULT g_result = 0;
MInt32 g_out = 0;  // the program, texture or property value the core gives

// The values a record points at: as many as the engine would read.
template <typename T>
std::vector<T> Values(const MVoid *p, int64_t n) {
  // A null pointer or a count not above 0 gives an empty list without touching memory. The values
  // are copied so that a test can compare them after the native has returned.
  std::vector<T> v;
  if (p != nullptr && n > 0) v.assign(static_cast<const T *>(p), static_cast<const T *>(p) + n);
  return v;
}

// The kind alone decides which record type the untyped pointer is cast to, so a native that pairs
// a kind with another record would show up as wrong counts or values.
MRESULT RecSend(MHandle w, MDWord element, MInt32 kind, const MChar *name, const MVoid *record) {
  Call c;
  c.fn = "SendGLSLVariable";
  c.target = w;
  c.id = element;
  c.kind = kind;
  c.name = name != nullptr ? name : "<null>";
  if (kind == DMSHADING_UNIFORM) {
    const auto *u = static_cast<const DMShading_Uniform *>(record);
    c.type = u->lType;
    c.dim = u->lDimension;
    c.amount = u->lAmount;
    c.hasValues = u->pValues != nullptr;
    // Type 1 reads integers and any other type reads floats. The cast makes the product 64 bits
    // wide, and negative counts such as -3 * 2 give -6, which reads nothing.
    if (u->lType == 1)
      c.ints = Values<MInt32>(u->pValues, (int64_t)u->lDimension * u->lAmount);
    else
      c.floats = Values<MFloat>(u->pValues, (int64_t)u->lDimension * u->lAmount);
  } else if (kind == DMSHADING_MATRIX) {
    const auto *m = static_cast<const DMShading_Matrix *>(record);
    c.dim = m->lDimension;
    c.amount = m->lAmount;
    c.hasValues = m->pValues != nullptr;
    // Matrices are square, so the dimension counts twice: a mat3[2] reads 3 * 3 * 2 = 18 floats.
    c.floats = Values<MFloat>(m->pValues, (int64_t)m->lDimension * m->lDimension * m->lAmount);
  } else {
    const auto *v = static_cast<const DMShading_Vector *>(record);
    c.dim = v->lComponents;
    c.amount = v->lStride;
    c.hasValues = v->pValues != nullptr;
    // Reads the first vertex only, whatever the stride. That is why nine supplied values are
    // compared with just {1, 2, 3}.
    c.floats = Values<MFloat>(v->pValues, v->lComponents);
  }
  g_calls.push_back(c);
  return g_result;
}

// The element that attribute sends ask for, and its mesh.
char g_element = 0;
// Each switch breaks one step on the way from widget to element to mesh.
bool g_hasElement = true, g_hasMesh = true;
MRESULT g_meshResult = 0;
MAnimMesh g_mesh{};
MHandle g_askedWidget = nullptr;
MDWord g_askedElement = 0;

MHandle RecElementByID(MHandle w, MDWord element) {
  g_askedWidget = w;
  g_askedElement = element;
  // The address of g_element serves as the handle; RecGetMesh recognises the element by it.
  return g_hasElement ? &g_element : nullptr;
}

MRESULT RecGetMesh(MHandle element, MVoid *out) {
  // Fails for any handle other than the one RecElementByID gave out, so passing the widget itself
  // would not reach a mesh.
  if (element != &g_element) return MERR_INVALID_PARAM;
  // The mesh is filled in even when g_meshResult is an error, so the native has to go by the
  // result and not by the pointer.
  static_cast<QVAE_MeshValue *>(out)->pMesh = g_hasMesh ? &g_mesh : nullptr;
  return g_meshResult;
}

MRESULT RecAttach(MHandle w, MDWord element, const MInt32 *program) {
  Call c;
  c.fn = "SetAttachGLSL";
  c.target = w;
  c.id = element;
  // The program arrives by pointer and is read during the call; the test then compares the number
  // itself.
  c.program = *program;
  g_calls.push_back(c);
  return g_result;
}

MRESULT RecBuild(MHandle app, const MChar *const *paths, MInt32 *program, MChar *log) {
  Call c;
  c.fn = "BuildOpenGLSL";
  c.target = app;
  c.vertex = paths[0];
  c.fragment = paths[1];
  g_calls.push_back(c);
  memset(log, 'x', DMSHADING_LOG_SIZE);  // the log buffer holds what the engine may write
  *program = g_out;
  // The program was written even if this is an error. With g_out at 17 and a result of 5, the
  // native must still leave programId at 0.
  return g_result;
}

MRESULT RecSetProp(MHandle app, MDWord id, MVoid *value, MInt32 size) {
  Call c;
  c.fn = "SetProp";
  c.target = app;
  c.id = id;
  c.size = size;
  // Values of another size are not copied: word stays 0 and only the size tells of them.
  if (size == 4) memcpy(&c.word, value, 4);
  g_calls.push_back(c);
  return g_result;
}

MRESULT RecGetProp(MHandle app, MDWord id, MVoid *value, MInt32 size) {
  Call c;
  c.fn = "GetProp";
  c.target = app;
  c.id = id;
  c.size = size;
  g_calls.push_back(c);
  // Written on failure too, so a native that ignored the status would return 777 where the test
  // wants -1 or 0.
  if (size == 4) memcpy(value, &g_out, 4);
  return g_result;
}

MRESULT RecLoad(MHandle app, MBITMAP *bitmap, MDWord option, MDWord *texture) {
  Call c;
  c.fn = "LoadTexture";
  c.target = app;
  c.bitmap = bitmap;
  c.word = static_cast<MInt32>(option);
  g_calls.push_back(c);
  *texture = static_cast<MDWord>(g_out);
  return g_result;
}

MRESULT RecUnload(MHandle app, MDWord texture) {
  Call c;
  c.fn = "UnloadTexture";
  c.target = app;
  c.id = texture;
  g_calls.push_back(c);
  return g_result;
}

MBool RecIsUsed(MHandle app, MDWord texture) {
  Call c;
  c.fn = "IsUsedTexture";
  c.target = app;
  c.id = texture;
  g_calls.push_back(c);
  // This call has no status to return, so g_out is the answer and g_result plays no part.
  return g_out != 0 ? MTRUE : MFALSE;
}

// JNI looks a method up by its exact signature: widget, element and kind as integers, then the
// name and the variable.
constexpr char kSendSig[] =
    "(IIILjava/lang/String;Ltarnwick/glintkit/MShadingLanguage$GLSLVariable;)I";

// Fixture that owns the call tables, a handle of each kind the natives take, and the two Java
// objects they are called on. The tables are members because the installed one points into
// objects_ for as long as a test runs.
class Shading : public JvmTest {
 protected:
  QVJNI_CoreCalls calls_{};
  QVJNI_ObjectCalls objects_{};
  MInt32 handles_ = 0;
  // Only the addresses of these matter, as distinct objects for the handle table.
  char widget_ = 0, app_ = 0, gone_ = 0;
  MBITMAP bitmap_{};
  jint hw_ = 0, happ_ = 0, hbmp_ = 0, stale_ = 0;
  jobject shading_ = nullptr, textures_ = nullptr;

  void SetUp() override {
    JvmTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it must be checked
    // here before env_ is used.
    if (HasFatalFailure()) return;
    // Counted before the first intern, so that TearDown can expect the same number once the
    // fixture's handles are released.
    handles_ = QVJNI_HandleLiveCount();
    hw_ = QVJNI_HandleIntern(&widget_, kQvjniKindWidget);
    happ_ = QVJNI_HandleIntern(&app_, kQvjniKindInstance);
    hbmp_ = QVJNI_HandleIntern(&bitmap_, kQvjniKindBitmap);
    // Interned and released at once, which leaves a number that was a widget handle but is no
    // longer live.
    stale_ = QVJNI_HandleIntern(&gone_, kQvjniKindWidget);
    QVJNI_HandleRelease(&gone_);
    // Starting from the real table leaves the entries that are not replaced below pointing at the
    // real calls.
    calls_ = *QVJNI_RealCoreCalls();
    calls_.SendGLSLVariable = RecSend;
    calls_.SetAttachGLSL = RecAttach;
    calls_.BuildOpenGLSL = RecBuild;
    calls_.SetProp = RecSetProp;
    calls_.GetProp = RecGetProp;
    calls_.LoadTexture = RecLoad;
    calls_.UnloadTexture = RecUnload;
    calls_.IsUsedTexture = RecIsUsed;
    objects_ = kQvjniRealObjectCalls;
    objects_.UIWT_GetElementByID = RecElementByID;
    objects_.UIET_GetMesh = RecGetMesh;
    calls_.objects = &objects_;
    QVJNI_SetCoreCalls(&calls_);
    g_calls.clear();
    g_result = g_out = 0;
    g_hasElement = g_hasMesh = true;
    g_meshResult = 0;
    g_mesh = MAnimMesh{};
    // Three vertices at a stride of 12 bytes need 3 * 3 = 9 floats, just what the vec3 attribute
    // case supplies.
    g_mesh.lVertexCount = 3;
    shading_ = NewJava(env_, "tarnwick/glintkit/MShadingLanguage");
    // The texture manager's wrapper wants a context; the natives take the instance as argument.
    jclass c = env_->FindClass("tarnwick/glintkit/MTextureMgr");
    textures_ = env_->NewObject(
        c, env_->GetMethodID(c, "<init>", "(Ltarnwick/glintkit/MContext;)V"), nullptr);
    Checked(env_);
  }
  void TearDown() override {
    // Comes first because calls_ and objects_ end with the fixture and must not stay installed.
    QVJNI_SetCoreCalls(nullptr);
    QVJNI_HandleRelease(&widget_);
    QVJNI_HandleRelease(&app_);
    QVJNI_HandleRelease(&bitmap_);
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_);
    JvmTest::TearDown();
  }
  // A variable with the counts and the values (Float, Integer, or any object given).
  jobject Variable(jint type, jint dim, jint amount, const std::vector<jobject> &values,
                   bool withPtr = true) {
    // The two counts go into both pairs of fields, dimensional with amount and num with nStride,
    // so one helper can build a variable for each kind.
    jobject v = NewJava(env_, "tarnwick/glintkit/MShadingLanguage$GLSLVariable");
    SetIntField(env_, v, "uniformType", type);
    SetIntField(env_, v, "dimensional", dim);
    SetIntField(env_, v, "amount", amount);
    SetIntField(env_, v, "num", dim);
    SetIntField(env_, v, "nStride", amount);
    if (!withPtr) return v;
    // An array of Object can hold Float, Integer, Double, String and null side by side, which the
    // mixed boxes case needs.
    jclass obj = env_->FindClass("java/lang/Object");
    jobjectArray ptr = env_->NewObjectArray(static_cast<jsize>(values.size()), obj, nullptr);
    for (size_t i = 0; i < values.size(); ++i)
      env_->SetObjectArrayElement(ptr, static_cast<jsize>(i), values[i]);
    SetField(env_, v, "ptr", "[Ljava/lang/Object;", ptr);
    return v;
  }
  // A variable of n Float values 1, 2, ...; the boxes leave no local references behind.
  jobject FloatVariable(jint type, jint dim, jint amount, int n) {
    jobject v = Variable(type, dim, amount, {});
    jclass obj = env_->FindClass("java/lang/Object");
    jobjectArray ptr = env_->NewObjectArray(n, obj, nullptr);
    for (int i = 0; i < n; ++i) {
      jobject box = BoxFloat(env_, 1.0f + i);
      env_->SetObjectArrayElement(ptr, i, box);
      // The array keeps the box alive. JNI guarantees room for only 16 local references by
      // default, and a variable here can have 300 values.
      env_->DeleteLocalRef(box);
    }
    SetField(env_, v, "ptr", "[Ljava/lang/Object;", ptr);
    env_->DeleteLocalRef(ptr);
    env_->DeleteLocalRef(obj);
    return v;
  }
  std::vector<jobject> Floats(int n, float base) {
    std::vector<jobject> v;
    // Counts up from the base: six from 0.5 gives 0.5 to 5.5. Each box keeps its local reference,
    // so this suits short lists; FloatVariable is for long ones.
    for (int i = 0; i < n; ++i) v.push_back(BoxFloat(env_, base + i));
    return v;
  }
  std::vector<jobject> Ints(int n, jint base) {
    std::vector<jobject> v;
    for (int i = 0; i < n; ++i) v.push_back(BoxInt(env_, base + i));
    return v;
  }
  jint Send(jint widget, jint kind, jobject variable, const char *name = "uColor") {
    // The element is fixed at 6, which the tests look for in the record. A null name is passed on
    // as a null Java string.
    return CallIntA(
        env_, shading_, "_sendGLSLVariable", kSendSig,
        {JI(widget), JI(6), JI(kind), JL(name ? env_->NewStringUTF(name) : nullptr), JL(variable)});
  }
  jint Tex(const char *name, const char *sig, std::vector<jvalue> args) {
    return CallIntA(env_, textures_, name, sig, args);
  }
};

TEST_F(Shading, VariablesArriveAsTheirKindsRecordWithTheValuesInOrder) {
  jclass dbl = env_->FindClass("java/lang/Double");
  jobject aDouble = env_->CallStaticObjectMethod(
      dbl, env_->GetStaticMethodID(dbl, "valueOf", "(D)Ljava/lang/Double;"), 2.5);
  Checked(env_);
  const struct {
    const char *what;
    jint kind, type, dim, amount;
    std::vector<jobject> values;
    std::vector<MFloat> floats;
    std::vector<MInt32> ints;
  } cases[] = {
      {"vec3[2] of floats", 0, 0, 3, 2, Floats(6, 0.5f), {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}, {}},
      {"ivec2 of integers", 0, 1, 2, 1, Ints(2, -7), {}, {-7, -6}},
      // Each element unboxes through its own class; a non-number or a null is 0.
      {"mixed boxes",
       0,
       0,
       4,
       1,
       {BoxInt(env_, 3), aDouble, env_->NewStringUTF("9"), nullptr},
       {3.0f, 2.5f, 0.0f, 0.0f},
       {}},
      {"integers from floats",
       0,
       1,
       2,
       1,
       {BoxFloat(env_, 7.9f), BoxFloat(env_, -2.2f)},
       {},
       {7, -2}},
      {"mat2", 1, 0, 2, 1, Floats(4, 10), {10, 11, 12, 13}, {}},
      {"mat3[2]",
       1,
       0,
       3,
       2,
       Floats(18, 0),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       {}},
      {"vec3 attribute", 2, 0, 3, 12, Floats(9, 1), {1, 2, 3}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    // A status other than 0 shows that the native returns the core's own result instead of a fixed
    // success.
    g_result = 0x66;
    EXPECT_EQ(Send(hw_, c.kind, Variable(c.type, c.dim, c.amount, c.values)), 0x66);
    // Fatal on purpose, since the next line reads the first element.
    ASSERT_EQ(g_calls.size(), 1u);
    const Call &r = g_calls[0];
    EXPECT_EQ(r.target, &widget_);
    EXPECT_EQ(r.id, 6u);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.name, "uColor");
    EXPECT_EQ(r.dim, c.dim);
    EXPECT_EQ(r.amount, c.amount);
    // RecSend fills in the type for uniforms only.
    if (c.kind == 0) {
      EXPECT_EQ(r.type, c.type);
    }
    EXPECT_EQ(r.floats, c.floats);
    EXPECT_EQ(r.ints, c.ints);
  }
}

// A send may carry at most 260 values: 4 * 65 = 260 passes and 261 does not, while 4 * 4 * 17 =
// 272 is too many for a matrix. The huge counts multiply to 2 to the power 60, whose low 32 bits
// are all 0, so a 32-bit product would seem to need nothing. The huge matrix has three factors and
// would overflow 64 bits as well.
TEST_F(Shading, VariablesThatNameMoreValuesThanTheySupplyOrABufferHoldsAreRefused) {
  const struct {
    const char *what;
    jint kind, type, dim, amount, supplied;
    jint want;
  } cases[] = {
      {"uniform short by one", 0, 0, 3, 2, 5, 2},
      {"uniform of 261", 0, 0, 1, 261, 261, 2},
      {"uniform of 260", 0, 0, 4, 65, 260, 0},
      {"integers short", 0, 1, 2, 2, 3, 2},
      {"mat4 from four values", 1, 0, 4, 1, 4, 2},
      {"mat4[17] past the buffer", 1, 0, 4, 17, 272, 2},
      {"mat4[16]", 1, 0, 4, 16, 256, 0},
      {"attribute short", 2, 0, 3, 12, 2, 2},
      {"array longer than needed", 0, 0, 1, 1, 300, 0},
      {"huge counts", 0, 0, 0x40000000, 0x40000000, 1, 2},
      {"huge matrix", 1, 0, 0x7FFFFFFF, 0x7FFFFFFF, 1, 2},
      {"negative counts need nothing", 0, 0, -3, 2, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    jobject v = FloatVariable(c.type, c.dim, c.amount, c.supplied);
    EXPECT_EQ(Send(hw_, c.kind, v), c.want);
    env_->DeleteLocalRef(v);
    // A refused variable must stop before the core, so the number of calls is checked along with
    // the result.
    EXPECT_EQ(g_calls.size(), c.want == 0 ? 1u : 0u);
  }
  // A null array supplies nothing: refused when values are needed, counts only when none are.
  g_calls.clear();
  // Two times one value is needed here and none is there; with an amount of 0 in the next send the
  // need is 0 and the null array passes.
  EXPECT_EQ(Send(hw_, 0, Variable(0, 2, 1, {}, false)), 2);
  EXPECT_EQ(Send(hw_, 0, Variable(0, 2, 0, {}, false)), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_FALSE(g_calls[0].hasValues);
  // A uniform type that is neither float nor integer takes no values.
  g_calls.clear();
  // The two supplied floats are dropped, yet the record is still sent with its counts.
  EXPECT_EQ(Send(hw_, 0, Variable(2, 2, 1, Floats(2, 1))), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_FALSE(g_calls[0].hasValues);
}

// The need is (vertices - 1) * stride + components * 4 bytes, rounded up to whole floats, where
// stride 0 means tightly packed. Three components every 20 bytes over 4 vertices take 3 * 20 + 12
// = 72 bytes, or 18 floats. Two components every 6 bytes over 3 vertices take 2 * 6 + 8 = 20
// bytes, or 5 floats. The limit of 260 values holds here too, so 4 * 65 fits and 4 * 66 does not.
TEST_F(Shading, AttributesSupplyOneValueSetForEveryVertexOfTheElementsMesh) {
  const struct {
    const char *what;
    jint components, stride;
    MInt32 vertices;
    jint supplied, want;
  } cases[] = {
      {"vec3 over 40 vertices from one set", 3, 0, 40, 3, 2},
      {"vec3 over 40 vertices short by one", 3, 0, 40, 119, 2},
      {"vec3 over 40 vertices", 3, 0, 40, 120, 0},
      {"vec3 every 20 bytes over 4 vertices", 3, 20, 4, 18, 0},
      {"vec3 every 20 bytes short", 3, 20, 4, 17, 2},
      {"vec2 every 6 bytes reads whole floats", 2, 6, 3, 5, 0},
      {"vec2 every 6 bytes short", 2, 6, 3, 4, 2},
      {"vec4 over 65 vertices fills the buffer", 4, 0, 65, 260, 0},
      {"vec4 over 66 vertices is past the buffer", 4, 0, 66, 264, 2},
      {"huge stride and vertex count", 1, 0x7FFFFFFF, 0x7FFFFFFF, 1, 2},
      {"a mesh without vertices takes one set", 3, 0, 0, 3, 0},
      {"a mesh without vertices short", 3, 0, 0, 2, 2},
      {"five components are skipped by the GL layer", 5, 0, 40, 0, 0},
      {"a negative stride is skipped by the GL layer", 3, -4, 40, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    // Reset for each row, so the check below proves that this very send asked for the element,
    // even when it was then refused.
    g_askedWidget = nullptr;
    g_mesh.lVertexCount = c.vertices;
    jobject v = FloatVariable(0, c.components, c.stride, c.supplied);
    EXPECT_EQ(Send(hw_, 2, v), c.want);
    env_->DeleteLocalRef(v);
    EXPECT_EQ(g_calls.size(), c.want == 0 ? 1u : 0u);
    EXPECT_EQ(g_askedWidget, &widget_);
    EXPECT_EQ(g_askedElement, 6u);
  }
  // Without an element, an engine object or a mesh record nothing is sent; a null mesh counts
  // as one vertex.
  jobject v = FloatVariable(0, 3, 0, 3);
  g_calls.clear();
  g_hasElement = false;
  // One failure is switched on at a time and undone before the next, so each refusal has a single
  // cause.
  EXPECT_EQ(Send(hw_, 2, v), 2);
  g_hasElement = true;
  g_meshResult = MERR_INVALID_PARAM;
  EXPECT_EQ(Send(hw_, 2, v), 2);
  EXPECT_TRUE(g_calls.empty());
  g_meshResult = 0;
  g_hasMesh = false;
  // The mesh still says 40 vertices from the last row, which would need 120 floats. Three are
  // enough only because the null mesh counts as one vertex.
  EXPECT_EQ(Send(hw_, 2, v), 0);
  EXPECT_EQ(g_calls.size(), 1u);
}

// Each send spoils one argument and keeps the others valid. The kinds run from 0 to 2, so 3 and -1
// lie just outside.
TEST_F(Shading, SendingNeedsAWidgetAKindANameAndAVariable) {
  jobject v = Variable(0, 1, 1, Floats(1, 1));
  EXPECT_EQ(Send(0, 0, v), 2);
  EXPECT_EQ(Send(stale_, 0, v), 2);
  EXPECT_EQ(Send(hw_, 3, v), 2);
  EXPECT_EQ(Send(hw_, -1, v), 2);
  EXPECT_EQ(Send(hw_, 0, v, nullptr), 2);
  EXPECT_EQ(Send(hw_, 0, nullptr), 2);
  EXPECT_TRUE(g_calls.empty());
  // The name reaches the core as UTF-8.
  EXPECT_EQ(Send(hw_, 0, v, "u\xc3\xa9"), 0);
  // The accented letter takes two bytes in UTF-8, so a conversion to a one-byte character set
  // would fail the comparison.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].name, "u\xc3\xa9");
}

TEST_F(Shading, ProgramsAreBuiltFromTheTwoPathsAndAttachedByValue) {
  SetField(env_, shading_, "vertSrc", "Ljava/lang/String;", env_->NewStringUTF("/s/a.vert"));
  SetField(env_, shading_, "fragSrc", "Ljava/lang/String;", env_->NewStringUTF("/s/a.frag"));
  g_out = 17;
  // The native takes both paths from the fields of the Java object and stores the program in its
  // programId; the return value is only the status.
  EXPECT_EQ(CallIntA(env_, shading_, "_buildOpenGLSL", "(I)I", {JI(happ_)}), 0);
  EXPECT_EQ(IntField(env_, shading_, "programId"), 17);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].target, &app_);
  EXPECT_EQ(g_calls[0].vertex, "/s/a.vert");
  EXPECT_EQ(g_calls[0].fragment, "/s/a.frag");
  // A failed build leaves no program; no instance or no path fails before the core.
  g_result = 5;
  EXPECT_EQ(CallIntA(env_, shading_, "_buildOpenGLSL", "(I)I", {JI(happ_)}), 5);
  EXPECT_EQ(IntField(env_, shading_, "programId"), 0);
  g_calls.clear();
  // Set to 9 first, so that the 0 found afterwards must have been written by the native although
  // it never reached the core.
  SetIntField(env_, shading_, "programId", 9);
  EXPECT_EQ(CallIntA(env_, shading_, "_buildOpenGLSL", "(I)I", {JI(stale_)}), 2);
  EXPECT_EQ(IntField(env_, shading_, "programId"), 0);
  SetField(env_, shading_, "fragSrc", "Ljava/lang/String;", nullptr);
  EXPECT_EQ(CallIntA(env_, shading_, "_buildOpenGLSL", "(I)I", {JI(happ_)}), 2);
  EXPECT_TRUE(g_calls.empty());

  g_result = 0;
  // The Java order is program, widget, element, while the core takes the widget first.
  EXPECT_EQ(CallIntA(env_, shading_, "_setAttachGLSL", "(III)I", {JI(17), JI(hw_), JI(4)}), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].target, &widget_);
  EXPECT_EQ(g_calls[0].id, 4u);
  EXPECT_EQ(g_calls[0].program, 17);
  for (jint w : {0, stale_})
    EXPECT_EQ(CallIntA(env_, shading_, "_setAttachGLSL", "(III)I", {JI(17), JI(w), JI(4)}), 2);
  // Still the one call from the good attach: neither bad widget got through.
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Shading, TexturesLoadFromTheBitmapOfTheHandle) {
  jobject bmp = NewJava(env_, "tarnwick/utils/MBitmap");
  // The Java field holds a handle from the handle table, not an address.
  SetIntField(env_, bmp, "mNativeBitmap", hbmp_);
  const char *sig = "(ILtarnwick/utils/MBitmap;Z)I";
  g_out = 0x1234;
  EXPECT_EQ(Tex("_load", sig, {JI(happ_), JL(bmp), JZ(true)}), 0x1234);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].target, &app_);
  EXPECT_EQ(g_calls[0].bitmap, &bitmap_);
  EXPECT_EQ(g_calls[0].word, 1);
  // A refused upload, no instance, no bitmap or a bitmap handle that is not live: 0.
  g_result = QVUI_ERR_OVER_CACHE;
  // g_out is still 0x1234, so the 0 shows that the status decides and not the texture that was
  // written.
  EXPECT_EQ(Tex("_load", sig, {JI(happ_), JL(bmp), JZ(false)}), 0);
  g_calls.clear();
  jobject staleBmp = NewJava(env_, "tarnwick/utils/MBitmap");
  SetIntField(env_, staleBmp, "mNativeBitmap", stale_);
  EXPECT_EQ(Tex("_load", sig, {JI(0), JL(bmp), JZ(false)}), 0);
  EXPECT_EQ(Tex("_load", sig, {JI(happ_), JL(nullptr), JZ(false)}), 0);
  EXPECT_EQ(Tex("_load", sig, {JI(happ_), JL(staleBmp), JZ(false)}), 0);
  EXPECT_TRUE(g_calls.empty());
}

// Runs each native once with a live instance and then with the handles 0 and stale_, which must
// not reach the core. A failed read gives -1 for the size but 0 for the count.
TEST_F(Shading, TextureManagerNativesOnTheInstance) {
  const struct {
    const char *name, *sig;
    std::vector<jint> args;  // after the instance
    MRESULT core;
    MInt32 out;
    jint want, withoutInstance;
    const char *fn;
    MDWord id;  // texture or property
  } cases[] = {
      {"_unload", "(II)I", {0x1234}, 0x21, 0, 0x21, 2, "UnloadTexture", 0x1234},
      {"_setSizeLimit", "(II)I", {4096}, 0, 0, 0, 2, "SetProp", QVUI_PROP_TEXTURE_CACHE},
      {"_getSize", "(I)I", {}, 0, 777, 777, 0, "GetProp", QVUI_PROP_TEXTURE_BYTES},
      {"_getSize", "(I)I", {}, 3, 777, -1, 0, "GetProp", QVUI_PROP_TEXTURE_BYTES},
      {"_getTextureCount", "(I)I", {}, 0, 4, 4, 0, "GetProp", QVUI_PROP_TEXTURE_COUNT},
      {"_getTextureCount", "(I)I", {}, 3, 4, 0, 0, "GetProp", QVUI_PROP_TEXTURE_COUNT},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    g_result = c.core;
    g_out = c.out;
    std::vector<jvalue> args = {JI(happ_)};
    // The instance stays in front, so the loop below can replace args[0] and reuse the rest.
    for (jint a : c.args) args.push_back(JI(a));
    EXPECT_EQ(Tex(c.name, c.sig, args), c.want);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].fn, c.fn);
    EXPECT_EQ(g_calls[0].target, &app_);
    EXPECT_EQ(g_calls[0].id, c.id);
    if (g_calls[0].fn == "SetProp") {
      EXPECT_EQ(g_calls[0].word, 4096);
    }
    // Skips the unload row, where size is still -1; both property calls must pass a four-byte
    // value.
    if (g_calls[0].size >= 0) {
      EXPECT_EQ(g_calls[0].size, 4);
    }
    g_calls.clear();
    for (jint instance : {0, stale_}) {
      args[0] = JI(instance);
      EXPECT_EQ(Tex(c.name, c.sig, args), c.withoutInstance);
    }
    EXPECT_TRUE(g_calls.empty());
  }
  // A limit not above 0 changes nothing.
  for (jint limit : {0, -1}) EXPECT_EQ(Tex("_setSizeLimit", "(II)I", {JI(happ_), JI(limit)}), 2);
  EXPECT_TRUE(g_calls.empty());

  for (MInt32 used : {1, 0}) {
    g_out = used;
    EXPECT_EQ(CallBoolA(env_, textures_, "_isUsedTexture", "(II)Z", {JI(happ_), JI(9)}),
              used ? JNI_TRUE : JNI_FALSE);
  }
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].id, 9u);
  g_out = 1;
  // g_out is 1 here, so a false answer can only come from the check of the instance.
  EXPECT_FALSE(CallBoolA(env_, textures_, "_isUsedTexture", "(II)Z", {JI(stale_), JI(9)}));
  EXPECT_EQ(g_calls.size(), 2u);
}

}  // namespace
