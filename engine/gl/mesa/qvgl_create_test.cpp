// Tests of the GL layer's creation on Mesa: variants and failures of the creation record, each
// allocation failed in turn, format requests, displays shared between engines, and installation
// into an engine through its binding (host only; the pure parts are in ../qvgl_config_test.cpp).
#include "engine/gl/qvgl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/gl/qvgl_testutil.h"
#include "host/gl/qvgl_window_host.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvglinfo.h"
#include "qvui/qvmem.h"

namespace {

using qvgltest::FreeInfo;
using qvgltest::kH;
using qvgltest::kW;
using qvgltest::MakeInfo;

// ---------------------------------------------------------------------------------------------
// Creation variants and failures; each leaves nothing behind (LeakSanitizer checks the heap).

struct CreateCase {
  const char *name;
  MUInt8 format;
  MUInt8 pixmap;
  bool withWindow;
  std::vector<MInt32> attribs;  // passed-in list (bytes = size * 4), empty: built
  // At -1 the whole vector is passed. The case with 14 gives four words, 16 bytes, so the declared
  // list ends after three whole words and half of the fourth.
  MInt32 attribBytes;           // overrides the byte length when >= 0
  MRESULT expected;             // 0x7FFFFFFF: any failure
};

TEST(QvglCreate, VariantsAndFailures) {
  QVGL_SKIP_WITHOUT_GPU();
  // A marker for the comparison below, not a result the layer is expected to return. It serves
  // where any error code is acceptable.
  const MRESULT kAnyFailure = 0x7FFFFFFF;
  const std::vector<CreateCase> cases = {
      {"no window", 1, 0, false, {}, -1, QVGL_ERR_BAD_NATIVE_WINDOW},
      {"pixmap surface on a host", 1, 1, true, {}, -1, kAnyFailure},
      {"own list, format not checked",
       0,
       0,
       true,
       {EGL_RED_SIZE, 8, EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_NONE},
       -1,
       0},
      {"own list without EGL_NONE", 0, 0, true, {EGL_RED_SIZE, 8, EGL_GREEN_SIZE}, -1, 0},
      {"own list cut inside a word", 0, 0, true, {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8}, 14, 0},
      {"own list nothing matches",
       0,
       0,
       true,
       {EGL_RED_SIZE, 100, EGL_NONE},
       -1,
       QVGL_ERR_BAD_CONFIG},
      {"own list with a bad name", 0, 0, true, {0x7777, 1, EGL_NONE}, -1, QVGL_ERR_CHOOSE_CONFIG},
  };
  for (const CreateCase &c : cases) {
    SCOPED_TRACE(c.name);
    QVGL_HostWindow *window =
        c.withWindow ? QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888) : nullptr;
    // The record starts from the shared defaults, and the case then overrides single fields of it.
    QVAE_GLCreateInfo *info = MakeInfo(window, c.format);
    info->pixmapSurface = c.pixmap;
    if (!c.attribs.empty()) {
      const MInt32 bytes =
          c.attribBytes >= 0 ? c.attribBytes : static_cast<MInt32>(c.attribs.size() * 4);
      // The block is exactly as long as the declared length, with no spare room for a terminator.
      // Code that looked for EGL_NONE beyond lAttribBytes would read outside the allocation.
      info->pAttribList = static_cast<MInt32 *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)));
      std::memcpy(info->pAttribList, c.attribs.data(), static_cast<size_t>(bytes));
      info->lAttribBytes = bytes;
    }
    // A non-null marker shows whether a failed creation touched the out pointer at all. Starting
    // from null would hide a write of null. It is not dereferenced, because ctx is used only on
    // the success branch.
    QVGL_Context *ctx = reinterpret_cast<QVGL_Context *>(0x1);
    const MRESULT r = QVGLCreate(info, &ctx);
    if (c.expected == kAnyFailure) {
      EXPECT_NE(r, 0u);
      // The warning is non-zero as well but comes with a usable context, so the check against 0
      // alone would accept it as a failure.
      EXPECT_NE(r, QVGL_WARN_CONFIG_DIFFERS);
    } else {
      EXPECT_EQ(r, c.expected) << std::hex << r;
    }
    // This branches on the actual result, not the expected one, so a context created against
    // expectation is still released and does not disturb the next case.
    if (r == 0 || r == QVGL_WARN_CONFIG_DIFFERS) {
      EXPECT_EQ(ctx->pixelFormat, QVGL_FORMAT_ANY);
      QVGLClear(ctx, nullptr);
      // Drawing a cleared frame shows that the chosen configuration gives a working surface, not
      // just a context record.
      EXPECT_EQ(QVGLDraw(ctx), 0u);
      EXPECT_EQ(QVGLRelease(ctx), 0u);
    } else {
      EXPECT_EQ(ctx, reinterpret_cast<QVGL_Context *>(0x1)) << "out context written on failure";
      // A context left current on this thread would carry over into the next case.
      EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    }
    FreeInfo(info);
    QVGLW_DestroyHostWindow(window);
  }
  QVGL_Context *ctx = nullptr;
  EXPECT_EQ(QVGLCreate(nullptr, &ctx), QVGL_ERR_NULL_ARG);
  QVAE_GLCreateInfo info = {};
  EXPECT_EQ(QVGLCreate(&info, nullptr), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLRelease(nullptr), QVGL_ERR_NULL_ARG);
}

// Building programs needs a current GL context, so this failure comes after the display and
// context are up and exercises the late part of the cleanup.
TEST(QvglCreate, FailureAfterEGLTearsItDown) {
  QVGL_SKIP_WITHOUT_GPU();
  // A precision the shader generator does not know: the default programs cannot be built.
  QVGL_HostWindow *window = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
  QVAE_GLCreateInfo *info = MakeInfo(window, QVGL_FORMAT_ANY);
  info->quality = 7;
  QVGL_Context *ctx = nullptr;
  EXPECT_EQ(QVGLCreate(info, &ctx), QVGL_ERR_PROGRAM);
  EXPECT_EQ(ctx, nullptr);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  // Asking with the same arguments returns the same display handle without initialising it. The
  // vendor query therefore gives null if creation terminated the display, and a string if it left
  // it running.
  EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EXPECT_EQ(eglQueryString(d, EGL_VENDOR), nullptr) << "the display was terminated";
  FreeInfo(info);
  QVGLW_DestroyHostWindow(window);
}

// Fails allocation n = 1, 2, 3 and so on until creation succeeds. In a passing run that happens at
// n = 4 at the latest, since an error beyond the third allocation is reported as a test failure.
TEST(QvglCreate, EveryAllocationFailureIsReportedAndCleanedUp) {
  QVGL_SKIP_WITHOUT_GPU();
  QVGL_HostWindow *window = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
  ASSERT_NE(window, nullptr);
  // The order is the order in which creation allocates. Moving or adding an allocation there means
  // changing this table and the limit of 3 below.
  const MRESULT expected[] = {QVGL_ERR_CONTEXT_NO_MEMORY, QVGL_ERR_OFFSCREEN_NO_MEMORY,
                              QVGL_ERR_ATTRIB_NO_MEMORY};
  bool succeeded = false;
  for (int n = 1; n < 64 && !succeeded; ++n) {
    SCOPED_TRACE(n);
    // The record is built before the failure is armed, so n counts from the first allocation of
    // the creation itself.
    QVAE_GLCreateInfo *info = MakeInfo(window, QVGL_FORMAT_ANY);
    // Asks for the off-screen record, which accounts for the second entry of the expected table.
    info->offScreen = 1;
    QVGL_Context *ctx = nullptr;
    QvTestFailAllocation(n);
    const MRESULT r = QVGLCreate(info, &ctx);
    // Disarmed at once, so that a count not yet used up cannot hit the release, the cleanup or the
    // next record.
    QvTestFailAllocation(0);
    if (r == 0) {
      succeeded = true;
      EXPECT_NE(ctx->pOffScreen, nullptr);
      EXPECT_EQ(QVGLRelease(ctx), 0u);
    } else if (n <= 3) {
      EXPECT_EQ(r, expected[n - 1]);
      EXPECT_EQ(ctx, nullptr);
    } else {
      // Later allocations (the ETC1 probe) are not failures of the creation.
      ADD_FAILURE() << "unexpected " << std::hex << r;
    }
    FreeInfo(info);
  }
  EXPECT_TRUE(succeeded);
  QVGLW_DestroyHostWindow(window);
}

TEST(QvglCreate, FormatRequestsOnLlvmpipe) {
  QVGL_SKIP_WITHOUT_GPU();
  // Whatever EGL gives first, the result is what the configuration table says for it.
  for (MUInt8 format = 0; format <= 5; ++format)
    for (MUInt8 samples : {MUInt8{0}, MUInt8{4}}) {
      SCOPED_TRACE(::testing::Message() << "format " << int(format) << " samples " << int(samples));
      QVGL_HostWindow *window = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
      QVAE_GLCreateInfo *info = MakeInfo(window, format);
      info->samples = samples;
      QVGL_Context *ctx = nullptr;
      const MRESULT r = QVGLCreate(info, &ctx);
      // The record can go this early because the checks below read only the context.
      FreeInfo(info);
      if (r == QVGL_ERR_BAD_CONFIG) {  // no multisampled pbuffer configuration
        QVGLW_DestroyHostWindow(window);
        continue;
      }
      ASSERT_TRUE(r == 0 || r == QVGL_WARN_CONFIG_DIFFERS) << std::hex << r;
      EGLDisplay d = static_cast<EGLDisplay>(ctx->eglDisplay);
      EGLConfig cfg = static_cast<EGLConfig>(ctx->eglConfig);
      QVGL_ConfigSizes s;
      EGLint v;
      // EGL writes an EGLint, so each value goes through v and is then copied into the size field.
      eglGetConfigAttrib(d, cfg, EGL_RED_SIZE, &v), s.red = v;
      eglGetConfigAttrib(d, cfg, EGL_GREEN_SIZE, &v), s.green = v;
      eglGetConfigAttrib(d, cfg, EGL_BLUE_SIZE, &v), s.blue = v;
      eglGetConfigAttrib(d, cfg, EGL_ALPHA_SIZE, &v), s.alpha = v;
      eglGetConfigAttrib(d, cfg, EGL_SAMPLES, &v), s.samples = v;
      // The expected result is worked out from the sizes EGL really gave. A driver that offers
      // different configurations changes both sides together, so no particular configuration is
      // assumed.
      EXPECT_EQ(r, QVGL_IsConfigGranted(format, samples, &s) ? 0u : QVGL_WARN_CONFIG_DIFFERS);
      EXPECT_EQ(QVGLRelease(ctx), 0u);
      QVGLW_DestroyHostWindow(window);
    }
}

TEST(QvglCreate, EnginesShareOneDisplay) {
  QVGL_SKIP_WITHOUT_GPU();
  QVGL_HostWindow *wa = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
  QVGL_HostWindow *wb = QVGLW_CreateHostWindow(32, 16, QVCOLOR_ARGB8888);
  QVAE_GLCreateInfo *ia = MakeInfo(wa, QVGL_FORMAT_ANY);
  QVAE_GLCreateInfo *ib = MakeInfo(wb, QVGL_FORMAT_ANY);
  // Marks the second engine's frames; the same 99 is looked for in the pixels read back below.
  ib->clearColor[0] = 99;
  QVGL_Context *a = nullptr, *b = nullptr;
  ASSERT_EQ(QVGLCreate(ia, &a), 0u);
  ASSERT_EQ(QVGLCreate(ib, &b), 0u);
  EXPECT_EQ(a->eglDisplay, b->eglDisplay);
  GLSL_ProgramKey key = {};
  key.texType = 1;
  // Noted while both engines live, to be looked up again once the first is gone.
  const MUInt32 programB = b->programs[GLSL_GetPropramIndex(&key)];
  // Releasing the first engine while the second is current keeps the display and the second
  // engine's objects alive (names of the same number exist in both contexts).
  ASSERT_EQ(QVGLMakeCurrent(b), 0u);
  EXPECT_EQ(QVGLRelease(a), 0u);
  // The release may have changed which context is current, and glIsProgram answers for the current
  // one.
  EXPECT_EQ(QVGLMakeCurrent(b), 0u);
  // Had the first engine's programs been deleted with this context current, the equally numbered
  // program here would be gone.
  EXPECT_EQ(glIsProgram(programB), GL_TRUE);
  QVGLClear(b, nullptr);
  EXPECT_EQ(QVGLDraw(b), 0u);
  std::vector<MByte> px(32 * 16 * 4);
  // The pitch of 128 bytes is 32 pixels of 4 bytes, which matches the buffer of 32 * 16 * 4 bytes.
  MBITMAP bm = {QVCOLOR_ARGB8888, 32, 16, {128, 0, 0}, {px.data(), 0, 0}};
  EXPECT_EQ(QVGLW_ReadHostFrame(wb, &bm), 0u);
  EXPECT_EQ(px[0], 99);
  // Copied out because b is gone after its release. The display handle itself stays valid for
  // queries after termination.
  EGLDisplay display = static_cast<EGLDisplay>(b->eglDisplay);
  EXPECT_NE(eglQueryString(display, EGL_VENDOR), nullptr) << "display alive while used";
  EXPECT_EQ(QVGLRelease(b), 0u);
  EXPECT_EQ(eglQueryString(display, EGL_VENDOR), nullptr) << "last release terminates";
  // Confirms why the query gave null. It has to follow the query directly, since each EGL call
  // replaces the stored error.
  EXPECT_EQ(eglGetError(), EGL_NOT_INITIALIZED);
  // A host-owned context: the layer makes no EGL call and never presents.
  QVAE_GLCreateInfo *ic = MakeInfo(wa, QVGL_FORMAT_ANY);
  // This engine supplies the current context that the next one, created with eglEnable 0, works
  // in.
  ASSERT_EQ(QVGLCreate(ic, &a), 0u);
  QVAE_GLCreateInfo *id = MakeInfo(nullptr, QVGL_FORMAT_ANY);
  id->eglEnable = 0;
  ASSERT_EQ(QVGLCreate(id, &b), 0u);
  EXPECT_EQ(b->eglDisplay, nullptr);
  EXPECT_EQ(b->pAttribList, nullptr);
  EXPECT_EQ(b->ready, 1);
  EXPECT_EQ(QVGLMakeCurrent(b), 0u);
  QVGLClear(b, nullptr);
  EXPECT_EQ(QVGLDraw(b), 0u);
  bm = {QVCOLOR_ARGB8888, kW, kH, {kW * 4, 0, 0}, {nullptr, 0, 0}};
  std::vector<MByte> big(kW * kH * 4);
  bm.plane[0] = big.data();
  // Engine a has not drawn into this window, and b drew without presenting, so there is no frame
  // to read.
  EXPECT_EQ(QVGLW_ReadHostFrame(wa, &bm), 5u) << "a host-owned context never presents";
  // With no surface of its own to drop or rebuild, the layer still has to accept both commands.
  EXPECT_EQ(QVGLOpenglesState(b, QVGL_CMD_RELEASE_SURFACE, nullptr), 0u);
  EXPECT_EQ(QVGLOpenglesState(b, QVGL_CMD_RECREATE_SURFACE, nullptr), 0u);
  // Released before a, because b's GL objects live in the context that a owns.
  EXPECT_EQ(QVGLRelease(b), 0u);
  EXPECT_EQ(QVGLRelease(a), 0u);
  FreeInfo(ia);
  FreeInfo(ib);
  FreeInfo(ic);
  FreeInfo(id);
  QVGLW_DestroyHostWindow(wa);
  QVGLW_DestroyHostWindow(wb);
}

// ---------------------------------------------------------------------------------------------
// Installation into an engine (through the binding the engine fills).

struct FakeEngine {
  // Holds the fields an engine would own and counts the callbacks. The binding keeps pointers into
  // it, so it must stay in place as long as the binding is used.
  QVAE_GLCreateInfo *pCreateInfo = nullptr;
  QVGL_Context *hGL = nullptr;
  QVGL_PROCS procs = {};
  int locks = 0, unlocks = 0, releases = 0;
  bool lockedDuringCreate = false;
};
MRESULT FakeLock(MHandle h) {
  static_cast<FakeEngine *>(h)->locks++;
  return 0;
}
MRESULT FakeUnlock(MHandle h) {
  static_cast<FakeEngine *>(h)->unlocks++;
  return 0;
}
MRESULT FakeRelease(MHandle h) {
  static_cast<FakeEngine *>(h)->releases++;
  return 0;
}
QVGL_EngineBinding BindingOf(FakeEngine *e) {
  // The engine is passed twice, as the handle for lock and unlock and as the one for release, so
  // the three callbacks count in the same object.
  return {&e->pCreateInfo, &e->hGL, &e->procs, FakeLock, FakeUnlock, e, FakeRelease, e};
}

TEST(QvglRegister, InstallsTheLayerAndFreesTheRecord) {
  QVGL_SKIP_WITHOUT_GPU();
  QVGL_HostWindow *window = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
  FakeEngine e;
  e.pCreateInfo = MakeInfo(window, QVGL_FORMAT_RGBA8888);
  e.pCreateInfo->pAttribList = nullptr;
  QVGL_EngineBinding b = BindingOf(&e);
  const MRESULT r = QVGL_RegisterLayer(&b);
  EXPECT_TRUE(r == 0 || r == QVGL_WARN_CONFIG_DIFFERS);
  EXPECT_NE(e.hGL, nullptr);
  // Success hands the record over: registration frees it and clears the engine's pointer, so the
  // test must not free it.
  EXPECT_EQ(e.pCreateInfo, nullptr);
  EXPECT_EQ(e.procs.QVGLCreate, &QVGLCreate);
  EXPECT_EQ(e.locks, 1);
  EXPECT_EQ(e.unlocks, 1);
  EXPECT_EQ(e.releases, 1);
  // A second installation is refused.
  e.pCreateInfo = MakeInfo(window, QVGL_FORMAT_ANY);
  // A fresh record is supplied first because a missing record gives the same code 2. The refusal
  // here therefore comes from the layer already installed.
  EXPECT_EQ(QVGL_RegisterLayer(&b), 2u);
  // A refused call does not take the record, so it still belongs to the caller.
  FreeInfo(e.pCreateInfo);
  e.pCreateInfo = nullptr;
  // Releases through the installed table, the way an engine would call the layer.
  EXPECT_EQ(e.procs.QVGLRelease(e.hGL), 0u);
  QVGLW_DestroyHostWindow(window);
}

TEST(QvglRegister, FailedCreationKeepsTheRecordAndStoresTheProcs) {
  QVGL_SKIP_WITHOUT_GPU();
  FakeEngine e;
  e.pCreateInfo = MakeInfo(nullptr, QVGL_FORMAT_ANY);  // no window
  QVGL_EngineBinding b = BindingOf(&e);
  EXPECT_EQ(QVGL_RegisterLayer(&b), QVGL_ERR_BAD_NATIVE_WINDOW);
  EXPECT_EQ(e.hGL, nullptr);
  EXPECT_NE(e.pCreateInfo, nullptr);
  // The table is filled even though no context exists, so a filled table does not prove that
  // creation worked; hGL does.
  EXPECT_EQ(e.procs.QVGLDraw, &QVGLDraw);
  EXPECT_EQ(e.releases, 1) << "the GL-created semaphore is always released";
  EXPECT_EQ(e.unlocks, 1);
  FreeInfo(e.pCreateInfo);

  FakeEngine none;
  QVGL_EngineBinding nb = BindingOf(&none);
  EXPECT_EQ(QVGL_RegisterLayer(&nb), 2u);  // no creation record
  EXPECT_EQ(QVGL_RegisterLayer(nullptr), 2u);
  // Refused before any creation was tried, so nothing is signalled, unlike the failed creation
  // above, which releases once.
  EXPECT_EQ(none.releases, 0);
}

}  // namespace
