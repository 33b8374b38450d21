// Off-screen rendering, programs built from shader text, their variables and stereo drawing, on
// Mesa through the engine's operation table: a scene of two objects drawn with a custom program
// (one colour uniform each), read back and compared with what the off-screen operations give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/gl/qvgl_testutil.h"
#include "engine/qvae_engine_testutil.h"
#include "engine/qvae_offscreen.h"
#include "engine/qvae_prop.h"
#include "host/gl/qvgl_window_host.h"
#include "qvui/qvcolor.h"
#include "qvui/qvstream.h"
#include "engine_package.h"

#if !defined(__arm__)
#include <GLES2/gl2.h>
#endif

using namespace qvaetest;

namespace {

constexpr MInt32 kW = 64;
constexpr MInt32 kH = 48;

// Positions are drawn as NDC thousandths: A fills the top-left quadrant, B the bottom-right one.
const char kFlatVertex[] =
    "attribute vec3 a_position;\n"
    "void main() { gl_Position = vec4(a_position.xy / 1000.0, 0.0, 1.0); }\n";
// The same through the engine's matrices (for the stereo views).
const char kCameraVertex[] =
    "attribute vec3 a_position;\n"
    "uniform mat4 u_Projection;\n"
    "uniform mat4 u_View;\n"
    "uniform mat4 u_Model;\n"
    "void main() { gl_Position = u_Projection * u_View * u_Model * vec4(a_position, 1.0); }\n";
const char kColourFragment[] =
    "precision mediump float;\n"
    "uniform vec4 u_color;\n"
    "void main() { gl_FragColor = u_color; }\n";

// Samples slot 0 at one point, so that no texture coordinates are needed.
const char kTextureFragment[] =
    "precision mediump float;\n"
    "uniform sampler2D s_texture[5];\n"
    "uniform vec4 u_color;\n"
    "void main() { gl_FragColor = texture2D(s_texture[0], vec2(0.5, 0.5)) * u_color; }\n";

// A full-window quad (positions in normalised device coordinates) showing s_texture[0]; u_flipV
// 1 turns a texture whose rows run top-down upright.
const char kQuadVertex[] =
    "attribute vec3 a_position;\n"
    "uniform float u_flipV;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  v_uv = a_position.xy * 0.5 + 0.5;\n"
    "  v_uv.y = mix(v_uv.y, 1.0 - v_uv.y, u_flipV);\n"
    "  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n"
    "}\n";
const char kQuadFragment[] =
    "precision mediump float;\n"
    "uniform sampler2D s_texture[5];\n"
    "varying vec2 v_uv;\n"
    "void main() { gl_FragColor = texture2D(s_texture[0], v_uv); }\n";

struct Px {
  int r, g, b, a;
  bool operator==(const Px &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Px &o) const { return !(*this == o); }
};
[[maybe_unused]] std::ostream &operator<<(std::ostream &os, const Px &p) {
  return os << p.r << "," << p.g << "," << p.b << "," << p.a;
}

const Px kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255};
const Px kClear = {0, 0, 0, 255};

class OffscreenGL : public ::testing::Test {
 protected:
  void SetUp() override {
    // Camera at (0, 0, 1000) looking at the origin, tan(fov / 2) = 0.5.
    cam_.lCameraID = 1;
    cam_.fFieldOfView = 2.0f * atanf(0.5f);
    cam_.fFar = 5000;
    cam_.fNear = 1;
    cam_.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
    for (int m = 0; m < 2; ++m) {
      MAnimMesh &mesh = meshes_[m];
      mesh.lVertexCount = 4;
      mesh.lTriangleCount = 2;
      mesh.indices = {0x1403, 3, 2, {indices_}};
      mesh.positions = {0x1406, 3, 12, {pos_[m]}};
    }
    mat_.lMaterialID = 1;
    mat_.fOpacity = 1.0f;
    for (int i = 0; i < 2; ++i) {
      MAnimObject &o = objs_[i];
      o.lObjectID = 10 + i;
      o.lMeshIndex = i;
      o.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
      o.lDesignWidth = kW;
      o.lDesignHeight = kH;
    }
    model_.lHead = 1500;
    model_.lCameraCount = 1;
    model_.pCameras = &cam_;
    model_.lMeshCount = 2;
    model_.pMeshes = meshes_;
    model_.lObjectCount = 2;
    model_.pObjects = objs_;
    model_.lMaterialCount = 1;
    model_.pMaterials = &mat_;
  }
  // Starts the engine on a host window and makes the two objects with the given vertex shader.
  void Start(const char *vertex = kFlatVertex) {
    window_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(f_.Create(false));
    QVAE_INIT_PARAM p = InitParam(kW, kH);
    p.hNativeWindow = window_;
    p.pixelFormat = QVGL_FORMAT_RGBA8888;
    ASSERT_EQ(f_.vt->Init(f_.e, &p), 0u);
    const MRESULT r = QVGL_QVAE_RegisterES(f_.e);
    ASSERT_TRUE(r == 0 || r == QVGL_WARN_CONFIG_DIFFERS) << r;
    vt_ = f_.vt;
    pkg_ = qvtest::WritePackage(&model_, 1);
    ASSERT_FALSE(pkg_.empty());
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), static_cast<MInt32>(pkg_.size()));
    ASSERT_EQ(vt_->AttachRes(f_.e, stream_, &res_), 0u);
    QVAE_ProgramSources src = {vertex, kColourFragment};
    ASSERT_EQ(vt_->BuildGLSL(f_.e, &src, &program_, log_), 0u) << log_;
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(vt_->CreateObject(f_.e, res_, 1, 10 + i, &obj_[i]), 0u);
      ASSERT_EQ(vt_->SetObjectProp(f_.e, obj_[i], 0x1035, &program_, 4), 0u);
      SetColour(i, i == 0 ? colourA_ : colourB_);
    }
  }
  void TearDown() override {
    f_.Destroy();
    if (stream_) MStreamClose(stream_);
    QVGLW_DestroyHostWindow(window_);
  }
  void SetColour(int i, const MFloat *rgba) {
    QVAE_GLSLValue v;
    std::memset(&v, 0, sizeof(v));
    v.u.uniform = {0, 4, 1, rgba};
    ASSERT_EQ(vt_->SendGLSLVariable(f_.e, obj_[i], 0, "u_color", &v), 0u);
  }
  MRESULT Frame() {
    MInt32 refresh = 1;
    vt_->SetProp(f_.e, 0x100A, &refresh, 4);
    return vt_->DoStep(f_.e);
  }
#if !defined(__arm__)
  // The bound framebuffer's pixels, GL rows (bottom first).
  static std::vector<MByte> ReadAll(MInt32 w = kW, MInt32 h = kH) {
    std::vector<MByte> px(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  static Px At(const std::vector<MByte> &px, MInt32 w, MInt32 x, MInt32 y) {
    const MByte *p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // A texture's pixels, read through a framebuffer of its own.
  static std::vector<MByte> ReadTexture(MUInt32 name, MInt32 w, MInt32 h) {
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<MByte> px = ReadAll(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    return px;
  }
#endif
  // What the fixture draws at a GL pixel (x, y from the bottom), objects chosen by mask.
  static Px Expected(MInt32 x, MInt32 y, int mask) {
    if ((mask & 1) && x < kW / 2 && y >= kH / 2) return kRed;
    if ((mask & 2) && x >= kW / 2 && y < kH / 2) return kGreen;
    return kClear;
  }

  MAnimCamera cam_ = {};
  MAnimMesh meshes_[2] = {};
  float pos_[2][12] = {{-1000, 0, 0, 0, 0, 0, 0, 1000, 0, -1000, 1000, 0},
                       {0, -1000, 0, 1000, -1000, 0, 1000, 0, 0, 0, 0, 0}};
  MUInt16 indices_[6] = {0, 1, 2, 0, 2, 3};
  MAnimMaterial mat_ = {};
  MAnimObject objs_[2] = {};
  MAnim3DModel model_ = {};
  MFloat colourA_[4] = {1, 0, 0, 1};
  MFloat colourB_[4] = {0, 1, 0, 1};
  EngineFixture f_;
  const QVAE_Interface *vt_ = nullptr;
  QVGL_HostWindow *window_ = nullptr;
  std::vector<MByte> pkg_;
  MStream stream_ = nullptr;
  MInt32 res_ = 0;
  MInt32 program_ = 0;
  MChar log_[QVAE_GLSL_LOG_SIZE] = {};
  QVAE_Object obj_[2] = {};
};

TEST_F(OffscreenGL, BuildGLSLCodesAndLog) {
  QVGL_SKIP_WITHOUT_GPU();
  Start();
  EXPECT_GE(program_, QVGL_BUILT_PROGRAM_FIRST);
  QVAE_ProgramSources bad = {kFlatVertex, "void main() { gl_FragColor = vec4(1.0) }"};
  MInt32 key = 0;
  std::memset(log_, 0x7F, sizeof(log_));
  EXPECT_EQ(vt_->BuildGLSL(f_.e, &bad, &key, log_), static_cast<MRESULT>(QVGL_ERR_FRAGMENT_SHADER));
  // The compiler's log, terminated within the caller's buffer.
  EXPECT_NE(std::memchr(log_, 0, sizeof(log_)), nullptr);
  EXPECT_GT(std::strlen(log_), 0u);
  EXPECT_EQ(vt_->BuildGLSL(f_.e, &bad, &key, nullptr),
            static_cast<MRESULT>(QVGL_ERR_FRAGMENT_SHADER));
  QVAE_ProgramSources none = {kFlatVertex, nullptr};
  EXPECT_EQ(vt_->BuildGLSL(f_.e, &none, &key, log_), 2u);
  EXPECT_EQ(vt_->BuildGLSL(f_.e, nullptr, &key, log_), 2u);
  // 32 programs fit; the 33rd does not.
  QVAE_ProgramSources good = {kFlatVertex, kColourFragment};
  for (int i = 1; i < QVGL_BUILT_PROGRAM_COUNT; ++i)
    ASSERT_EQ(vt_->BuildGLSL(f_.e, &good, &key, log_), 0u) << i;
  EXPECT_EQ(vt_->BuildGLSL(f_.e, &good, &key, log_),
            static_cast<MRESULT>(QVGL_ERR_NO_PROGRAM_SLOT));
}

TEST_F(OffscreenGL, SendGLSLVariableChangesTheFrame) {
  QVGL_SKIP_WITHOUT_GPU();
  Start();
#if !defined(__arm__)
  ASSERT_EQ(Frame(), 0u);
  std::vector<MByte> px = ReadAll();
  EXPECT_EQ(At(px, kW, 4, kH - 4), kRed);
  EXPECT_EQ(At(px, kW, kW - 4, 4), kGreen);
  EXPECT_EQ(At(px, kW, 4, 4), kClear);
  // Sending the variable again with a new descriptor: the new value is drawn, one entry kept.
  MFloat blue[4] = {0, 0, 1, 1};
  SetColour(0, blue);
  EXPECT_EQ(obj_[0]->lGLSLVarCount, 1);
  ASSERT_EQ(Frame(), 0u);
  px = ReadAll();
  EXPECT_EQ(At(px, kW, 4, kH - 4), kBlue);
  EXPECT_EQ(At(px, kW, kW - 4, 4), kGreen);
#endif
}

TEST_F(OffscreenGL, SendGLSLVariableLimits) {
  QVGL_SKIP_WITHOUT_GPU();
  Start();
  QVAE_GLSLValue v;
  std::memset(&v, 0, sizeof(v));
  MFloat one = 1.0f;
  v.u.uniform = {0, 1, 1, &one};
  char name[40];
  for (int i = 1; i < QVAE_GLSL_VARIABLES; ++i) {
    std::snprintf(name, sizeof(name), "u_v%d", i);
    ASSERT_EQ(vt_->SendGLSLVariable(f_.e, obj_[0], 0, name, &v), 0u) << i;
  }
  EXPECT_EQ(obj_[0]->lGLSLVarCount, QVAE_GLSL_VARIABLES);
  EXPECT_EQ(vt_->SendGLSLVariable(f_.e, obj_[0], 0, "u_seventeenth", &v), 2u);
  // The same name with another type is another variable.
  EXPECT_EQ(vt_->SendGLSLVariable(f_.e, obj_[0], 1, "u_color", &v), 2u);
  // An existing one can still be sent again.
  EXPECT_EQ(vt_->SendGLSLVariable(f_.e, obj_[0], 0, "u_color", &v), 0u);
  // Names of 34 characters fit, 35 do not.
  const char n34[] = "u_abcdefghijklmnopqrstuvwxyz012345";
  const char n35[] = "u_abcdefghijklmnopqrstuvwxyz0123456";
  static_assert(sizeof(n34) == 35, "34 characters");
  EXPECT_EQ(vt_->SendGLSLVariable(f_.e, obj_[1], 0, n35, &v), 2u);
  EXPECT_EQ(vt_->SendGLSLVariable(f_.e, obj_[1], 0, n34, &v), 0u);
  EXPECT_EQ(vt_->SendGLSLVariable(f_.e, obj_[1], 0, nullptr, &v), 2u);
  EXPECT_EQ(vt_->SendGLSLVariable(f_.e, obj_[1], 0, "u_x", nullptr), 2u);
  // An object without a custom program takes none.
  MInt32 zero = 0;
  ASSERT_EQ(vt_->SetObjectProp(f_.e, obj_[1], 0x1035, &zero, 4), 0u);
  EXPECT_EQ(vt_->SendGLSLVariable(f_.e, obj_[1], 0, "u_color", &v), 2u);
}

TEST_F(OffscreenGL, RenderToBitmapEqualsTheReadBack) {
  QVGL_SKIP_WITHOUT_GPU();
  Start();
#if !defined(__arm__)
  ASSERT_EQ(Frame(), 0u);
  const std::vector<MByte> frame = ReadAll();
  // A pitch wider than the row, padding that must stay untouched.
  const MInt32 pitch = kW * 4 + 12;
  std::vector<MByte> mem(static_cast<size_t>(pitch) * kH, 0xCD);
  MBITMAP bmp = {QVCOLOR_ARGB8888, kW, kH, {pitch, 0, 0}, {mem.data(), nullptr, nullptr}};
  QVAE_BitmapRequest req;
  std::memset(&req, 0, sizeof(req));
  req.rect[2] = kW;
  req.rect[3] = kH;
  ASSERT_EQ(vt_->RenderToBitmap(f_.e, &req, &bmp), 0u);
  for (MInt32 y = 0; y < kH; ++y) {
    const MByte *row = &mem[static_cast<size_t>(y) * pitch];
    ASSERT_EQ(std::memcmp(row, &frame[static_cast<size_t>(kH - 1 - y) * kW * 4], kW * 4), 0)
        << "row " << y;
    for (MInt32 k = kW * 4; k < pitch; ++k) ASSERT_EQ(row[k], 0xCD);
  }
  // With objects: only those are drawn, on the request's clear colour, into a sub-rectangle.
  std::fill(mem.begin(), mem.end(), 0xCD);
  QVAE_Object only[1] = {obj_[1]};
  req.phObjects = only;
  req.lObjectCount = 1;
  req.rect[0] = 8;
  req.rect[1] = 4;  // screen rows 4..43, columns 8..63
  req.clearColor[3] = 255;
  ASSERT_EQ(vt_->RenderToBitmap(f_.e, &req, &bmp), 0u);
  for (MInt32 y = 0; y < 40; ++y)
    for (MInt32 x = 0; x < 56; ++x) {
      const MByte *p = &mem[static_cast<size_t>(y) * pitch + x * 4];
      const Px got = {p[0], p[1], p[2], p[3]};
      ASSERT_EQ(got, Expected(8 + x, kH - 1 - (4 + y), 2)) << x << "," << y;
    }
  // The composed render of the two objects gives both.
  QVAE_Object both[2] = {obj_[0], obj_[1]};
  req.phObjects = both;
  req.lObjectCount = 2;
  req.rect[0] = 0;
  req.rect[1] = 0;
  req.lMode = 1;
  ASSERT_EQ(vt_->RenderToBitmap(f_.e, &req, &bmp), 0u);
  // The first object under the blended others: the scene as drawn, on transparent black.
  for (MInt32 y = 0; y < kH; ++y)
    for (MInt32 x = 0; x < kW; ++x) {
      const MByte *p = &mem[static_cast<size_t>(y) * pitch + x * 4];
      Px want = Expected(x, kH - 1 - y, 3);
      if (want == kClear) want.a = 0;
      // The flipped, linearly filtered lookups of the passes may soften the edge rows a little.
      const int tol = (y == kH / 2 || y == kH / 2 - 1) ? 8 : 0;
      ASSERT_LE(std::abs(p[0] - want.r), tol) << x << "," << y;
      ASSERT_LE(std::abs(p[1] - want.g), tol) << x << "," << y;
      ASSERT_LE(std::abs(p[2] - want.b), tol) << x << "," << y;
      ASSERT_LE(std::abs(p[3] - want.a), tol) << x << "," << y;
    }
  // Requests that cannot be served.
  req.lMode = 0;
  bmp.colorId = QVCOLOR_RGB888;
  EXPECT_EQ(vt_->RenderToBitmap(f_.e, &req, &bmp), 3u);
  bmp.colorId = QVCOLOR_ABGR8888;
  bmp.width = kW - 1;
  EXPECT_EQ(vt_->RenderToBitmap(f_.e, &req, &bmp), 2u);
  bmp.width = kW;
  req.rect[2] = req.rect[0];  // empty
  EXPECT_EQ(vt_->RenderToBitmap(f_.e, &req, &bmp), 2u);
#endif
}

TEST_F(OffscreenGL, RenderToTextureCapturesTheScreenAndObjects) {
  QVGL_SKIP_WITHOUT_GPU();
  Start();
#if !defined(__arm__)
  ASSERT_EQ(Frame(), 0u);
  const std::vector<MByte> frame = ReadAll();
  // No objects: the screen region, flipped.
  const MInt32 rect[4] = {16, 8, 48, 40};  // 32 x 32, screen rows 8..39
  QVAE_RenderRequest req = {nullptr, 0, rect, {0, 0, 0, 255}, 0};
  QVAE_TextureKey key = 0;
  ASSERT_EQ(vt_->RenderToTexture(f_.e, &req, &key), 0u);
  QVAE_TextureInfo info;
  ASSERT_EQ(vt_->GetTextureInfo(f_.e, key, &info), 0u);
  EXPECT_EQ(info.lFlipped, 1);
  EXPECT_EQ(info.lWidth, 32);
  EXPECT_EQ(info.lHeight, 32);
  EXPECT_EQ(info.lColorID, QVCOLOR_ABGR8888);
  std::vector<MByte> tex = ReadTexture(static_cast<MUInt32>(info.lGLName), 32, 32);
  for (MInt32 y = 0; y < 32; ++y)
    for (MInt32 x = 0; x < 32; ++x)
      ASSERT_EQ(At(tex, 32, x, y), At(frame, kW, 16 + x, kH - 40 + y)) << x << "," << y;
  // With an object: only that object, on the request's colour.
  QVAE_Object only[1] = {obj_[0]};
  req.phObjects = only;
  req.lObjectCount = 1;
  ASSERT_EQ(vt_->RenderToTexture(f_.e, &req, &key), 0u);
  ASSERT_EQ(vt_->GetTextureInfo(f_.e, key, &info), 0u);
  EXPECT_EQ(info.lFlipped, 1);
  tex = ReadTexture(static_cast<MUInt32>(info.lGLName), 32, 32);
  for (MInt32 y = 0; y < 32; ++y)
    for (MInt32 x = 0; x < 32; ++x)
      ASSERT_EQ(At(tex, 32, x, y), Expected(16 + x, kH - 40 + y, 1)) << x << "," << y;
  EXPECT_EQ(vt_->DeleteTexture(f_.e, key), 0u);
  // Bad requests.
  EXPECT_EQ(vt_->RenderToTexture(f_.e, nullptr, &key), 2u);
  req.plRect = nullptr;
  EXPECT_EQ(vt_->RenderToTexture(f_.e, &req, &key), 2u);
#endif
}

// The composed texture has the framebuffer's own size (a screen rectangle gave it a negative
// height before), and shows the scene's objects.
TEST_F(OffscreenGL, ComposedTextureHasTheFramebufferSize) {
  QVGL_SKIP_WITHOUT_GPU();
  Start();
#if !defined(__arm__)
  ASSERT_EQ(Frame(), 0u);
  const MInt32 rect[4] = {0, 0, 32, 24};
  QVAE_Object both[2] = {obj_[0], obj_[1]};
  QVAE_RenderRequest req = {both, 2, rect, {0, 0, 0, 0}, 1};
  QVAE_TextureKey key = 0;
  ASSERT_EQ(vt_->RenderToTexture(f_.e, &req, &key), 0u);
  QVAE_TextureInfo info;
  ASSERT_EQ(vt_->GetTextureInfo(f_.e, key, &info), 0u);
  EXPECT_EQ(info.lWidth, kW);
  EXPECT_EQ(info.lHeight, kH);
  EXPECT_EQ(info.lFlipped, 0);
  ASSERT_NE(info.lGLName, 0);
  // The framebuffer drew into a fresh texture, not into the one the key now owns.
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(f_.e->pCompositeFBOs[i].colorTexture, static_cast<MUInt32>(info.lGLName));
  const std::vector<MByte> tex = ReadTexture(static_cast<MUInt32>(info.lGLName), kW, kH);
  int red = 0, green = 0;
  for (MInt32 y = 0; y < kH; ++y)
    for (MInt32 x = 0; x < kW; ++x) {
      const Px p = At(tex, kW, x, y);
      if (p == kRed) ++red;
      if (p == kGreen) ++green;
    }
  // The passes sample flipped with linear filtering: the row at an object's edge may blend.
  EXPECT_GE(red, kW * kH / 4 - kW / 2);
  EXPECT_GE(green, kW * kH / 4 - kW / 2);
  // A second composed render reuses the framebuffers and gives a new texture.
  QVAE_TextureKey key2 = 0;
  ASSERT_EQ(vt_->RenderToTexture(f_.e, &req, &key2), 0u);
  EXPECT_NE(key2, key);
#endif
}

TEST_F(OffscreenGL, ClearScreenClearsAndPresents) {
  QVGL_SKIP_WITHOUT_GPU();
  Start();
#if !defined(__arm__)
  const MByte colour[4] = {10, 20, 30, 255};
  EXPECT_EQ(vt_->ClearScreen(f_.e, 0, colour), 0u);
  EXPECT_EQ(vt_->ClearScreen(f_.e, 2, colour), 0u);
  const std::vector<MByte> px = ReadAll();
  EXPECT_EQ(At(px, kW, 5, 5), (Px{10, 20, 30, 255}));
  EXPECT_EQ(vt_->ClearScreen(nullptr, 1, colour), 2u);
#endif
}

// Stereo mode 2 puts each eye into its half; mode 1 interleaves the eyes by screen column.
TEST_F(OffscreenGL, StereoModes) {
  QVGL_SKIP_WITHOUT_GPU();
  Start(kCameraVertex);
#if !defined(__arm__)
  MUInt8 mode = 2;
  ASSERT_EQ(vt_->SetProp(f_.e, 0x1044, &mode, 1), 0u);
  ASSERT_EQ(Frame(), 0u);
  std::vector<MByte> px = ReadAll();
  int leftRed = 0, rightRed = 0;
  for (MInt32 y = 0; y < kH; ++y)
    for (MInt32 x = 0; x < kW; ++x)
      if (At(px, kW, x, y) == kRed) ++(x < kW / 2 ? leftRed : rightRed);
  EXPECT_GT(leftRed, 0);
  EXPECT_GT(rightRed, 0);

  mode = 1;
  ASSERT_EQ(vt_->SetProp(f_.e, 0x1044, &mode, 1), 0u);
  ASSERT_NE(f_.e->pLeftEyeFBO, nullptr);
  // Wide eyes and a convergence behind the objects, so that the views differ visibly.
  MFloat v = 1.0f;
  vt_->SetProp(f_.e, 0x104C, &v, 4);
  vt_->SetProp(f_.e, 0x104E, &v, 4);
  ASSERT_EQ(Frame(), 0u);
  EXPECT_NE(f_.e->lStereoProgram, 0);
  px = ReadAll();
  // Even columns come from the left eye, odd ones from the right: somewhere along a row the
  // colour changes at every column.
  int alternations = 0;
  for (MInt32 y = 0; y < kH; ++y)
    for (MInt32 x = 1; x + 1 < kW; ++x) {
      const Px a = At(px, kW, x - 1, y), b = At(px, kW, x, y), c = At(px, kW, x + 1, y);
      if (a == c && !(a == b)) ++alternations;
    }
  EXPECT_GT(alternations, 0);
  // Column by column the frame is the left eye's view (even columns) or the right eye's (odd),
  // and the two views differ.
  const std::vector<MByte> left = ReadTexture(f_.e->pLeftEyeFBO->colorTexture, kW, kH);
  const std::vector<MByte> right = ReadTexture(f_.e->pRightEyeFBO->colorTexture, kW, kH);
  EXPECT_NE(left, right);
  for (MInt32 y = 0; y < kH; ++y)
    for (MInt32 x = 0; x < kW; ++x)
      ASSERT_EQ(At(px, kW, x, y), At(x % 2 == 0 ? left : right, kW, x, y)) << x << "," << y;
  mode = 0;
  ASSERT_EQ(vt_->SetProp(f_.e, 0x1044, &mode, 1), 0u);
  EXPECT_EQ(f_.e->pLeftEyeFBO, nullptr);
#endif
}

// Suspend and resume: releasing the surface and restoring it keeps the programs built from text
// (the layer builds them again from their kept texts into the same slots) and the textures (the
// EGL context stays), so the next frame reads back the same. Object B samples a texture bound to
// its slot 0.
TEST_F(OffscreenGL, SuspendAndResumeKeepTheFrame) {
  QVGL_SKIP_WITHOUT_GPU();
  Start();
#if !defined(__arm__)
  QVAE_ProgramSources textured = {kFlatVertex, kTextureFragment};
  MInt32 texProgram = 0;
  ASSERT_EQ(vt_->BuildGLSL(f_.e, &textured, &texProgram, log_), 0u) << log_;
  ASSERT_EQ(vt_->SetObjectProp(f_.e, obj_[1], 0x1035, &texProgram, 4), 0u);
  static const MFloat kWhite[4] = {1, 1, 1, 1};
  SetColour(1, kWhite);
  std::vector<MByte> texel = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  MBITMAP bmp = {QVCOLOR_ARGB8888, 2, 2, {8, 0, 0}, {texel.data(), nullptr, nullptr}};
  QVAE_TextureKey key = 0;
  ASSERT_EQ(vt_->LoadTexture(f_.e, &bmp, &key, nullptr), 0u);
  ASSERT_EQ(vt_->ObjectBindTexture(f_.e, obj_[1], key, nullptr, 0), 0u);
  ASSERT_EQ(Frame(), 0u);
  const std::vector<MByte> before = ReadAll();
  ASSERT_EQ(At(before, kW, 4, kH - 4), kRed);
  ASSERT_EQ(At(before, kW, kW - 4, 4), kBlue);  // the texture times the colour white

  MInt32 any = 0;
  QVGL_NativeParam native = {window_, nullptr};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(vt_->SetProp(f_.e, 0x1028, &any, 4), 0u);
    ASSERT_EQ(vt_->SetProp(f_.e, 0x1029, &native, sizeof(native)), 0u);
    ASSERT_EQ(Frame(), 0u);
    EXPECT_EQ(ReadAll(), before);
  }
  // The slots stay taken while their texts are kept: a new build gets another slot.
  MInt32 other = 0;
  ASSERT_EQ(vt_->BuildGLSL(f_.e, &textured, &other, log_), 0u);
  EXPECT_NE(other, program_);
  EXPECT_NE(other, texProgram);

  // Re-creating EGL ends the old context: programs come back from their texts, the texture's GL
  // name is forgotten (GetTextureInfo reports 0) until its owner loads it again.
  ASSERT_EQ(vt_->SetProp(f_.e, 0x1022, &native, sizeof(native)), 0u);
  QVAE_TextureInfo info;
  ASSERT_EQ(vt_->GetTextureInfo(f_.e, key, &info), 0u);
  EXPECT_EQ(info.lKey, static_cast<MInt32>(key));
  EXPECT_EQ(info.lGLName, 0);
  ASSERT_EQ(Frame(), 0u);
  std::vector<MByte> after = ReadAll();
  EXPECT_EQ(At(after, kW, 4, kH - 4), kRed);
  ASSERT_EQ(vt_->ObjectUnbindTexture(f_.e, obj_[1], 0), 0u);
  ASSERT_EQ(vt_->DeleteTexture(f_.e, key), 0u);
  ASSERT_EQ(vt_->LoadTexture(f_.e, &bmp, &key, nullptr), 0u);
  ASSERT_EQ(vt_->ObjectBindTexture(f_.e, obj_[1], key, nullptr, 0), 0u);
  ASSERT_EQ(Frame(), 0u);
  EXPECT_EQ(ReadAll(), before);
#endif
}

// The textures of both RenderToTexture modes, drawn on a full-window quad, show the scene: a
// capture's rows run bottom-up (flipped flag 1) as GL's do, a composed texture's top-down.
TEST_F(OffscreenGL, RenderedTexturesDrawnOnAQuadShowTheScene) {
  QVGL_SKIP_WITHOUT_GPU();
  Start();
#if !defined(__arm__)
  ASSERT_EQ(Frame(), 0u);
  const std::vector<MByte> scene = ReadAll();
  QVAE_ProgramSources quadSrc = {kQuadVertex, kQuadFragment};
  MInt32 quadProgram = 0;
  ASSERT_EQ(vt_->BuildGLSL(f_.e, &quadSrc, &quadProgram, log_), 0u) << log_;
  static const MFloat kCorners[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  static const MUInt16 kQuad[6] = {0, 1, 2, 0, 2, 3};
  MAnimMesh mesh = {};
  mesh.lVertexCount = 4;
  mesh.lTriangleCount = 2;
  mesh.indices = {0x1403, 1, 2, {const_cast<MUInt16 *>(kQuad)}};
  mesh.positions = {0x1406, 3, 12, {const_cast<MFloat *>(kCorners)}};
  const MInt32 rect[4] = {0, 0, kW, kH};
  QVAE_Object both[2] = {obj_[0], obj_[1]};
  for (MInt32 mode : {0, 1}) {
    SCOPED_TRACE(mode);
    QVAE_RenderRequest req = {both, 2, rect, {0, 0, 0, 255}, mode};
    QVAE_TextureKey key = 0;
    ASSERT_EQ(vt_->RenderToTexture(f_.e, &req, &key), 0u);
    QVAE_TextureInfo info;
    ASSERT_EQ(vt_->GetTextureInfo(f_.e, key, &info), 0u);
    EXPECT_EQ(info.lFlipped, mode == 0 ? 1 : 0);
    QVAE_TextureEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.dwKey = key;
    entry.dwGLName = static_cast<MUInt32>(info.lGLName);
    entry.byState = 5;
    entry.dwColorID = static_cast<MUInt32>(info.lColorID);
    entry.lWidth = info.lWidth;
    entry.lHeight = info.lHeight;
    const MFloat flipV = info.lFlipped ? 0.0f : 1.0f;
    QVAE_GLSLUniformValue flipValue = {0, 1, 1, &flipV};
    QVAE_GLSLVariable var;
    std::memset(&var, 0, sizeof(var));
    var.byType = 0;
    std::strcpy(var.szName, "u_flipV");
    var.lLocation = -1;
    var.pValue = &flipValue;
    QVAE_RenderItem item;
    std::memset(&item, 0, sizeof(item));
    item.fAlphaTest = -1.0f;
    item.pMesh = &mesh;
    QVGLU_LoadIdentityf(&item.model);
    for (MFloat &c : item.color) c = 1.0f;
    item.textures[0].pEntry = &entry;
    item.lProgramKey = quadProgram;
    item.pGLSLVars = &var;
    item.lGLSLVarCount = 1;
    ASSERT_EQ(f_.e->gl.QVGLBindFBO(f_.e->hGL, 0), 0u);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_EQ(f_.e->gl.QVGLProcess(f_.e->hGL, &item), 0u);
    const std::vector<MByte> drawn = ReadAll();
    for (MInt32 y = 0; y < kH; ++y)
      for (MInt32 x = 0; x < kW; ++x) {
        Px want = At(scene, kW, x, y), got = At(drawn, kW, x, y);
        // The composed passes sample with linear filtering: the rows at the objects' edge may
        // blend; the clear colour there is transparent black.
        if (mode == 1 && (y == kH / 2 || y == kH / 2 - 1)) continue;
        if (mode == 1 && want == kClear) want.a = 0;
        ASSERT_EQ(got, want) << x << "," << y;
      }
    EXPECT_EQ(vt_->DeleteTexture(f_.e, key), 0u);
  }
#endif
}

// A composed render after an EGL re-creation makes its framebuffers anew in the new context
// instead of binding names of the old one.
TEST_F(OffscreenGL, ComposedRenderAfterEGLRecreation) {
  QVGL_SKIP_WITHOUT_GPU();
  Start();
#if !defined(__arm__)
  ASSERT_EQ(Frame(), 0u);
  const MInt32 rect[4] = {0, 0, kW, kH};
  QVAE_Object both[2] = {obj_[0], obj_[1]};
  QVAE_RenderRequest req = {both, 2, rect, {0, 0, 0, 0}, 1};
  QVAE_TextureKey key = 0;
  ASSERT_EQ(vt_->RenderToTexture(f_.e, &req, &key), 0u);
  ASSERT_NE(f_.e->pCompositeFBOs, nullptr);
  QVGL_NativeParam native = {window_, nullptr};
  ASSERT_EQ(vt_->SetProp(f_.e, 0x1022, &native, sizeof(native)), 0u);
  EXPECT_EQ(f_.e->pCompositeFBOs, nullptr);
  ASSERT_EQ(Frame(), 0u);
  ASSERT_EQ(vt_->RenderToTexture(f_.e, &req, &key), 0u);
  QVAE_TextureInfo info;
  ASSERT_EQ(vt_->GetTextureInfo(f_.e, key, &info), 0u);
  ASSERT_NE(info.lGLName, 0);
  const std::vector<MByte> tex = ReadTexture(static_cast<MUInt32>(info.lGLName), kW, kH);
  int red = 0, green = 0;
  for (MInt32 y = 0; y < kH; ++y)
    for (MInt32 x = 0; x < kW; ++x) {
      const Px p = At(tex, kW, x, y);
      if (p == kRed) ++red;
      if (p == kGreen) ++green;
    }
  EXPECT_GE(red, kW * kH / 4 - kW / 2);
  EXPECT_GE(green, kW * kH / 4 - kW / 2);
#endif
}

}  // namespace
