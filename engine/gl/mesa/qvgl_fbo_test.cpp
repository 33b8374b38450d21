// Framebuffers, captures and the full-screen passes on Mesa: round trips through framebuffer
// textures and read-back pixels of the plain and the blending pass.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_internal.h"
#include "engine/gl/qvgl_testutil.h"
#include "qvui/qvcolor.h"

using namespace qvgltest;

namespace {

using FboTest = LayerTest;

GLint BoundFramebuffer() {
  GLint fb = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
  return fb;
}

void ClearTo(MByte r, MByte g, MByte b, MByte a) {
  glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// Fills the bottom half of the bound framebuffer (GL rows below h / 2) with one colour and the
// top half with another.
void Halves(MInt32 w, MInt32 h, Rgba bottom, Rgba top) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, w, h / 2);
  ClearTo(bottom.r, bottom.g, bottom.b, bottom.a);
  glScissor(0, h / 2, w, h - h / 2);
  ClearTo(top.r, top.g, top.b, top.a);
  glDisable(GL_SCISSOR_TEST);
}

TEST_F(FboTest, CreateBindDeleteRoundTrip) {
  const MRECT rect = {0, 480, 800, 0};
  QVGL_FBO fbo = {};
  EXPECT_EQ(QVGLCreateFBO(nullptr, &rect, &fbo), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLCreateFBO(ctx_, nullptr, &fbo), QVGL_ERR_NULL_ARG);
  ASSERT_EQ(QVGLCreateFBO(ctx_, &rect, &fbo), 0u);
  EXPECT_NE(fbo.frameBuffer, 0u);
  EXPECT_NE(fbo.depthBuffer, 0u);
  EXPECT_NE(fbo.colorTexture, 0u);
  EXPECT_EQ(BoundFramebuffer(), 0);
  GLint w = 0, h = 0;
  glBindRenderbuffer(GL_RENDERBUFFER, fbo.depthBuffer);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 480);

  ASSERT_EQ(QVGLBindFBO(ctx_, fbo.frameBuffer), 0u);
  EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(fbo.frameBuffer));
  ClearTo(10, 20, 30, 40);
  EXPECT_TRUE(Near(ReadPixel(799, 479), {10, 20, 30, 40}));
  ASSERT_EQ(QVGLBindFBO(ctx_, 0), 0u);
  EXPECT_TRUE(Near(ReadPixel(0, 0), {0, 0, 255, 255}));

  const MUInt32 texture = fbo.colorTexture;
  EXPECT_EQ(QVGLDeleteFBO(nullptr, &fbo), QVGL_ERR_NULL_ARG);
  ASSERT_EQ(QVGLDeleteFBO(ctx_, &fbo), 0u);
  EXPECT_EQ(fbo.frameBuffer, 0u);
  EXPECT_EQ(fbo.depthBuffer, 0u);
  EXPECT_EQ(fbo.colorTexture, texture);  // the owner deletes it
  EXPECT_EQ(glIsTexture(texture), GL_TRUE);
  QVGLDelTexture(ctx_, texture);

  // An incomplete framebuffer (no area) is reported and drawing goes back to the window.
  const MRECT empty = {5, 0, 5, 0};
  QVGL_FBO bad = {};
  EXPECT_EQ(QVGLCreateFBO(ctx_, &empty, &bad), QVGL_ERR_FBO_INCOMPLETE);
  EXPECT_EQ(BoundFramebuffer(), 0);
  QVGLDeleteFBO(ctx_, &bad);
  QVGLDelTexture(ctx_, bad.colorTexture);
  EXPECT_EQ(QVGLBindFBO(nullptr, 0), QVGL_ERR_NULL_ARG);
}

TEST_F(FboTest, FillScreenShowsTheTextureFirstRowOnTop) {
  // A framebuffer of the window's size painted red below, green above; its texture filled over
  // the window lands upside down (texture row 0 at the top).
  const MRECT rect = {0, kH, kW, 0};
  QVGL_FBO fbo = {};
  ASSERT_EQ(QVGLCreateFBO(ctx_, &rect, &fbo), 0u);
  QVGLBindFBO(ctx_, fbo.frameBuffer);
  Halves(kW, kH, {255, 0, 0, 255}, {0, 255, 0, 255});
  QVGLBindFBO(ctx_, 0);
  // Culling of back faces from an earlier draw must not eat half of the quad.
  ctx_->cullMode = 2;
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  EXPECT_EQ(QVGLFillScreen(nullptr, fbo.colorTexture), QVGL_ERR_NULL_ARG);
  ASSERT_EQ(QVGLFillScreen(ctx_, fbo.colorTexture), 0u);
  for (MInt32 x : {0, kW / 2, kW - 1}) {
    EXPECT_TRUE(Near(ReadPixel(x, 0), {0, 255, 0, 255})) << x;
    EXPECT_TRUE(Near(ReadPixel(x, kH - 1), {255, 0, 0, 255})) << x;
    EXPECT_TRUE(Near(ReadPixel(kW - 1 - x, kH / 2 + 2), {255, 0, 0, 255})) << x;
  }
  QVGLDeleteFBO(ctx_, &fbo);
  QVGLDelTexture(ctx_, fbo.colorTexture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FboTest, UpdateTextureKeepsTheFramebufferSize) {
  const MRECT rect = {0, 32, 40, 0};
  QVGL_FBO fbo = {};
  ASSERT_EQ(QVGLCreateFBO(ctx_, &rect, &fbo), 0u);
  const MUInt32 old = fbo.colorTexture;
  // A rectangle given top-down (top below bottom) and of another size: the new texture still has
  // the framebuffer's own 40 x 32.
  const MRECT screen = {0, 0, 64, 48};
  ASSERT_EQ(QVGLUpdateFBOTexure(ctx_, &fbo, &screen), 0u);
  EXPECT_NE(fbo.colorTexture, old);
  EXPECT_EQ(glIsTexture(old), GL_TRUE);
  EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(fbo.frameBuffer));
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  ClearTo(1, 2, 3, 255);
  EXPECT_TRUE(Near(ReadPixel(39, 31), {1, 2, 3, 255}));
  // The fresh texture holds the drawing: fill it over the window.
  QVGLBindFBO(ctx_, 0);
  ASSERT_EQ(QVGLFillScreen(ctx_, fbo.colorTexture), 0u);
  EXPECT_TRUE(Near(ReadPixel(10, 10), {1, 2, 3, 255}));
  EXPECT_EQ(QVGLUpdateFBOTexure(ctx_, nullptr, &screen), QVGL_ERR_NULL_ARG);
  QVGLDeleteFBO(ctx_, &fbo);
  QVGLDelTexture(ctx_, old);
  QVGLDelTexture(ctx_, fbo.colorTexture);
}

TEST_F(FboTest, CaptureCopiesARectangleOfTheFramebuffer) {
  Halves(kW, kH, {200, 0, 0, 255}, {0, 0, 200, 255});
  // Rows 16..31 straddle the halves: the bottom 8 rows red, the top 8 blue.
  const MRECT rect = {8, 32, 24, 16};
  MUInt32 texture = 0;
  EXPECT_EQ(QVGLCaptureTexture(ctx_, nullptr, &texture), QVGL_ERR_NULL_ARG);
  ASSERT_EQ(QVGLCaptureTexture(ctx_, &rect, &texture), 0u);
  ASSERT_NE(texture, 0u);
  ClearTo(0, 0, 0, 255);
  ASSERT_EQ(QVGLFillScreen(ctx_, texture), 0u);
  // Filled over the window upside down: the captured bottom (red) at the top.
  EXPECT_TRUE(Near(ReadPixel(5, kH - 2), {200, 0, 0, 255}));
  EXPECT_TRUE(Near(ReadPixel(60, 1), {0, 0, 200, 255}));
  QVGLDelTexture(ctx_, texture);

  // Not ready: refused. A copy GL refuses leaves no texture.
  ctx_->ready = 0;
  EXPECT_EQ(QVGLCaptureTexture(ctx_, &rect, &texture), QVGL_ERR_NOT_READY);
  ctx_->ready = 1;
  const MRECT tooWide = {0, 10, 1 << 30, 0};
  texture = 99;
  EXPECT_NE(QVGLCaptureTexture(ctx_, &tooWide, &texture), 0u);
  EXPECT_EQ(texture, 0u);
}

// A 1 x 2 texture with the given bottom (row 0) and top texels.
MUInt32 Column(QVGL_Context *ctx, Rgba row0, Rgba row1) {
  const MByte px[8] = {MByte(row0.r), MByte(row0.g), MByte(row0.b), MByte(row0.a),
                       MByte(row1.r), MByte(row1.g), MByte(row1.b), MByte(row1.a)};
  MBITMAP bm = {QVCOLOR_ARGB8888, 1, 2, {4, 0, 0}, {const_cast<MByte *>(px), nullptr, nullptr}};
  MUInt32 name = 0;
  EXPECT_EQ(QVGLInsertTexture(ctx, &bm, &name, nullptr), 0u);
  glBindTexture(GL_TEXTURE_2D, name);
  QVGL_SetTexturePara(0, 0);
  return name;
}

TEST_F(FboTest, ComplexBlendComposesTwoTextures) {
  QVGL_FBO fbo = {};
  EXPECT_EQ(QVGLComplexBlend(ctx_, 0, 0, nullptr), QVGL_ERR_NULL_ARG);
  struct Case {
    const char *name;
    Rgba t1Bottom, t1Top, t2Bottom, t2Top;
    Rgba wantBottom, wantTop;  // window rows 0 and kH - 1
    int tol;
  };
  const Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, clear = {0, 0, 0, 0};
  const Case cases[] = {
      // Texture 1 opaque: its colours, flipped vertically.
      {"opaque over anything", red, green, {0, 0, 255, 255}, {0, 0, 255, 255}, green, red, 0},
      // Texture 1 transparent: texture 2 as it is.
      {"transparent over texture 2", clear, clear, red, green, red, green, 0},
      // Both transparent: transparent, not 0 / 0.
      {"nothing over nothing", clear, clear, clear, clear, clear, clear, 0},
      // Half red over opaque blue: a = 1, rgb = 0.5 * (red - blue) + blue.
      {"half over opaque",
       {255, 0, 0, 128},
       {255, 0, 0, 128},
       {0, 0, 255, 255},
       {0, 0, 255, 255},
       {128, 0, 127, 255},
       {128, 0, 127, 255},
       1},
      // Half red over half green: a = 0.75; r = 0.5 * 1 / 0.75 = 2/3, g = 1 - 2/3.
      {"half over half",
       {255, 0, 0, 128},
       {255, 0, 0, 128},
       {0, 255, 0, 128},
       {0, 255, 0, 128},
       {170, 85, 0, 191},
       {170, 85, 0, 191},
       2},
  };
  GLuint program = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const MUInt32 t1 = Column(ctx_, c.t1Bottom, c.t1Top);
    const MUInt32 t2 = Column(ctx_, c.t2Bottom, c.t2Top);
    ClearTo(9, 9, 9, 9);
    glEnable(GL_BLEND);  // left on by an earlier draw: the pass still writes its result
    ASSERT_EQ(QVGLComplexBlend(ctx_, t1, t2, &fbo), 0u);
    if (!program) program = ctx_->blendProgram;
    EXPECT_EQ(ctx_->blendProgram, program);  // built once
    EXPECT_TRUE(Near(ReadPixel(kW / 2, 0), c.wantBottom, c.tol));
    EXPECT_TRUE(Near(ReadPixel(kW / 2, kH - 1), c.wantTop, c.tol));
    QVGLDelTexture(ctx_, t1);
    QVGLDelTexture(ctx_, t2);
  }
  EXPECT_NE(program, 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
