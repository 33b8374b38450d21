// The engine on Mesa: Init and the GL layer's creation on a host window with the result the
// configuration table gives, clean-up after every allocation failure, and textures of every
// colour format uploaded, updated by sub-rectangle, bound and drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/gl/qvgl_testutil.h"
#include "engine/qvae_engine_testutil.h"
#include "host/gl/qvgl_window_host.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"

#if !defined(__arm__)
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#endif

using namespace qvaetest;

namespace {

[[maybe_unused]] MBITMAP Bitmap(MUInt32 color, MInt32 w, MInt32 h, MByte *data = nullptr,
                                MInt32 pitch = 0) {
  MBITMAP b = {color, w, h, {pitch, 0, 0}, {data, nullptr, nullptr}};
  return b;
}

// ---------------------------------------------------------------------------------------------
// On Mesa.

struct GLEngine {
  EngineFixture f;
  QVGL_HostWindow *window = nullptr;
  MRESULT Start(MUInt8 format, MInt32 w = 16, MInt32 h = 16) {
    window = QVGLW_CreateHostWindow(w, h, QVCOLOR_ARGB8888);
    if (!window || !f.Create(false)) return 0xFFFF;
    QVAE_INIT_PARAM p = InitParam(w, h);
    p.hNativeWindow = window;
    p.pixelFormat = format;
    const MRESULT r = f.vt->Init(f.e, &p);
    if (r != 0) return r;
    return QVGL_QVAE_RegisterES(f.e);
  }
  ~GLEngine() {
    f.Destroy();
    QVGLW_DestroyHostWindow(window);
  }
};

#if !defined(__arm__)
// Draws a texture over the viewport's 8 x 8 corner and reads those pixels (RGBA rows, bottom
// first, matching bitmap rows top first because textures start at their first row).
std::vector<MByte> DrawTexture(MUInt32 name, bool alpha) {
  static const char *vs =
      "attribute vec2 p; varying vec2 t; void main() { t = p * 0.5 + 0.5; "
      "gl_Position = vec4(p, 0.0, 1.0); }";
  const char *fsRGB =
      "precision mediump float; varying vec2 t; uniform sampler2D s; "
      "void main() { gl_FragColor = vec4(texture2D(s, t).rgb, 1.0); }";
  const char *fsA =
      "precision mediump float; varying vec2 t; uniform sampler2D s; "
      "void main() { float a = texture2D(s, t).a; gl_FragColor = vec4(a, a, a, 1.0); }";
  GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
  const char *fs = alpha ? fsA : fsRGB;
  glShaderSource(v, 1, &vs, nullptr);
  glShaderSource(f, 1, &fs, nullptr);
  glCompileShader(v);
  glCompileShader(f);
  GLuint prog = glCreateProgram();
  glAttachShader(prog, v);
  glAttachShader(prog, f);
  glBindAttribLocation(prog, 0, "p");
  glLinkProgram(prog);
  glUseProgram(prog);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const GLfloat quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
  glEnableVertexAttribArray(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, 8, 8);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  std::vector<MByte> px(8 * 8 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glDeleteProgram(prog);
  glDeleteShader(v);
  glDeleteShader(f);
  return px;
}
#endif

TEST(EngineOnMesa, InitCreatesAContextAndReportsTheConfiguration) {
  QVGL_SKIP_WITHOUT_GPU();
#if !defined(__arm__)
  for (MUInt8 format = 0; format <= 5; ++format) {
    GLEngine g;
    const MRESULT r = g.Start(format);
    ASSERT_TRUE(r == 0 || r == QVGL_WARN_CONFIG_DIFFERS) << int(format) << " " << std::hex << r;
    ASSERT_NE(g.f.e->hGL, nullptr);
    EXPECT_EQ(g.f.e->pCreateInfo, nullptr);
    // The result follows the configuration table for what EGL granted.
    QVGL_Context *ctx = g.f.e->hGL;
    EGLint s[5] = {};
    const EGLint attrs[5] = {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE, EGL_ALPHA_SIZE,
                             EGL_SAMPLES};
    for (int i = 0; i < 5; ++i)
      eglGetConfigAttrib(static_cast<EGLDisplay>(ctx->eglDisplay),
                         static_cast<EGLConfig>(ctx->eglConfig), attrs[i], &s[i]);
    const QVGL_ConfigSizes sizes = {s[0], s[1], s[2], s[3], s[4]};
    EXPECT_EQ(r, QVGL_IsConfigGranted(format, 0, &sizes) ? 0u : QVGL_WARN_CONFIG_DIFFERS)
        << int(format);
  }
#endif
}

TEST(EngineOnMesa, EveryAllocationFailureOfInitAndRegisterLeavesNothing) {
  QVGL_SKIP_WITHOUT_GPU();
  for (MInt32 n = 1; n < 200; ++n) {
    GLEngine g;
    g.window = QVGLW_CreateHostWindow(8, 8, QVCOLOR_ARGB8888);
    ASSERT_TRUE(g.f.Create(false));
    QVAE_INIT_PARAM p = InitParam(8, 8);
    p.hNativeWindow = g.window;
    p.pixelFormat = QVGL_FORMAT_ANY;
    QvTestFailAllocation(n);
    MRESULT r = g.f.vt->Init(g.f.e, &p);
    if (r == 0) r = QVGL_QVAE_RegisterES(g.f.e);
    const MInt32 counted = QvTestAllocationCount();
    QvTestFailAllocation(0);
    if (r == 0 && counted < n) break;  // every allocation was passed
    // Whatever failed, Destroy (in ~GLEngine) releases what exists.
  }
}

TEST(EngineOnMesa, TexturesOfEveryFormatLoadUpdateAndDraw) {
  QVGL_SKIP_WITHOUT_GPU();
#if !defined(__arm__)
  GLEngine g;
  const MRESULT r = g.Start(QVGL_FORMAT_RGBA8888);
  ASSERT_TRUE(r == 0 || r == QVGL_WARN_CONFIG_DIFFERS);
  const QVAE_Interface *vt = g.f.vt;
  struct Format {
    MUInt32 color;
    int bpp;
    MByte base[4];   // the pixel bytes of the base colour
    MByte patch[4];  // of the update
    MByte want[3];   // drawn base colour
    MByte wantPatch[3];
    bool alpha;
  };
  const Format formats[] = {
      {QVCOLOR_ARGB8888, 4, {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 0}, {0, 255, 0}, false},
      {QVCOLOR_RGB888, 3, {0, 0, 255}, {255, 255, 0}, {0, 0, 255}, {255, 255, 0}, false},
      // RGB565 little-endian words: pure red 0xF800, pure blue 0x001F.
      {QVCOLOR_RGB565, 2, {0x00, 0xF8}, {0x1F, 0x00}, {255, 0, 0}, {0, 0, 255}, false},
      {QVCOLOR_GRAY8, 1, {0x40}, {0xC0}, {0x40, 0x40, 0x40}, {0xC0, 0xC0, 0xC0}, true},
  };
  for (const Format &fm : formats) {
    std::vector<MByte> pix(8 * 8 * 4), part(4 * 4 * 4);
    const MInt32 pitch = 8 * fm.bpp, ppitch = 4 * fm.bpp;
    for (int i = 0; i < 64; ++i) memcpy(&pix[static_cast<size_t>(i * fm.bpp)], fm.base, fm.bpp);
    for (int i = 0; i < 16; ++i) memcpy(&part[static_cast<size_t>(i * fm.bpp)], fm.patch, fm.bpp);
    MBITMAP bmp = Bitmap(fm.color, 8, 8, pix.data(), pitch);
    MBITMAP patch = Bitmap(fm.color, 4, 4, part.data(), ppitch);
    const MByte one = 1;
    QVAE_TextureKey k = 0;
    ASSERT_EQ(vt->LoadTexture(g.f.e, &bmp, &k, &one), 0u) << std::hex << fm.color;
    ASSERT_EQ(vt->UpdateTexture(g.f.e, k, 2, 3, &patch), 0u);
    QVAE_TextureInfo info;
    ASSERT_EQ(vt->GetTextureInfo(g.f.e, k, &info), 0u);
    ASSERT_NE(info.lGLName, 0);
    const std::vector<MByte> px = DrawTexture(static_cast<GLuint>(info.lGLName), fm.alpha);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool in = x >= 2 && x < 6 && y >= 3 && y < 7;
        const MByte *want = in ? fm.wantPatch : fm.want;
        const MByte *got = &px[static_cast<size_t>((y * 8 + x) * 4)];
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(got[c], want[c], 2) << std::hex << fm.color << " " << x << "," << y;
      }
    // Bound textures cannot be deleted.
    QVAE_ObjectRec obj = {};
    ASSERT_EQ(vt->ObjectBindTexture(g.f.e, &obj, k, nullptr, 0), 0u);
    EXPECT_EQ(vt->DeleteTexture(g.f.e, k), 31u);
    ASSERT_EQ(vt->ObjectUnbindTexture(g.f.e, &obj, 0), 0u);
    ASSERT_EQ(vt->DeleteTexture(g.f.e, k), 0u);
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(info.lGLName)));
  }

  // ETC1 where the implementation offers it: one 4 x 4 block of red (individual mode, base
  // colour 15 in red, table 0, every index +2).
  if (g.f.e->hGL->etc1) {
    MByte block[8] = {0xF0 | 0x0F, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    MBITMAP etc = Bitmap(QVCOLOR_TEXTURE_PAYLOAD, 4, 4, block, 8);
    QVAE_TextureKey k = 0;
    ASSERT_EQ(g.f.vt->LoadTexture(g.f.e, &etc, &k, nullptr), 0u);
    QVAE_TextureInfo info;
    ASSERT_EQ(g.f.vt->GetTextureInfo(g.f.e, k, &info), 0u);
    const std::vector<MByte> px = DrawTexture(static_cast<GLuint>(info.lGLName), false);
    EXPECT_NEAR(px[0], 255, 2);
    EXPECT_NEAR(px[1], 2, 2);
    EXPECT_NEAR(px[2], 2, 2);
    // An update by sub-rectangle is refused for compressed textures and leaves it loaded.
    EXPECT_NE(g.f.vt->UpdateTexture(g.f.e, k, 0, 0, &etc), 0u);
    ASSERT_EQ(g.f.vt->GetTextureInfo(g.f.e, k, &info), 0u);
    EXPECT_EQ(info.lKey, static_cast<MInt32>(k));
  }
  // A bitmap whose lines are shorter than its width is refused and gives its entry up.
  std::vector<MByte> small(16);
  MBITMAP bad = Bitmap(QVCOLOR_ARGB8888, 8, 2, small.data(), 4);
  QVAE_TextureKey k = 0x77;
  EXPECT_NE(vt->LoadTexture(g.f.e, &bad, &k, nullptr), 0u);
  EXPECT_EQ(k, 0u);
  // Textures still loaded at Destroy are deleted with the GL layer (checked by the sanitizers).
  MByte px4[4] = {1, 2, 3, 4};
  MBITMAP tiny = Bitmap(QVCOLOR_ARGB8888, 1, 1, px4, 4);
  ASSERT_EQ(vt->LoadTexture(g.f.e, &tiny, &k, nullptr), 0u);
#endif
}

}  // namespace
