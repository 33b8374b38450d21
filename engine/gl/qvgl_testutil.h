// Test helpers of the GL layer's draw, framebuffer and hit tests: a layer context on a host
// window, render items and meshes built in code, pixel read-back.
#ifndef QVUI_ENGINE_GL_QVGL_TESTUTIL_H
#define QVUI_ENGINE_GL_QVGL_TESTUTIL_H

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_records.h"
#include "host/gl/qvgl_window_host.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"

namespace qvgltest {

// Stands for an engine object in items: the GL layer only passes its address on (hit results).
struct ObjectToken {
  MInt32 unused;
};
inline struct _tag_QVAE_Object *AsObject(ObjectToken *t) {
  return reinterpret_cast<struct _tag_QVAE_Object *>(t);
}
// Stands for an engine camera node: the GL layer compares its address only.
struct CameraToken {
  MInt32 unused;
};

#if defined(__arm__)
#define QVGL_SKIP_WITHOUT_GPU() GTEST_SKIP() << "no GL driver under qemu"
#else
#define QVGL_SKIP_WITHOUT_GPU() (void)0
#endif

constexpr MInt32 kW = 64;
constexpr MInt32 kH = 48;

// A creation record on the heap, as the engine's Init makes it.
inline QVAE_GLCreateInfo *MakeInfo(QVGL_HostWindow *window, MUInt8 format, MInt32 h = kH) {
  auto *info = static_cast<QVAE_GLCreateInfo *>(MMemAlloc(nullptr, sizeof(QVAE_GLCreateInfo)));
  std::memset(info, 0, sizeof(*info));
  const MByte color[4] = {10, 200, 30, 255};
  std::memcpy(info->clearColor, color, 4);
  info->quality = 1;
  info->viewport[0] = 0;
  info->viewport[1] = h;
  info->viewport[2] = window ? window->width : kW;
  info->viewport[3] = 0;
  info->hNativeWindow = window;
  info->pixelFormat = format;
  info->eglEnable = 1;
  return info;
}

inline void FreeInfo(QVAE_GLCreateInfo *info) {
  if (!info) return;
  MMemFree(nullptr, info->pAttribList);
  MMemFree(nullptr, info);
}

// The window's last presented frame (ARGB8888, rows from the top).
inline std::vector<MByte> ReadWindowFrame(const QVGL_HostWindow *w) {
  std::vector<MByte> px(static_cast<size_t>(w->width) * w->height * 4);
  MBITMAP bm = {QVCOLOR_ARGB8888, w->width, w->height, {w->width * 4, 0, 0}, {px.data(), 0, 0}};
  EXPECT_EQ(QVGLW_ReadHostFrame(w, &bm), 0u);
  return px;
}

struct Rgba {
  int r, g, b, a;
};

inline Rgba ReadPixel(MInt32 x, MInt32 y) {
  MByte p[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

inline ::testing::AssertionResult Near(const Rgba &got, Rgba want, int tol = 0) {
  if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol &&
      std::abs(got.b - want.b) <= tol && std::abs(got.a - want.a) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << got.r << "," << got.g << "," << got.b << "," << got.a << " want " << want.r
         << "," << want.g << "," << want.b << "," << want.a;
}

// A mesh with separate arrays: positions (three floats), texture coordinates (two floats),
// optional normals, and u16 indices. The arrays live in the object.
struct Mesh {
  std::vector<MFloat> pos, uv, nrm;
  std::vector<MUInt16> idx;
  MAnimDataDesc tex = {};
  MAnimMesh mesh = {};

  void Finish() {
    mesh.lVertexCount = static_cast<MInt32>(pos.size() / 3);
    mesh.lTriangleCount = static_cast<MInt32>(idx.size() / 3);
    mesh.indices = {GL_UNSIGNED_SHORT, 3, 6, {idx.data()}};
    mesh.positions = {GL_FLOAT, 3, 12, {pos.data()}};
    if (!nrm.empty()) mesh.normals = {GL_FLOAT, 3, 12, {nrm.data()}};
    if (!uv.empty()) {
      tex = {GL_FLOAT, 2, 8, {uv.data()}};
      mesh.lTexCoordSetCount = 1;
      mesh.pTexCoords = &tex;
    }
  }
  // An axis-aligned rectangle at depth z, counter-clockwise seen from +z, texture coordinates
  // (0, 0) at the bottom left and (1, 1) at the top right.
  static Mesh Rect(MFloat x0, MFloat y0, MFloat x1, MFloat y1, MFloat z = 0.0f, bool ccw = true) {
    Mesh m;
    m.pos = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    m.uv = {0, 0, 1, 0, 1, 1, 0, 1};
    m.nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    m.idx = ccw ? std::vector<MUInt16>{0, 1, 2, 0, 2, 3} : std::vector<MUInt16>{0, 2, 1, 0, 3, 2};
    m.Finish();
    return m;
  }
};

// A render item looking down -z from (0, 0, distance) at the origin. Screen-aligned items
// (mode 1) with UI size kW / 2 x kH / 2 and the eye at 1000 map one unit at z = 0 to one pixel
// with the origin at the window's centre; perspective items (mode 0) with a field of view whose
// half-tangent is 1.5 and the eye at kH / 2 do the same.
inline QVAE_RenderItem Item(const MAnimMesh *mesh, MUInt8 mode = 1) {
  QVAE_RenderItem it;
  std::memset(&it, 0, sizeof(it));
  it.fAlphaTest = -1.0f;
  it.byProjectionMode = mode;
  it.pMesh = const_cast<MAnimMesh *>(mesh);
  QVGLU_LoadIdentityf(&it.model);
  it.fNear = 1.0f;
  it.fFar = 3000.0f;
  it.fFieldOfView = 2.0f * 0.98279372f;  // atan(1.5)
  it.eye = {0, 0, mode == 1 || mode == 3 ? 1000.0f : kH / 2.0f};
  it.target = {0, 0, 0};
  it.up = {0, 1, 0};
  it.color[0] = it.color[1] = it.color[2] = it.color[3] = 1.0f;
  it.lUIWidth = kW / 2;
  it.lUIHeight = kH / 2;
  return it;
}

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QVGL_SKIP_WITHOUT_GPU();
    window_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    ASSERT_NE(window_, nullptr);
    auto *info = static_cast<QVAE_GLCreateInfo *>(MMemAlloc(nullptr, sizeof(QVAE_GLCreateInfo)));
    std::memset(info, 0, sizeof(*info));
    const MByte clear[4] = {0, 0, 255, 255};
    std::memcpy(info->clearColor, clear, 4);
    info->quality = 1;
    info->viewport[1] = kH;
    info->viewport[2] = kW;
    info->hNativeWindow = window_;
    info->pixelFormat = QVGL_FORMAT_RGBA8888;
    info->eglEnable = 1;
    const MRESULT r = QVGLCreate(info, &ctx_);
    MMemFree(nullptr, info->pAttribList);
    MMemFree(nullptr, info);
    ASSERT_TRUE(r == 0 || r == QVGL_WARN_CONFIG_DIFFERS) << std::hex << r;
    ASSERT_EQ(QVGLClear(ctx_, nullptr), 0u);
  }
  void TearDown() override {
    if (ctx_) {
      for (MUInt32 t : textures_) QVGLDelTexture(ctx_, t);
      EXPECT_EQ(QVGLRelease(ctx_), 0u);
    }
    QVGLW_DestroyHostWindow(window_);
  }
  // Uploads an RGBA (or other) bitmap and returns a texture entry for it.
  QVAE_TextureEntry Texture(MUInt32 color, MInt32 w, MInt32 h, const std::vector<MByte> &px) {
    MBITMAP bm = {color,
                  w,
                  h,
                  {static_cast<MInt32>(px.size()) / h, 0, 0},
                  {const_cast<MByte *>(px.data()), nullptr, nullptr}};
    const MByte align = 1;
    MUInt32 name = 0;
    EXPECT_EQ(QVGLInsertTexture(ctx_, &bm, &name, &align), 0u);
    textures_.push_back(name);
    QVAE_TextureEntry e;
    std::memset(&e, 0, sizeof(e));
    e.dwGLName = name;
    e.dwColorID = color;
    e.lWidth = w;
    e.lHeight = h;
    return e;
  }
  // Camera then draw, as the engine does for each item.
  MRESULT Draw(QVAE_RenderItem *it) {
    const MRESULT r = QVGLSetCamera(ctx_, it);
    if (r) return r;
    return QVGLProcess(ctx_, it);
  }
  QVGL_HostWindow *window_ = nullptr;
  QVGL_Context *ctx_ = nullptr;
  std::vector<MUInt32> textures_;
};

}  // namespace qvgltest

#endif
