// Tests of the EGL / OpenGL ES layer that render with Mesa into the pbuffer of a host window and
// compare read-back pixels (host only; the pure parts are in ../qvgl_config_test.cpp).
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
using qvgltest::Near;
using qvgltest::ReadPixel;

// ---------------------------------------------------------------------------------------------
// Rendering with Mesa.

class QvglGL : public ::testing::Test {
 protected:
  // Every later step depends on the one before: the window backs the creation info, and the info
  // is freed as soon as QVGLCreate returns, so the context has to live without it. When the test
  // is skipped here, window_ and ctx_ keep their null values, and gtest still runs TearDown.
  void SetUp() override {
    QVGL_SKIP_WITHOUT_GPU();
    window_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    ASSERT_NE(window_, nullptr);
    QVAE_GLCreateInfo *info = MakeInfo(window_, QVGL_FORMAT_RGBA8888);
    created_ = QVGLCreate(info, &ctx_);
    FreeInfo(info);
    // Both results leave a usable context. The warning only says that EGL chose a configuration
    // other than the one asked for; CreationReportsTheConfigurationCheck works out which of the
    // two was due.
    ASSERT_TRUE(created_ == 0 || created_ == QVGL_WARN_CONFIG_DIFFERS) << std::hex << created_;
    ASSERT_NE(ctx_, nullptr);
  }
  // The context is released before the window its surface was made from is destroyed. A skipped or
  // failed SetUp leaves ctx_ null, hence the check.
  void TearDown() override {
    if (ctx_) {
      EXPECT_EQ(QVGLRelease(ctx_), 0u);
    }
    QVGLW_DestroyHostWindow(window_);
  }
  // Reads the last presented frame of the window (top row first).
  std::vector<MByte> Frame(QVGL_HostWindow *w = nullptr) {
    // A null argument selects the fixture's window; tests that make a second window pass it
    // explicitly.
    return qvgltest::ReadWindowFrame(w ? w : window_);
  }
  // Paints GL row y (bottom up) with the colour {y * 5, 255 - y * 5, 7, 255}.
  void PaintRows() {
    // glClear obeys the scissor rectangle, so a one-row scissor turns each clear into painting one
    // row.
    glEnable(GL_SCISSOR_TEST);
    for (MInt32 y = 0; y < kH; ++y) {
      glScissor(0, y, kW, 1);
      // Red and green add up to 255 in each row, so a pixel tells which row it came from: row 10
      // is {50, 205, 7, 255}. The scheme needs y * 5 to fit in a byte, that is, a window of at
      // most 52 rows.
      glClearColor(y * 5 / 255.0f, (255 - y * 5) / 255.0f, 7 / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  QVGL_HostWindow *window_ = nullptr;
  QVGL_Context *ctx_ = nullptr;
  // Keeps the result of creation, 0 or the warning, so that a test can compare it with the
  // configuration EGL really gave.
  MRESULT created_ = 0;
};

TEST_F(QvglGL, CreationReportsTheConfigurationCheck) {
  EXPECT_EQ(ctx_->ready, 1);
  QVGL_ConfigSizes sizes;
  EGLint v = 0;
  EGLDisplay d = static_cast<EGLDisplay>(ctx_->eglDisplay);
  EGLConfig c = static_cast<EGLConfig>(ctx_->eglConfig);
  // One variable serves all five queries, so each value is stored before the next query overwrites
  // it.
  eglGetConfigAttrib(d, c, EGL_RED_SIZE, &v), sizes.red = v;
  eglGetConfigAttrib(d, c, EGL_GREEN_SIZE, &v), sizes.green = v;
  eglGetConfigAttrib(d, c, EGL_BLUE_SIZE, &v), sizes.blue = v;
  eglGetConfigAttrib(d, c, EGL_ALPHA_SIZE, &v), sizes.alpha = v;
  eglGetConfigAttrib(d, c, EGL_SAMPLES, &v), sizes.samples = v;
  // The expected result is worked out from the sizes of the configuration in use, so the test
  // holds whichever configuration the driver offers.
  const bool granted = QVGL_IsConfigGranted(QVGL_FORMAT_RGBA8888, 0, &sizes) != MFALSE;
  EXPECT_EQ(created_, granted ? 0u : QVGL_WARN_CONFIG_DIFFERS);
  // The defaults of a new context.
  EXPECT_EQ(ctx_->primitiveMode, static_cast<MUInt32>(GL_TRIANGLES));
  EXPECT_FLOAT_EQ(ctx_->hitBestDepth, 1000.0f);
  EXPECT_EQ(ctx_->clearColorFlag, 1);
  EXPECT_EQ(ctx_->depthTest, 1);
  EXPECT_EQ(ctx_->blending, 1);
  EXPECT_EQ(ctx_->dither, 1);
  EXPECT_EQ(ctx_->makeCurrent, 1);
  EXPECT_EQ(ctx_->separateAlphaBlend, 1);
  EXPECT_EQ(ctx_->cullMode, 0);
  // The surface is a pbuffer of the window's size.
  EGLint w = 0, h = 0;
  eglQuerySurface(d, static_cast<EGLSurface>(ctx_->eglSurface), EGL_WIDTH, &w);
  eglQuerySurface(d, static_cast<EGLSurface>(ctx_->eglSurface), EGL_HEIGHT, &h);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
}

TEST_F(QvglGL, ProgramCacheHoldsTheDefaultProgramsAndBuildsOthersOnce) {
  // These two kinds must already be in the cache after creation; nothing in the test has built
  // them yet.
  for (MUInt8 kind : {1, 3}) {
    GLSL_ProgramKey key = {};
    key.texType = kind;
    const MInt32 index = GLSL_GetPropramIndex(&key);
    ASSERT_GE(index, 0);
    const MUInt32 program = ctx_->programs[index];
    ASSERT_NE(program, 0u) << int(kind);
    EXPECT_EQ(glIsProgram(program), GL_TRUE);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    // Building the same key again must give back the same program name instead of compiling a
    // second one.
    EXPECT_EQ(QVGL_BuildProgram(ctx_, ctx_->precision, &key), program);  // cached
  }
  // A lit, reflective, alpha-tested key compiles and links on first use.
  GLSL_ProgramKey key = {};
  key.texType = 5;
  key.lightType = 4;
  key.reflection = 1;
  key.texMatrix = 1;
  key.alpha = 1;
  key.alphaTest = 1;
  key.uvAnimation = 1;
  const MUInt32 program = QVGL_BuildProgram(ctx_, GLSL_PRECISION_HIGH, &key);
  ASSERT_NE(program, 0u);
  EXPECT_GE(glGetAttribLocation(program, "a_position"), 0);
  // The key's index is read after the build: it must name the cache slot that now holds the
  // program.
  EXPECT_EQ(ctx_->programs[key.index], program);
  GLSL_ProgramKey bad = {};
  bad.texType = 9;
  // A texture type the shader generator does not accept gives program 0, the same answer as a null
  // key.
  EXPECT_EQ(QVGL_BuildProgram(ctx_, 1, &bad), 0u);
  EXPECT_EQ(QVGL_BuildProgram(ctx_, 1, nullptr), 0u);
}

TEST_F(QvglGL, DrawPresentsTheClearColour) {
  // With a null colour the clear falls back on the context's own clear colour, which these tests
  // expect to be {10, 200, 30, 255}.
  EXPECT_EQ(QVGLClear(ctx_, nullptr), 0u);
  EXPECT_TRUE(Near(ReadPixel(0, 0), {10, 200, 30, 255}));
  EXPECT_TRUE(Near(ReadPixel(kW - 1, kH - 1), {10, 200, 30, 255}));
  // ReadPixel above looks at the GL framebuffer; Frame() below looks at what reached the window,
  // so the frame has to be presented first.
  EXPECT_EQ(QVGLDraw(ctx_), 0u);
  std::vector<MByte> frame = Frame();
  for (size_t i = 0; i < frame.size(); i += 4)
    ASSERT_TRUE(Near({frame[i], frame[i + 1], frame[i + 2], frame[i + 3]}, {10, 200, 30, 255}))
        << i;
  // A given colour wins over the context's.
  const MByte red[4] = {255, 0, 0, 255};
  EXPECT_EQ(QVGLClear(ctx_, red), 0u);
  EXPECT_EQ(QVGLDraw(ctx_), 0u);
  frame = Frame();
  EXPECT_TRUE(Near({frame[0], frame[1], frame[2], frame[3]}, {255, 0, 0, 255}));
  // Clearing turns the scissor test off: the whole frame is cleared.
  glEnable(GL_SCISSOR_TEST);
  // With this scissor a plain glClear would reach pixel (0, 0) only, which is why the opposite
  // corner is the one checked afterwards.
  glScissor(0, 0, 1, 1);
  EXPECT_EQ(QVGLClear(ctx_, nullptr), 0u);
  EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
  EXPECT_TRUE(Near(ReadPixel(kW - 1, kH - 1), {10, 200, 30, 255}));
  // ClearScreen clears and presents each time.
  const MByte blue[4] = {0, 0, 255, 128};
  // Frame() returns only the last presented frame, so this checks the final colour, including an
  // alpha other than 255, and not the number of frames.
  EXPECT_EQ(QVGLClearScreen(ctx_, 3, blue), 0u);
  frame = Frame();
  EXPECT_TRUE(Near({frame[0], frame[1], frame[2], frame[3]}, {0, 0, 255, 128}));
}

TEST_F(QvglGL, PresentingAfterTheWindowWentAwayIsHarmless) {
  // The window record is gone (the host destroyed it before releasing the surface): presenting
  // must not touch it.
  QVGLW_DestroyHostWindow(window_);
  // TearDown destroys window_ too; setting it to null keeps it from destroying the same window
  // twice if the test stops early.
  window_ = nullptr;
  QVGLClear(ctx_, nullptr);
  EXPECT_EQ(QVGLDraw(ctx_), 0u);
  EXPECT_EQ(QVGLClearScreen(ctx_, 2, nullptr), 0u);
  // A new window may even reuse the old address; it gets frames only once it is current.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RELEASE_SURFACE, nullptr), 0u);
  // The order matters: the old surface is released first, then the new window is handed over, and
  // only the re-creation binds a surface to it.
  window_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
  QVGL_NativeParam native = {window_, nullptr};
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_NATIVE, &native), 0u);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RECREATE_SURFACE, nullptr), 0u);
  QVGLClear(ctx_, nullptr);
  EXPECT_EQ(QVGLDraw(ctx_), 0u);
  // Byte 1 is the green of the first pixel; 200 comes from the context's clear colour and shows
  // that the new window got the frame.
  EXPECT_EQ(Frame()[1], 200);
}

TEST_F(QvglGL, ClearColourCommandChangesLaterFrames) {
  // The first member is the flag that lets frames clear colour, the second the colour itself.
  QVGL_ClearColorParam p = {1, {1, 2, 3, 255}};
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_CLEAR_COLOR, &p), 0u);
  QVGLClear(ctx_, nullptr);
  EXPECT_TRUE(Near(ReadPixel(5, 5), {1, 2, 3, 255}));
  // Flag 0: frames clear only depth, the colour of the last frame stays.
  p = {0, {200, 200, 200, 255}};
  // The colour is stored even though the flag is 0: the ClearScreen call at the end of the test
  // shows {200, 200, 200, 255}.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_CLEAR_COLOR, &p), 0u);
  const MByte other[4] = {90, 90, 90, 255};
  // With the flag at 0 even a colour passed by the caller is ignored, so the pixel keeps {1, 2, 3,
  // 255}.
  QVGLClear(ctx_, other);
  EXPECT_TRUE(Near(ReadPixel(5, 5), {1, 2, 3, 255}));
  // ClearScreen ignores the flag.
  QVGLClearScreen(ctx_, 1, nullptr);
  EXPECT_TRUE(Near(ReadPixel(5, 5), {200, 200, 200, 255}));
}

TEST_F(QvglGL, ReadBackCopiesRowsWithPitchFlipAndSwap) {
  struct Case {
    MInt32 swap, flip;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    SCOPED_TRACE(::testing::Message() << "swap " << c.swap << " flip " << c.flip);
    // Rows 8..23 of the screen from the top (a top-down rectangle), 10 columns from x = 3,
    // into a bitmap whose pitch is wider than a row.
    MRECT rect = {3, 8, 13, 24};
    // A row holds 40 bytes of pixels and 12 bytes of padding. The buffer starts as 0xEE
    // throughout, so a write into the padding would show.
    const MInt32 pitch = 10 * 4 + 12;
    std::vector<MByte> px(static_cast<size_t>(pitch) * 16, 0xEE);
    MBITMAP bm = {QVCOLOR_ARGB8888, 10, 16, {pitch, 0, 0}, {px.data(), 0, 0}};
    QVGL_ReadBackParam p = {1, c.swap, c.flip, &rect, &bm};
    ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), 0u);
    // Screen rows count from the top and GL rows from the bottom, so the rectangle's bottom edge
    // 24 becomes kH - 24 and its top edge 8 becomes kH - 8: again 16 rows.
    EXPECT_EQ(ctx_->readBottomY, kH - 24);
    EXPECT_EQ(ctx_->readTopY, kH - 8);
    QVGLClear(ctx_, nullptr);
    // The command only records the target. The pixels are copied inside QVGLDraw, so the rows have
    // to be painted between the two.
    PaintRows();
    ASSERT_EQ(QVGLDraw(ctx_), 0u);
    for (MInt32 row = 0; row < 16; ++row) {
      // Without flip row 0 of the bitmap is the lowest GL row read (kH - 24).
      const MInt32 glRow = c.flip ? kH - 8 - 1 - row : kH - 24 + row;
      // For example, bitmap row 0 holds GL row kH - 24 without flip and kH - 9 with it, the
      // topmost row of the rectangle.
      const MByte r = static_cast<MByte>(glRow * 5), g = static_cast<MByte>(255 - glRow * 5);
      const MByte *line = px.data() + static_cast<size_t>(row) * pitch;
      for (MInt32 x = 0; x < 10; ++x) {
        const MByte *q = line + x * 4;
        // Blue is 7 in each row while red follows the row number, so swapped channels show up as 7
        // in the first byte.
        ASSERT_TRUE(Near({q[0], q[1], q[2], q[3]}, {c.swap ? 7 : r, g, c.swap ? r : 7, 255}))
            << "row " << row << " x " << x;
      }
      for (MInt32 k = 40; k < pitch; ++k) ASSERT_EQ(line[k], 0xEE) << "padding of row " << row;
    }
  }
  // Off again: fields cleared, frames are presented without reading.
  QVGL_ReadBackParam off = {0, 1, 1, nullptr, nullptr};
  // Switching off accepts null pointers. Swap and flip are passed as 1 here, yet both must read 0
  // afterwards.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &off), 0u);
  EXPECT_EQ(ctx_->pReadBack, nullptr);
  EXPECT_EQ(ctx_->readSwapRB, 0);
  EXPECT_EQ(ctx_->readFlip, 0);
}

TEST_F(QvglGL, ReadBackRectangleInGLCoordinatesAndScreenConversion) {
  // A context whose viewport is 480 high: {0, 0, 100, 50} in screen coordinates reads GL rows
  // 430..480.
  ctx_->viewport[1] = 480;
  // The viewport runs from 480 at the top to 0 at the bottom, as GL counts. The screen rectangle's
  // bottom edge gives 480 - 50 = 430 and its top edge 480 - 0 = 480.
  ctx_->viewport[3] = 0;
  MRECT rect = {0, 0, 100, 50};
  std::vector<MByte> px(100 * 50 * 4);
  MBITMAP bm = {QVCOLOR_ABGR8888, 100, 50, {400, 0, 0}, {px.data(), 0, 0}};
  QVGL_ReadBackParam p = {1, 0, 0, &rect, &bm};
  // Only the converted fields are checked. Nothing is drawn, so the real surface need not be 480
  // rows high.
  ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), 0u);
  EXPECT_EQ(ctx_->readX, 0);
  EXPECT_EQ(ctx_->readRightX, 100);
  EXPECT_EQ(ctx_->readBottomY, 430);
  EXPECT_EQ(ctx_->readTopY, 480);
  // A rectangle already in GL coordinates (top above bottom) is kept.
  MRECT glRect = {2, 40, 12, 30};
  p.pRect = &glRect;
  ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), 0u);
  EXPECT_EQ(ctx_->readTopY, 40);
  EXPECT_EQ(ctx_->readBottomY, 30);
}

TEST_F(QvglGL, ReadBackRefusesWhatItCannotFill) {
  MRECT rect = {0, 0, 8, 8};
  std::vector<MByte> px(8 * 8 * 4);
  MBITMAP bm = {QVCOLOR_RGB565, 8, 8, {32, 0, 0}, {px.data(), 0, 0}};
  QVGL_ReadBackParam p = {1, 0, 0, &rect, &bm};
  // The format and the pointers are checked when the command is given, and a refused command
  // leaves no target behind. Size and pitch are checked only by the draw.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), QVGL_ERR_UNSUPPORTED);
  EXPECT_EQ(ctx_->pReadBack, nullptr);
  p.pRect = nullptr;
  // The format is now acceptable, so the missing rectangle is what gets reported.
  bm.colorId = QVCOLOR_ARGB8888;
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), QVGL_ERR_NULL_ARG);
  // A bitmap smaller than the rectangle, or with a pitch shorter than a row: refused by the
  // draw without writing.
  p.pRect = &rect;
  // The rectangle is 8 columns wide and the bitmap only 4. The command still accepts it; the draw
  // refuses it.
  bm.width = 4;
  ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), 0u);
  EXPECT_EQ(QVGLDraw(ctx_), QVGL_ERR_INVALID_PARAM);
  // The layer reads the caller's bitmap again at each draw, so changes made here count without a
  // new command. It also means that the bitmap must outlive the read-back setting.
  bm.width = 8;
  // Eight RGBA pixels need 32 bytes, so a pitch of 31 is one byte short.
  bm.pitch[0] = 31;
  EXPECT_EQ(QVGLDraw(ctx_), QVGL_ERR_INVALID_PARAM);
  // The format changed behind the layer's back.
  bm.pitch[0] = 32;
  bm.colorId = QVCOLOR_GRAY8;
  EXPECT_EQ(QVGLDraw(ctx_), QVGL_ERR_UNSUPPORTED);
  bm.colorId = QVCOLOR_ARGB8888;
  // With the bitmap put right the same target works again: the refused draws did not drop it.
  EXPECT_EQ(QVGLDraw(ctx_), 0u);
  // A rectangle reaching outside the frame is read as GL reads it (no error); one with no
  // area is refused.
  MRECT empty = {5, 5, 5, 9};
  p.pRect = &empty;
  // Left and right are both 5, so the width is 0 although the height is 4.
  ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), 0u);
  EXPECT_EQ(QVGLDraw(ctx_), QVGL_ERR_INVALID_PARAM);
  // Extreme coordinates neither overflow nor read.
  MRECT huge = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  p.pRect = &huge;
  // INT32_MAX - INT32_MIN does not fit in 32 bits, so neither the size nor the conversion to GL
  // rows may be computed in plain MInt32.
  ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), 0u);
  EXPECT_EQ(QVGLDraw(ctx_), QVGL_ERR_INVALID_PARAM);
  // Here top lies above bottom, so the rectangle counts as GL coordinates and skips the
  // conversion; the size check has to catch it on this path too.
  MRECT glHuge = {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN};
  p.pRect = &glHuge;
  ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), 0u);
  EXPECT_EQ(QVGLDraw(ctx_), QVGL_ERR_INVALID_PARAM);
}

TEST_F(QvglGL, ReadTargetReplacesPresenting) {
  // 24-bit target with a wide pitch.
  const MInt32 pitch = kW * 3 + 5;
  // Five spare bytes per row make the pitch differ from the 3 * kW bytes of pixels; the 0xEE
  // filling shows whether they stay untouched.
  std::vector<MByte> rgb(static_cast<size_t>(pitch) * kH, 0xEE);
  MBITMAP target = {QVCOLOR_RGB888, kW, kH, {pitch, 0, 0}, {rgb.data(), 0, 0}};
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_TARGET, &target), 0u);
  // A read-back target at the same time: both are filled, nothing is presented.
  MRECT rect = {0, kH, kW, 0};
  // The rectangle above has top = kH and bottom = 0, which is the whole frame in GL coordinates,
  // so this buffer takes all of its rows.
  std::vector<MByte> rgba(static_cast<size_t>(kW) * kH * 4);
  MBITMAP back = {QVCOLOR_ARGB8888, kW, kH, {kW * 4, 0, 0}, {rgba.data(), 0, 0}};
  QVGL_ReadBackParam p = {1, 0, 0, &rect, &back};
  ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), 0u);
  QVGLClear(ctx_, nullptr);
  PaintRows();
  ASSERT_EQ(QVGLDraw(ctx_), 0u);
  MBITMAP frame = {QVCOLOR_ARGB8888, kW, kH, {kW * 4, 0, 0}, {rgba.data(), 0, 0}};
  std::vector<MByte> dummy(static_cast<size_t>(kW) * kH * 4);
  // The frame is pointed at a buffer of its own, so that reading the window cannot overwrite the
  // read-back pixels checked below.
  frame.plane[0] = dummy.data();
  // The return value 5 stands for a window without a presented frame; the draw above went to the
  // two bitmaps instead.
  EXPECT_EQ(QVGLW_ReadHostFrame(window_, &frame), 5u) << "the frame must not be presented";
  for (MInt32 row = 0; row < kH; ++row) {
    const MByte *line = rgb.data() + static_cast<size_t>(row) * pitch;
    // Row 0 of the target is the lowest GL row, so row n has red n * 5, the same order as the
    // read-back without flip.
    const MByte r = static_cast<MByte>(row * 5), g = static_cast<MByte>(255 - row * 5);
    for (MInt32 x = 0; x < kW; ++x) {
      ASSERT_EQ(line[x * 3], r) << row;
      ASSERT_EQ(line[x * 3 + 1], g) << row;
      ASSERT_EQ(line[x * 3 + 2], 7) << row;
    }
    for (MInt32 k = kW * 3; k < pitch; ++k) ASSERT_EQ(line[k], 0xEE);
    ASSERT_EQ(rgba[static_cast<size_t>(row) * kW * 4], r);
  }
  // Formats the read cannot fill are refused; command 5 presents again.
  MBITMAP a8 = {QVCOLOR_GRAY8, kW, kH, {kW, 0, 0}, {rgb.data(), 0, 0}};
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_TARGET, &a8), QVGL_ERR_UNSUPPORTED);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_NO_READ_TARGET, nullptr), 0u);
  // Both settings have to be off for this check: the read target replaces presenting, and the
  // read-back would go on filling its bitmap.
  p.on = 0;
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_READ_BACK, &p), 0u);
  EXPECT_EQ(QVGLDraw(ctx_), 0u);
  std::vector<MByte> presented = Frame();
  // The window frame starts with its top row, which is GL row kH - 1, whereas the two bitmaps
  // above start with GL row 0.
  EXPECT_EQ(presented[0], static_cast<MByte>((kH - 1) * 5));  // top row first
}

TEST_F(QvglGL, SimpleStateCommands) {
  struct Case {
    MInt32 command;
    bool needsArg;
  };
  const MInt32 one = 1;
  const Case withArg[] = {{QVGL_CMD_READ_TARGET, true},
                          {QVGL_CMD_CLEAR_COLOR, true},
                          {QVGL_CMD_DEPTH_TEST, true},
                          {QVGL_CMD_PRIMITIVE, true},
                          {QVGL_CMD_NATIVE, true},
                          {QVGL_CMD_DITHER, true},
                          {QVGL_CMD_READ_BACK, true},
                          {QVGL_CMD_BLEND, true},
                          {QVGL_CMD_FLUSH, true},
                          {QVGL_CMD_STEREO, true},
                          {QVGL_CMD_MAKE_CURRENT_FLAG, true}};
  // Each of these commands reads a value through its pointer, so null must be refused before
  // anything is read.
  for (const Case &c : withArg)
    EXPECT_EQ(QVGLOpenglesState(ctx_, c.command, nullptr), QVGL_ERR_NULL_ARG) << c.command;
  // These numbers belong to no command. They report a bad command and not a null argument,
  // although the pointer is null as well.
  for (MInt32 command : {2, 7, 8, 9, 21, 22, -1, 0x100})
    EXPECT_EQ(QVGLOpenglesState(ctx_, command, nullptr), QVGL_ERR_BAD_COMMAND) << command;
  EXPECT_EQ(QVGLOpenglesState(nullptr, 3, nullptr), QVGL_ERR_NULL_ARG);

  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_SET_FLAG, nullptr), 0u);
  EXPECT_EQ(ctx_->stateFlag, 1);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_CLEAR_FLAG, nullptr), 0u);
  EXPECT_EQ(ctx_->stateFlag, 0);

  // Values 0 to 6 select the primitive listed; larger ones fall back to GL_TRIANGLES, shown here
  // by 7, 9 and 255.
  const struct {
    MUInt8 value;
    MUInt32 mode;
  } prims[] = {{0, GL_POINTS},    {1, GL_LINES},          {2, GL_LINE_LOOP},    {3, GL_LINE_STRIP},
               {4, GL_TRIANGLES}, {5, GL_TRIANGLE_STRIP}, {6, GL_TRIANGLE_FAN}, {7, GL_TRIANGLES},
               {9, GL_TRIANGLES}, {255, GL_TRIANGLES}};
  for (const auto &p : prims) {
    // The primitive and stereo commands are given a pointer to one byte, while the depth, blend,
    // flush and dither commands are given a pointer to an MInt32. The untyped pointer hides a
    // mix-up from the compiler.
    MUInt8 v = p.value;
    EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_PRIMITIVE, &v), 0u);
    EXPECT_EQ(ctx_->primitiveMode, p.mode) << int(p.value);
  }
  MInt32 zero = 0;
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_DEPTH_TEST, &zero), 0u);
  EXPECT_EQ(ctx_->depthTest, 0);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_BLEND, &zero), 0u);
  EXPECT_EQ(ctx_->blending, 0);
  // The command takes a pointer to non-const data, hence the cast; the constant is used again
  // further down and must not be changed by the call.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_FLUSH, const_cast<MInt32 *>(&one)), 0u);
  MUInt8 stereo = 2;
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_STEREO, &stereo), 0u);
  EXPECT_EQ(ctx_->stereoMode, 2);

  // Dither follows its flag at the next frame.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_DITHER, &zero), 0u);
  // The dither command only stores the flag; the GL state changes when the next QVGLClear applies
  // it.
  QVGLClear(ctx_, nullptr);
  EXPECT_EQ(glIsEnabled(GL_DITHER), GL_FALSE);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_DITHER, const_cast<MInt32 *>(&one)), 0u);
  QVGLClear(ctx_, nullptr);
  EXPECT_EQ(glIsEnabled(GL_DITHER), GL_TRUE);

  // Make-current flag 0: QVGLMakeCurrent makes no EGL call (the context stays not current).
  eglMakeCurrent(static_cast<EGLDisplay>(ctx_->eglDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE,
                 EGL_NO_CONTEXT);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_MAKE_CURRENT_FLAG, &zero), 0u);
  // The call reports success although it leaves no context current, so its result alone does not
  // tell whether GL calls can be made.
  EXPECT_EQ(QVGLMakeCurrent(ctx_), 0u);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_MAKE_CURRENT_FLAG, const_cast<MInt32 *>(&one)), 0u);
  // With the flag back at 1 the same call binds the context again.
  EXPECT_EQ(QVGLMakeCurrent(ctx_), 0u);
  EXPECT_EQ(eglGetCurrentContext(), static_cast<EGLContext>(ctx_->eglContext));
  EXPECT_EQ(QVGLMakeCurrent(nullptr), QVGL_ERR_NULL_ARG);
}

TEST_F(QvglGL, SurfaceReleaseAndRecreation) {
  // Re-creation is only for a layer whose surface has been released; while the layer is ready it
  // is refused.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RECREATE_SURFACE, nullptr), QVGL_ERR_RECREATE_READY);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RELEASE_SURFACE, nullptr), 0u);
  EXPECT_EQ(ctx_->ready, 0);
  // Releasing drops the surface and the programs but keeps the EGL context.
  EXPECT_EQ(ctx_->eglSurface, nullptr);
  EXPECT_NE(ctx_->eglContext, nullptr);
  // The cached names are reset to 0, so a later lookup cannot take a deleted program for a built
  // one.
  for (MUInt32 name : ctx_->programs) ASSERT_EQ(name, 0u);
  // A second release, a new EGL set-up and a texture upload are all refused while the surface is
  // gone, the first two with error codes of their own.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RELEASE_SURFACE, nullptr), QVGL_ERR_RELEASE_NOT_READY);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RECREATE_EGL, nullptr), QVGL_ERR_REINIT_NOT_READY);
  MUInt32 name = 0;
  MByte px[4] = {1, 2, 3, 4};
  MBITMAP bm = {QVCOLOR_ARGB8888, 1, 1, {4, 0, 0}, {px, 0, 0}};
  EXPECT_EQ(QVGLInsertTexture(ctx_, &bm, &name, nullptr), QVGL_ERR_NOT_READY);

  // The window came back with another size: the new surface has it.
  QVGL_HostWindow *bigger = QVGLW_CreateHostWindow(80, 60, QVCOLOR_ARGB8888);
  ASSERT_NE(bigger, nullptr);
  QVGL_NativeParam native = {bigger, nullptr};
  // The window has to be handed over before the re-creation, which takes its surface from the
  // window set last.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_NATIVE, &native), 0u);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RECREATE_SURFACE, nullptr), 0u);
  EXPECT_EQ(ctx_->ready, 1);
  GLSL_ProgramKey key = {};
  key.texType = 1;
  // The program slots were 0 after the release, so a name here shows that re-creation built the
  // default program again.
  EXPECT_NE(ctx_->programs[GLSL_GetPropramIndex(&key)], 0u);
  QVGLClear(ctx_, nullptr);
  EXPECT_EQ(QVGLDraw(ctx_), 0u);
  std::vector<MByte> frame = Frame(bigger);
  // 80 * 60 * 4 = 19200 bytes. The last pixel, checked next, exists only if the surface took the
  // size of the new window.
  ASSERT_EQ(frame.size(), 80u * 60u * 4u);
  EXPECT_TRUE(Near({frame.end()[-4], frame.end()[-3], frame.end()[-2], frame.end()[-1]},
                   {10, 200, 30, 255}));

  // A window the platform does not know: re-creation fails and leaves the layer not ready.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RELEASE_SURFACE, nullptr), 0u);
  // The address of a plain integer serves as a pointer that no host window has.
  int notAWindow = 0;
  native = {&notAWindow, nullptr};
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_NATIVE, &native), 0u);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RECREATE_SURFACE, nullptr), QVGL_ERR_SURFACE);
  EXPECT_EQ(ctx_->ready, 0);
  // A failed re-creation leaves the layer in the released state, so handing over a valid window
  // and trying again is enough; no second release is needed.
  native = {window_, nullptr};
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_NATIVE, &native), 0u);
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RECREATE_SURFACE, nullptr), 0u);
  // The surface on this window was released before the failed attempt, and drawing now goes to the
  // fixture's window.
  QVGLW_DestroyHostWindow(bigger);
  QVGLClear(ctx_, nullptr);
  EXPECT_EQ(QVGLDraw(ctx_), 0u);
  EXPECT_EQ(Frame()[1], 200);
}

TEST_F(QvglGL, EGLRecreation) {
  const MByte px[4] = {1, 2, 3, 4};
  MBITMAP bm = {QVCOLOR_ARGB8888, 1, 1, {4, 0, 0}, {const_cast<MByte *>(px), 0, 0}};
  MUInt32 name = 0;
  // A texture exists while EGL is set up anew, so the re-creation is tested on a context that owns
  // GL objects.
  ASSERT_EQ(QVGLInsertTexture(ctx_, &bm, &name, nullptr), 0u);
  const void *oldContext = ctx_->eglContext;
  // Unlike surface re-creation, this command starts from a ready layer and needs no release before
  // it.
  EXPECT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_RECREATE_EGL, nullptr), 0u);
  EXPECT_EQ(ctx_->ready, 1);
  EXPECT_NE(ctx_->eglContext, nullptr);
  // The new context must already be current on return, because the clear below makes GL calls at
  // once.
  EXPECT_EQ(eglGetCurrentContext(), static_cast<EGLContext>(ctx_->eglContext));
  (void)oldContext;
  GLSL_ProgramKey key = {};
  key.texType = 3;
  EXPECT_NE(ctx_->programs[GLSL_GetPropramIndex(&key)], 0u);
  const MByte c[4] = {50, 60, 70, 255};
  QVGLClear(ctx_, c);
  EXPECT_EQ(QVGLDraw(ctx_), 0u);
  // Byte 2 is the blue of the first pixel, 70 in the colour given above.
  EXPECT_EQ(Frame()[2], 70);
}

TEST_F(QvglGL, ReadPixels) {
  QVGLClear(ctx_, nullptr);
  // Four columns by two rows of RGBA are 32 bytes, set to 0 so that a pixel left unwritten would
  // show.
  std::vector<MByte> px(4 * 2 * 4, 0);
  MRECT rect = {1, 3, 5, 1};  // GL coordinates, top above bottom
  EXPECT_EQ(QVGLReadPixels(ctx_, &rect, px.data()), 0u);
  // Bytes 28 to 31 are the last of the eight pixels, so the read covered the whole rectangle.
  EXPECT_TRUE(Near({px[28], px[29], px[30], px[31]}, {10, 200, 30, 255}));
  EXPECT_EQ(QVGLReadPixels(ctx_, nullptr, px.data()), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLReadPixels(ctx_, &rect, nullptr), QVGL_ERR_NULL_ARG);
  MRECT inverted = {5, 1, 1, 3};  // negative size: GL error
  // The size comes out as 1 - 5 = -4 by 1 - 3 = -2. GL rejects negative sizes, and the layer turns
  // that into its own error code.
  EXPECT_EQ(QVGLReadPixels(ctx_, &inverted, px.data()), QVGL_ERR_READ_PIXELS);
}

TEST_F(QvglGL, LogLineFetchesAndClearsTheError) {
  glEnable(0x7FFF);  // not a capability: GL_INVALID_ENUM
  EXPECT_EQ(QVGLLogWrite(2, "gl", 0), 0u);
  // glGetError returns and clears a recorded error. Getting GL_NO_ERROR here means the log call
  // had already fetched the one raised above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // EGL keeps its error apart from GL's, so it needs a failing call of its own: EGL_NO_SURFACE
  // cannot be queried.
  eglQuerySurface(static_cast<EGLDisplay>(ctx_->eglDisplay), EGL_NO_SURFACE, EGL_WIDTH, nullptr);
  EXPECT_EQ(QVGLLogWrite(1, "egl", 0), 0u);
  EXPECT_EQ(eglGetError(), EGL_SUCCESS);
}

// Reads an RGBA texture back through a framebuffer.
std::vector<MByte> ReadTexture(MUInt32 texture, MInt32 w, MInt32 h) {
  // OpenGL ES 2.0 has no call that reads a texture directly, so the texture is attached to a
  // temporary framebuffer and read from there.
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  std::vector<MByte> px(static_cast<size_t>(w) * h * 4);
  // If the texture cannot be rendered to, nothing is read and the caller gets zeros, which its
  // comparisons then report.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // Goes back to the window surface rather than to whatever was bound before, so callers must not
  // rely on another framebuffer staying bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  return px;
}

TEST_F(QvglGL, TextureUploadsAndUpdates) {
  // A 3 x 2 RGBA bitmap with padding at the end of each row.
  const MInt32 pitch = 3 * 4 + 4;
  // Each row has 12 bytes of pixels and 4 of padding. The 0x77 filling would appear in the texture
  // if padding were taken for pixels.
  std::vector<MByte> px(static_cast<size_t>(pitch) * 2, 0x77);
  for (MInt32 y = 0; y < 2; ++y)
    for (MInt32 x = 0; x < 3; ++x) {
      MByte *p = px.data() + y * pitch + x * 4;
      // Red encodes the column and green the row: the pixel at (2, 1) is {21, 101, 3, 255}, so a
      // shifted or swapped row can be told apart.
      p[0] = static_cast<MByte>(10 * x + 1), p[1] = static_cast<MByte>(100 + y), p[2] = 3,
      p[3] = 255;
    }
  MBITMAP bm = {QVCOLOR_ARGB8888, 3, 2, {pitch, 0, 0}, {px.data(), 0, 0}};
  // For rows of 12 bytes GL steps 12 bytes with alignment 1 or 4 and 16 bytes with alignment 8,
  // while the bitmap's pitch is 16 each time. The texture must come out the same in all three
  // cases.
  for (MByte alignment : {MByte{1}, MByte{4}, MByte{8}}) {
    SCOPED_TRACE(int(alignment));
    MUInt32 name = 0;
    ASSERT_EQ(QVGLInsertTexture(ctx_, &bm, &name, &alignment), 0u);
    ASSERT_NE(name, 0u);
    std::vector<MByte> got = ReadTexture(name, 3, 2);
    for (MInt32 y = 0; y < 2; ++y)
      for (MInt32 x = 0; x < 3; ++x) {
        const MByte *q = got.data() + (y * 3 + x) * 4;
        EXPECT_TRUE(Near({q[0], q[1], q[2], q[3]}, {10 * x + 1, 100 + y, 3, 255})) << x << "," << y;
      }
    // Sub-image updates, whole and row by row, land at (x, y).
    for (MInt32 rows : {0, 1}) {
      // The flag chooses between uploading the sub-image in one call and row by row.
      ctx_->rowUpload = rows;
      MByte sub[2 * 4 * 2];
      // The four pixels get the green values 0, 4, 8 and 12, which identifies each one after the
      // upload.
      for (int i = 0; i < 16; i += 4)
        sub[i] = 200, sub[i + 1] = static_cast<MByte>(i), sub[i + 2] = 9, sub[i + 3] = 255;
      MBITMAP sb = {QVCOLOR_ARGB8888, 2, 2, {8, 0, 0}, {sub, 0, 0}};
      // The 2 x 2 block placed at (1, 0) covers columns 1 and 2 of both rows and leaves column 0
      // as it was.
      ASSERT_EQ(QVGLUpdateSubTexture(ctx_, name, 1, 0, &sb), 0u);
      got = ReadTexture(name, 3, 2);
      EXPECT_EQ(got[0], 1);                     // (0, 0) untouched
      EXPECT_EQ(got[4], 200);                   // (1, 0) updated
      EXPECT_EQ(got[(1 * 3 + 2) * 4 + 1], 12);  // (2, 1) is the last sub pixel
    }
    // Puts the flag back, so the next alignment starts with whole uploads.
    ctx_->rowUpload = 0;
    EXPECT_EQ(QVGLDelTexture(ctx_, name), 0u);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
  }
  // Formats and bad input.
  MBITMAP etc = {QVCOLOR_TEXTURE_PAYLOAD, 4, 4, {8, 0, 0}, {px.data(), 0, 0}};
  EXPECT_EQ(QVGLUpdateSubTexture(ctx_, 1, 0, 0, &etc), QVGL_ERR_SUBIMAGE_FORMAT);
  // Three RGBA pixels need 12 bytes per row, one more than this pitch.
  MBITMAP shortPitch = {QVCOLOR_ARGB8888, 3, 2, {11, 0, 0}, {px.data(), 0, 0}};
  MUInt32 name = 0;
  EXPECT_EQ(QVGLInsertTexture(ctx_, &shortPitch, &name, nullptr), QVGL_ERR_INVALID_PARAM);
  EXPECT_EQ(QVGLUpdateSubTexture(ctx_, 1, 0, 0, &shortPitch), QVGL_ERR_INVALID_PARAM);
  EXPECT_EQ(QVGLInsertTexture(nullptr, &bm, &name, nullptr), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLInsertTexture(ctx_, nullptr, &name, nullptr), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLInsertTexture(ctx_, &bm, nullptr, nullptr), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLDelTexture(nullptr, 1), QVGL_ERR_NULL_ARG);
  // Other uploadable formats.
  const struct {
    MUInt32 colorId;
    MInt32 pitch;
  } formats[] = {
      {QVCOLOR_RGB565, 8}, {QVCOLOR_RGB888, 12}, {QVCOLOR_BGR888, 9}, {QVCOLOR_GRAY8, 4}};
  // For 3 pixels the rows need 6, 9, 9 and 3 bytes. The pitches 8, 12 and 4 add padding, while the
  // 9 of QVCOLOR_BGR888 adds none and is not a multiple of 4.
  for (const auto &f : formats) {
    MBITMAP b = {f.colorId, 3, 2, {f.pitch, 0, 0}, {px.data(), 0, 0}};
    MUInt32 n = 0;
    EXPECT_EQ(QVGLInsertTexture(ctx_, &b, &n, nullptr), 0u) << std::hex << f.colorId;
    EXPECT_NE(n, 0u);
    QVGLDelTexture(ctx_, n);
  }
  // ETC1 where the implementation lists it; an unknown compressed format is a GL error and
  // leaves no texture name.
  GLint count = 0;
  glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
  // At least one element is allocated, so the list stays valid when the driver reports no
  // compressed formats.
  std::vector<GLint> list(static_cast<size_t>(count > 0 ? count : 1));
  if (count > 0) glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, list.data());
  bool hasEtc1 = false;
  for (GLint i = 0; i < count; ++i) hasEtc1 = hasEtc1 || list[i] == 0x8D64;
  // The layer's own flag must agree with the driver's list in both directions; the upload is tried
  // only where the format is listed.
  EXPECT_EQ(ctx_->etc1, hasEtc1 ? 1 : 0);
  if (hasEtc1) {
    // One 4 x 4 block of ETC1 takes 8 bytes, so this is the smallest complete image.
    MByte block[8] = {};
    MBITMAP e = {QVCOLOR_TEXTURE_PAYLOAD, 4, 4, {8, 0, 0}, {block, 0, 0}};
    MUInt32 n = 0;
    EXPECT_EQ(QVGLInsertTexture(ctx_, &e, &n, nullptr), 0u);
    QVGLDelTexture(ctx_, n);
  }
  MByte block[8] = {};
  MBITMAP unknown = {0x12345678, 4, 4, {8, 0, 0}, {block, 0, 0}};
  // Starts at a value other than 0, so the check below shows that the failed upload wrote 0 over
  // it.
  MUInt32 n = 99;
  EXPECT_NE(QVGLInsertTexture(ctx_, &unknown, &n, nullptr), 0u);
  EXPECT_EQ(n, 0u);
}

const char kVert[] =
    "attribute vec3 a_position;\n"
    "void main() { gl_Position = vec4(a_position, 1.0); }\n";
// OpenGL ES fragment shaders have no default precision for floats; without the first line the text
// would not compile.
const char kFrag[] =
    "precision mediump float;\n"
    "uniform vec4 u_colour;\n"
    "void main() { gl_FragColor = u_colour; }\n";

TEST_F(QvglGL, ProgramsFromShaderText) {
  char log[256];
  MInt32 slot = -1;
  QVGL_ShaderTexts texts = {kVert, kFrag};
  ASSERT_EQ(QVGLBuildGLSL(ctx_, &texts, &slot, log, sizeof(log)), 0u);
  // Programs built from text get slots of their own, starting at 960, behind those used for
  // key-built programs.
  EXPECT_EQ(slot, 960);
  const MUInt32 program = ctx_->programs[slot];
  EXPECT_GE(glGetUniformLocation(program, "u_colour"), 0);

  // A syntax error: the compiler's log, cut to the caller's size.
  QVGL_ShaderTexts broken = {"void main() { gl_Position = ; }", kFrag};
  // The buffer has 8 bytes but the call is told 6, so the log may use at most 5 characters and a
  // terminator, and byte 6 must keep its 'x'.
  char small[8];
  std::memset(small, 'x', sizeof(small));
  // Stays -1 as long as builds fail: the slot is written only on success.
  MInt32 other = -1;
  EXPECT_EQ(QVGLBuildGLSL(ctx_, &broken, &other, small, 6), QVGL_ERR_VERTEX_SHADER);
  EXPECT_LE(std::strlen(small), 5u);
  EXPECT_EQ(small[6], 'x');
  EXPECT_EQ(other, -1);
  QVGL_ShaderTexts brokenFrag = {kVert, "void main() { gl_FragColor = vec4(; }"};
  // Empties the buffer, so that a non-zero length afterwards can only come from this failing
  // build.
  log[0] = 0;
  EXPECT_EQ(QVGLBuildGLSL(ctx_, &brokenFrag, &other, log, sizeof(log)), QVGL_ERR_FRAGMENT_SHADER);
  EXPECT_GT(std::strlen(log), 0u);
  // A link error (the fragment reads a varying the vertex text does not write).
  QVGL_ShaderTexts unlinked = {kVert,
                               "precision mediump float; varying vec2 v_missing;"
                               "void main() { gl_FragColor = vec4(v_missing, 0.0, 1.0); }"};
  // The log is optional: a null buffer of size 0 still yields the error code.
  const MRESULT linkResult = QVGLBuildGLSL(ctx_, &unlinked, &other, nullptr, 0);
  EXPECT_EQ(linkResult, QVGL_ERR_PROGRAM);

  // 32 slots: the 33rd build is refused.
  for (int i = 1; i < 32; ++i) ASSERT_EQ(QVGLBuildGLSL(ctx_, &texts, &other, nullptr, 0), 0u) << i;
  // The first build took 960 and the 31 in the loop took 961 to 991. The three failed builds used
  // up no slot, or the loop would have run out early.
  EXPECT_EQ(other, 991);
  EXPECT_EQ(QVGLBuildGLSL(ctx_, &texts, &other, nullptr, 0), QVGL_ERR_NO_PROGRAM_SLOT);
  EXPECT_EQ(QVGLDeleteGLSL(ctx_, 970), 0u);
  EXPECT_EQ(QVGLBuildGLSL(ctx_, &texts, &other, nullptr, 0), 0u);
  // The build takes the slot just freed: 970 was the only empty one.
  EXPECT_EQ(other, 970);

  // Slot 0 is treated as a missing argument, whereas 992, one past the last slot, and -1 are
  // reported as out of range.
  EXPECT_EQ(QVGLDeleteGLSL(ctx_, 0), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLDeleteGLSL(nullptr, 960), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLDeleteGLSL(ctx_, 992), QVGL_ERR_INVALID_PARAM);
  EXPECT_EQ(QVGLDeleteGLSL(ctx_, -1), QVGL_ERR_INVALID_PARAM);
  EXPECT_EQ(QVGLBuildGLSL(ctx_, nullptr, &other, nullptr, 0), QVGL_ERR_NULL_ARG);
  // Both texts are required; one of them being null is refused just like a null structure.
  QVGL_ShaderTexts half = {kVert, nullptr};
  EXPECT_EQ(QVGLBuildGLSL(ctx_, &half, &other, nullptr, 0), QVGL_ERR_NULL_ARG);
}

}  // namespace
