// Drawing one object: render items drawn through QVGLSetCamera and QVGLProcess into a Mesa
// pbuffer and read back, against colours and positions worked out by hand.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_draw.h"
#include "engine/gl/qvgl_testutil.h"
#include "qvui/qvcolor.h"

using namespace qvgltest;

namespace {

constexpr Rgba kClear = {0, 0, 255, 255};
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kGreen = {0, 255, 0, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};
constexpr Rgba kYellow = {255, 255, 0, 255};

// A 2 x 2 RGBA texture: row 0 (bottom in GL) red, green; row 1 white, yellow.
const std::vector<MByte> kQuadTexels = {255, 0,   0,   255, 0,   255, 0, 255,
                                        255, 255, 255, 255, 255, 255, 0, 255};

using DrawTest = LayerTest;

TEST_F(DrawTest, RefusalsAndInvisibleItems) {
  Mesh quad = Mesh::Rect(-8, -8, 8, 8);
  QVAE_RenderItem it = Item(&quad.mesh);
  EXPECT_EQ(QVGLProcess(nullptr, &it), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLProcess(ctx_, nullptr), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLSetCamera(nullptr, &it), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLSetCamera(ctx_, nullptr), QVGL_ERR_NULL_ARG);
  QVAE_RenderItem noMesh = Item(nullptr);
  EXPECT_EQ(QVGLProcess(ctx_, &noMesh), QVGL_ERR_NULL_ARG);

  // Below 1/255 opacity nothing is drawn and nothing is wrong.
  it.color[3] = 0.0039f;
  EXPECT_EQ(Draw(&it), 0u);
  EXPECT_TRUE(Near(ReadPixel(32, 24), kClear));

  // A mesh with neither vertex data nor a position array.
  Mesh empty = Mesh::Rect(-8, -8, 8, 8);
  empty.mesh.positions.pData = nullptr;
  QVAE_RenderItem none = Item(&empty.mesh);
  EXPECT_EQ(Draw(&none), QVGL_ERR_NO_VERTEX_DATA);
  // No index array: refused instead of drawing from address 0.
  Mesh noIndex = Mesh::Rect(-8, -8, 8, 8);
  noIndex.mesh.indices.pData = nullptr;
  QVAE_RenderItem ni = Item(&noIndex.mesh);
  EXPECT_EQ(Draw(&ni), QVGL_ERR_NO_VERTEX_DATA);
  // A custom program key naming an empty slot, or outside the cache.
  QVAE_RenderItem custom = Item(&quad.mesh);
  for (MInt32 key : {960, 991, 992, -5}) {
    custom.lProgramKey = key;
    EXPECT_EQ(Draw(&custom), QVGL_ERR_PROGRAM) << key;
  }
  EXPECT_TRUE(Near(ReadPixel(32, 24), kClear));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawTest, ColouredQuadLandsWhereTheCameraPutsIt) {
  // Screen-aligned: x in -16..0, y in -12..12 covers columns 16..31 and rows 12..35.
  Mesh quad = Mesh::Rect(-16, -12, 0, 12);
  QVAE_RenderItem it = Item(&quad.mesh);
  it.color[0] = 1, it.color[1] = 0, it.color[2] = 0;
  ASSERT_EQ(Draw(&it), 0u);
  EXPECT_TRUE(Near(ReadPixel(16, 12), kRed));
  EXPECT_TRUE(Near(ReadPixel(31, 35), kRed));
  EXPECT_TRUE(Near(ReadPixel(15, 20), kClear));
  EXPECT_TRUE(Near(ReadPixel(32, 20), kClear));
  EXPECT_TRUE(Near(ReadPixel(20, 11), kClear));
  EXPECT_TRUE(Near(ReadPixel(20, 36), kClear));

  // Moved by its model matrix and by the item's 2D offset (pixels).
  QVGLClear(ctx_, nullptr);
  QVGLU_Translate(&it.model, 8, 0, 0);
  it.lOffsetX = 4, it.lOffsetY = -2;
  ASSERT_EQ(Draw(&it), 0u);
  EXPECT_TRUE(Near(ReadPixel(28, 10), kRed));
  EXPECT_TRUE(Near(ReadPixel(43, 33), kRed));
  EXPECT_TRUE(Near(ReadPixel(27, 20), kClear));
  EXPECT_TRUE(Near(ReadPixel(44, 20), kClear));
  EXPECT_TRUE(Near(ReadPixel(30, 34), kClear));

  // Perspective: at z = 0 one unit is one pixel; at z = -24 (twice as far) half a pixel.
  QVGLClear(ctx_, nullptr);
  Mesh far = Mesh::Rect(-16, -16, 16, 16, -24);
  QVAE_RenderItem p = Item(&far.mesh, 0);
  p.color[0] = 0, p.color[1] = 1, p.color[2] = 0;
  ASSERT_EQ(Draw(&p), 0u);
  EXPECT_TRUE(Near(ReadPixel(24, 16), kGreen));
  EXPECT_TRUE(Near(ReadPixel(39, 31), kGreen));
  EXPECT_TRUE(Near(ReadPixel(23, 24), kClear));
  EXPECT_TRUE(Near(ReadPixel(40, 24), kClear));
  EXPECT_TRUE(Near(ReadPixel(32, 32), kClear));
}

TEST_F(DrawTest, InterleavedMeshAndDescriptorsWithoutData) {
  // Position (3 floats) then texture coordinates (2 floats), 20 bytes a vertex.
  std::vector<MFloat> data = {-8, -8, 0, 0, 0, 8, -8, 0, 1, 0, 8, 8, 0, 1, 1, -8, 8, 0, 0, 1};
  std::vector<MUInt16> idx = {0, 1, 2, 0, 2, 3};
  MAnimDataDesc tex = {GL_FLOAT, 2, 20, {nullptr}};
  tex.uOffset = 12;
  MAnimMesh mesh = {};
  mesh.lVertexCount = 4;
  mesh.lTriangleCount = 2;
  mesh.indices = {GL_UNSIGNED_SHORT, 3, 6, {idx.data()}};
  mesh.positions = {GL_FLOAT, 3, 20, {nullptr}};
  mesh.lTexCoordSetCount = 1;
  mesh.pTexCoords = &tex;
  mesh.pInterleaved = data.data();
  QVAE_RenderItem it = Item(&mesh);
  it.color[0] = 1, it.color[1] = 1, it.color[2] = 0;
  ASSERT_EQ(Draw(&it), 0u);
  EXPECT_TRUE(Near(ReadPixel(24, 16), kYellow));
  EXPECT_TRUE(Near(ReadPixel(39, 31), kYellow));
  EXPECT_TRUE(Near(ReadPixel(40, 24), kClear));

  // Textured, with separate arrays whose texture-coordinate descriptor has a count and a
  // stride but no data: the attribute is skipped, the draw still succeeds.
  QVGLClear(ctx_, nullptr);
  QVAE_TextureEntry t = Texture(QVCOLOR_ARGB8888, 2, 2, kQuadTexels);
  Mesh quad = Mesh::Rect(-8, -8, 8, 8);
  quad.tex.pData = nullptr;
  QVAE_RenderItem textured = Item(&quad.mesh);
  textured.textures[0].pEntry = &t;
  EXPECT_EQ(Draw(&textured), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint enabled = 1;
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, 0);
}

TEST_F(DrawTest, TexturesSubRectanglesMasksAndFaces) {
  QVAE_TextureEntry rgba = Texture(QVCOLOR_ARGB8888, 2, 2, kQuadTexels);
  // RGB texture 1 x 1 white-ish, and a 2 x 1 alpha mask: opaque left, clear right.
  QVAE_TextureEntry back = Texture(QVCOLOR_RGB888, 1, 1, {10, 20, 30});
  QVAE_TextureEntry mask = Texture(QVCOLOR_GRAY8, 2, 1, {255, 0});
  Mesh quad = Mesh::Rect(-16, -16, 16, 16);
  struct Probe {
    MInt32 x, y;
    Rgba want;
  };
  struct Case {
    const char *name;
    const QVAE_TextureEntry *slots[4];
    MFloat rect0[4];
    bool clockwise;  // seen from behind
    std::vector<Probe> probes;
  };
  const Rgba maskedRed = {10, 20, 30, 255};
  const std::vector<Case> cases = {
      {"whole texture: each texel a quarter",
       {&rgba, nullptr, nullptr, nullptr},
       {0, 0, 0, 0},
       false,
       {{17, 9, kRed}, {46, 9, kGreen}, {17, 38, kWhite}, {46, 38, kYellow}, {10, 24, kClear}}},
      {"sub-rectangle {1, 0, 2, 1}: texel (1, 0) everywhere",
       {&rgba, nullptr, nullptr, nullptr},
       {1, 0, 2, 1},
       false,
       {{17, 9, kGreen}, {46, 38, kGreen}}},
      {"zero-width rectangle means the whole texture",
       {&rgba, nullptr, nullptr, nullptr},
       {0, 0, 0, 1},
       false,
       {{17, 9, kRed}, {46, 38, kYellow}}},
      {"texture and mask: right half cut away",
       {&rgba, &mask, nullptr, nullptr},
       {0, 0, 0, 0},
       false,
       {{17, 9, kRed}, {17, 38, kWhite}, {46, 9, kClear}, {46, 38, kClear}}},
      {"mask alone: the item's colour through the mask",
       {nullptr, &mask, nullptr, nullptr},
       {0, 0, 0, 0},
       false,
       {{17, 9, {128, 64, 0, 255}}, {46, 38, kClear}}},
      {"two faces, front", {&rgba, nullptr, nullptr, &back}, {0, 0, 0, 0}, false, {{17, 9, kRed}}},
      {"two faces, back",
       {&rgba, nullptr, nullptr, &back},
       {0, 0, 0, 0},
       true,
       {{17, 9, maskedRed}}},
      {"two faces with mask, back",
       {&rgba, &mask, nullptr, &back},
       {0, 0, 0, 0},
       true,
       {{17, 9, maskedRed}, {46, 9, kClear}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QVGLClear(ctx_, nullptr);
    Mesh m = Mesh::Rect(-16, -16, 16, 16, 0, !c.clockwise);
    QVAE_RenderItem it = Item(&m.mesh);
    it.color[0] = 128 / 255.0f, it.color[1] = 64 / 255.0f, it.color[2] = 0;
    for (int s = 0; s < 4; ++s) it.textures[s].pEntry = const_cast<QVAE_TextureEntry *>(c.slots[s]);
    std::memcpy(it.textures[0].rect, c.rect0, sizeof(c.rect0));
    ASSERT_EQ(Draw(&it), 0u);
    for (const Probe &p : c.probes)
      EXPECT_TRUE(Near(ReadPixel(p.x, p.y), p.want)) << p.x << "," << p.y;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawTest, OpacityBlendingAndAlphaTest) {
  Mesh quad = Mesh::Rect(-16, -16, 16, 16);
  // Half opacity over the blue clear colour.
  QVAE_RenderItem it = Item(&quad.mesh);
  it.color[0] = 1, it.color[1] = 0, it.color[2] = 0, it.color[3] = 0.5f;
  ASSERT_EQ(Draw(&it), 0u);
  EXPECT_TRUE(Near(ReadPixel(32, 24), {128, 0, 128, 255}, 1));

  // 254/255 opacity draws opaque (no alpha feature); a plain RGB texture is not blended.
  QVGLClear(ctx_, nullptr);
  it.color[3] = 0.999f;
  ASSERT_EQ(Draw(&it), 0u);
  EXPECT_TRUE(Near(ReadPixel(32, 24), kRed));

  // RGBA texels with alpha 64 and 255; threshold 0.5 drops the first, blending shows the second.
  const std::vector<MByte> texels = {0, 255, 0, 64, 0, 255, 0, 255};
  QVAE_TextureEntry t = Texture(QVCOLOR_ARGB8888, 2, 1, texels);
  struct Case {
    MFloat threshold;
    Rgba left;
  };
  const Case cases[] = {{0.5f, kClear}, {0.0f, {0, 64, 191, 255}}, {1.0f, {0, 64, 191, 255}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.threshold);
    QVGLClear(ctx_, nullptr);
    QVAE_RenderItem tx = Item(&quad.mesh);
    tx.textures[0].pEntry = &t;
    tx.fAlphaTest = c.threshold;
    ASSERT_EQ(Draw(&tx), 0u);
    EXPECT_TRUE(Near(ReadPixel(20, 24), c.left, 1));
    EXPECT_TRUE(Near(ReadPixel(44, 24), kGreen));
  }

  // With the context's blending off nothing is blended.
  QVGLClear(ctx_, nullptr);
  MInt32 off = 0;
  ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_BLEND, &off), 0u);
  QVAE_RenderItem half = Item(&quad.mesh);
  half.color[0] = 1, half.color[1] = 0, half.color[2] = 0, half.color[3] = 0.5f;
  ASSERT_EQ(Draw(&half), 0u);
  EXPECT_TRUE(Near(ReadPixel(32, 24), {255, 0, 0, 128}, 1));
}

TEST_F(DrawTest, DepthOrderAndCrop) {
  Mesh nearQ = Mesh::Rect(-8, -8, 8, 8, 0);
  Mesh farQ = Mesh::Rect(-4, -4, 16, 16, -4);
  // Perspective items: the nearer one is on top whichever comes first.
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst);
    QVGLClear(ctx_, nullptr);
    QVAE_RenderItem a = Item(&nearQ.mesh, 0), b = Item(&farQ.mesh, 0);
    a.color[1] = a.color[2] = 0;  // red
    b.color[0] = b.color[2] = 0;  // green
    ASSERT_EQ(Draw(nearFirst ? &a : &b), 0u);
    ASSERT_EQ(Draw(nearFirst ? &b : &a), 0u);
    EXPECT_TRUE(Near(ReadPixel(34, 26), kRed));
    EXPECT_TRUE(Near(ReadPixel(44, 36), kGreen));
  }
  // Screen-aligned items: the later one is on top whatever the depth.
  QVGLClear(ctx_, nullptr);
  QVAE_RenderItem a = Item(&nearQ.mesh, 1), b = Item(&farQ.mesh, 1);
  a.color[1] = a.color[2] = 0;
  b.color[0] = b.color[2] = 0;
  ASSERT_EQ(Draw(&a), 0u);
  ASSERT_EQ(Draw(&b), 0u);
  EXPECT_TRUE(Near(ReadPixel(34, 26), kGreen));

  // Crop {left, top, right, bottom} in GL coordinates; an inverted one draws nothing.
  QVGLClear(ctx_, nullptr);
  QVAE_RenderItem c = Item(&nearQ.mesh, 1);
  c.lCropEnabled = 1;
  const MInt32 crop[4] = {30, 40, 34, 20};
  std::memcpy(c.cropRect, crop, sizeof(crop));
  ASSERT_EQ(Draw(&c), 0u);
  EXPECT_TRUE(Near(ReadPixel(30, 24), kWhite));
  EXPECT_TRUE(Near(ReadPixel(33, 24), kWhite));
  EXPECT_TRUE(Near(ReadPixel(29, 24), kClear));
  EXPECT_TRUE(Near(ReadPixel(34, 24), kClear));
  QVGLClear(ctx_, nullptr);
  const MInt32 inverted[4] = {34, 20, 30, 40};
  std::memcpy(c.cropRect, inverted, sizeof(inverted));
  ASSERT_EQ(Draw(&c), 0u);
  EXPECT_TRUE(Near(ReadPixel(32, 24), kClear));
  // The next uncropped item is not cropped.
  c.lCropEnabled = 0;
  ASSERT_EQ(Draw(&c), 0u);
  EXPECT_TRUE(Near(ReadPixel(26, 24), kWhite));
}

TEST_F(DrawTest, LightingAndMaterial) {
  Mesh quad = Mesh::Rect(-16, -16, 16, 16);
  MAnimLight light = {};
  light.afColor[0] = light.afColor[1] = light.afColor[2] = 1.0f;
  light.byLightType = 1;  // directional
  Matrix_16 lightMatrix;
  QVGLU_LoadIdentityf(&lightMatrix);
  MAnimMaterial material = {};
  const MFloat ambient[3] = {0.2f, 0.2f, 0.2f}, diffuse[3] = {0.5f, 0.25f, 0.0f};
  std::memcpy(material.afAmbient, ambient, sizeof(ambient));
  std::memcpy(material.afDiffuse, diffuse, sizeof(diffuse));
  material.fShininess = 10.0f;
  struct Case {
    const char *name;
    MFloat dir[3];  // light matrix elements 4..6
    bool withMaterial;
    MInt32 lighting;
    Rgba want;
  };
  const Case cases[] = {
      // ambient + diffuse * cos 0, no specular (material specular 0).
      {"facing the light", {0, 0, 1}, true, 1, {179, 115, 51, 255}},
      // perpendicular light: ambient alone.
      {"light along the surface", {1, 0, 0}, true, 1, {51, 51, 51, 255}},
      // default material: ambient 0.1 alone.
      {"default material", {1, 0, 0}, false, 1, {26, 26, 26, 255}},
      // lighting value 0: the plain colour.
      {"lighting off", {1, 0, 0}, true, 0, kWhite},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QVGLClear(ctx_, nullptr);
    lightMatrix.m[4] = c.dir[0], lightMatrix.m[5] = c.dir[1], lightMatrix.m[6] = c.dir[2];
    QVAE_RenderItem it = Item(&quad.mesh, 0);
    it.pLight = &light;
    it.pLightMatrix = &lightMatrix;
    it.lLightCount = 1;
    it.lLighting = c.lighting;
    it.pMaterial = c.withMaterial ? &material : nullptr;
    ASSERT_EQ(Draw(&it), 0u);
    EXPECT_TRUE(Near(ReadPixel(32, 24), c.want, 2));
  }
}

TEST_F(DrawTest, BentItemIsDrawnInWorldSpaceOnBothFaces) {
  // The mesh says one place, the bent buffer (world space) another; the model matrix is ignored.
  Mesh quad = Mesh::Rect(-16, -16, 0, 0);
  std::vector<MFloat> bent = {0, 0, 0, 16, 0, 0, 16, 16, 0, 0, 16, 0};
  QVAE_VertexBuffer vb = {GL_FLOAT, 3, 12, bent.data()};
  QVAE_TextureEntry t = Texture(QVCOLOR_ARGB8888, 2, 2, kQuadTexels);
  for (MInt32 bentDraw : {0, 1}) {
    SCOPED_TRACE(bentDraw);
    QVGLClear(ctx_, nullptr);
    Mesh back = Mesh::Rect(-16, -16, 0, 0, 0, false);  // wound clockwise: culled as a back face
    QVAE_RenderItem it = Item(&back.mesh);
    it.lBent = 1;
    it.pBent = &vb;
    it.lBentDraw = bentDraw;
    it.textures[0].pEntry = &t;
    QVGLU_Translate(&it.model, -100, 0, 0);
    ASSERT_EQ(Draw(&it), 0u);
    EXPECT_TRUE(Near(ReadPixel(44, 36), kYellow)) << "bent quad missing";
    EXPECT_TRUE(Near(ReadPixel(24, 16), kClear));
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_FALSE);
  }
  (void)quad;
}

TEST_F(DrawTest, CullModeOfTheContext) {
  Mesh cw = Mesh::Rect(-8, -8, 8, 8, 0, false);
  QVAE_RenderItem it = Item(&cw.mesh);
  for (MInt32 mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    QVGLClear(ctx_, nullptr);
    ctx_->cullMode = mode;
    ASSERT_EQ(Draw(&it), 0u);
    EXPECT_TRUE(Near(ReadPixel(32, 24), mode == 2 ? kClear : kWhite));
  }
}

TEST_F(DrawTest, StereoSideBySideAndCameraCacheKeys) {
  MUInt8 sideBySide = 2;
  ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_STEREO, &sideBySide), 0u);
  Mesh quad = Mesh::Rect(-8, -8, 8, 8);
  CameraToken node{};
  ObjectToken object{};
  QVAE_RenderItem left = Item(&quad.mesh, 0);
  left.pObject = AsObject(&object);
  left.hCamera = &node;
  left.eyeOffset[0] = 2.0f;  // perspective items move by eye sign x 2 units
  left.fEyeSign = -1.0f;
  const Vector3 eye = left.eye, target = left.target;
  ASSERT_EQ(Draw(&left), 0u);
  // Left half at half a pixel per unit: the eye 2 units to the left puts x in -8..8 on columns
  // 16 + (x + 2) / 2, that is 13..20.
  EXPECT_TRUE(Near(ReadPixel(13, 24), kWhite));
  EXPECT_TRUE(Near(ReadPixel(20, 24), kWhite));
  EXPECT_TRUE(Near(ReadPixel(12, 24), kClear));
  EXPECT_TRUE(Near(ReadPixel(21, 24), kClear));
  EXPECT_TRUE(Near(ReadPixel(40, 24), kClear));
  // The item itself keeps the camera the engine gave it.
  EXPECT_EQ(std::memcmp(&left.eye, &eye, sizeof(eye)), 0);
  EXPECT_EQ(std::memcmp(&left.target, &target, sizeof(target)), 0);
  const Matrix_16 leftView = ctx_->viewMatrix;

  // Same node, other eye: not served from the remembered camera.
  QVAE_RenderItem right = left;
  right.fEyeSign = 1.0f;
  ASSERT_EQ(Draw(&right), 0u);
  EXPECT_NE(std::memcmp(&ctx_->viewMatrix, &leftView, sizeof(leftView)), 0);
  // Right half: columns 48 + (x - 2) / 2, that is 43..50.
  EXPECT_TRUE(Near(ReadPixel(43, 24), kWhite));
  EXPECT_TRUE(Near(ReadPixel(50, 24), kWhite));
  EXPECT_TRUE(Near(ReadPixel(42, 24), kClear));
  EXPECT_TRUE(Near(ReadPixel(51, 24), kClear));

  // Same node, other projection mode or UI size: new projection.
  sideBySide = 0;
  QVGLOpenglesState(ctx_, QVGL_CMD_STEREO, &sideBySide);
  QVAE_RenderItem a = Item(&quad.mesh, 0);
  a.pObject = AsObject(&object);
  a.hCamera = &node;
  ASSERT_EQ(QVGLSetCamera(ctx_, &a), 0u);
  const Matrix_16 perspective = ctx_->projectionMatrix;
  QVAE_RenderItem b = a;
  b.byProjectionMode = 1;
  ASSERT_EQ(QVGLSetCamera(ctx_, &b), 0u);
  EXPECT_NE(std::memcmp(&ctx_->projectionMatrix, &perspective, sizeof(perspective)), 0);
  QVAE_RenderItem c = a;
  ASSERT_EQ(QVGLSetCamera(ctx_, &c), 0u);
  EXPECT_EQ(std::memcmp(&ctx_->projectionMatrix, &perspective, sizeof(perspective)), 0);
  c.lUIWidth = 100;
  ASSERT_EQ(QVGLSetCamera(ctx_, &c), 0u);
  EXPECT_NE(std::memcmp(&ctx_->projectionMatrix, &perspective, sizeof(perspective)), 0);
  // Same key: the planes are copied.
  QVAE_RenderItem d = c;
  std::memset(d.frustum, 0, sizeof(d.frustum));
  ASSERT_EQ(QVGLSetCamera(ctx_, &d), 0u);
  EXPECT_EQ(std::memcmp(d.frustum, c.frustum, sizeof(c.frustum)), 0);
  // Projection modes from 4 on leave matrices and planes alone.
  QVAE_RenderItem e = c;
  e.byProjectionMode = 4;
  std::memset(e.frustum, 0x7F, sizeof(e.frustum));
  const Matrix_16 before = ctx_->projectionMatrix;
  ASSERT_EQ(QVGLSetCamera(ctx_, &e), 0u);
  EXPECT_EQ(std::memcmp(&ctx_->projectionMatrix, &before, sizeof(before)), 0);
  MFloat untouched[6][4];
  std::memset(untouched, 0x7F, sizeof(untouched));
  EXPECT_EQ(std::memcmp(e.frustum, untouched, sizeof(untouched)), 0);
}

// Signed distance of a point to a plane {a, b, c, d}.
MFloat Dist(const MFloat p[4], MFloat x, MFloat y, MFloat z) {
  return p[0] * x + p[1] * y + p[2] * z + p[3];
}

TEST_F(DrawTest, CameraMatricesAndFrustumPlanes) {
  Mesh quad = Mesh::Rect(-1, -1, 1, 1);
  // Screen-aligned, UI 480 x 800, near 10: half-extents 4.8 x 8.0.
  QVAE_RenderItem it = Item(&quad.mesh, 1);
  it.lUIWidth = 480, it.lUIHeight = 800, it.fNear = 10, it.fFar = 2000;
  ASSERT_EQ(QVGLSetCamera(ctx_, &it), 0u);
  EXPECT_NEAR(ctx_->projectionMatrix.m[0], 20.0f / 9.6f, 1e-5f);
  EXPECT_NEAR(ctx_->projectionMatrix.m[5], 20.0f / 16.0f, 1e-5f);
  // Eye at z = 1000 looking down -z. Points inside have every distance >= 0.
  struct Point {
    MFloat x, y, z;
    int outsidePlane;  // -1 inside
  };
  // At z = 0 (distance 1000) the half-extents are 480 and 800.
  const Point points[] = {{0, 0, 0, -1},   {470, 790, 0, -1}, {0, 0, 995, 0},  {0, 0, -1005, 1},
                          {0, -810, 0, 2}, {0, 810, 0, 3},    {-490, 0, 0, 4}, {490, 0, 0, 5}};
  for (const Point &p : points) {
    for (int i = 0; i < 6; ++i) {
      const MFloat d = Dist(it.frustum[i], p.x, p.y, p.z);
      if (i == p.outsidePlane)
        EXPECT_LT(d, 0.0f) << "plane " << i << " point " << p.x << "," << p.y << "," << p.z;
      else
        EXPECT_GE(d, 0.0f) << "plane " << i << " point " << p.x << "," << p.y << "," << p.z;
    }
  }
  EXPECT_NEAR(it.frustum[0][3], 1000.0f - 10.0f, 1e-3f);  // near: -(e.f + n) with f = (0, 0, -1)
  EXPECT_NEAR(it.frustum[1][3], -1000.0f + 2000.0f, 1e-3f);

  // Perspective, UI 800 x 480 (aspect >= 1.5): the field of view spans the width.
  QVAE_RenderItem wide = Item(&quad.mesh, 0);
  wide.lUIWidth = 800, wide.lUIHeight = 480, wide.fFieldOfView = 2.0f * std::atan(0.5f);
  wide.fNear = 2, wide.fFar = 100;
  ASSERT_EQ(QVGLSetCamera(ctx_, &wide), 0u);
  // w = n tan(fov / 2) = 1: m[0] = 2n / (r - l) = 2; h = w / a = 0.6: m[5] = 4 / 1.2.
  EXPECT_NEAR(ctx_->projectionMatrix.m[0], 2.0f, 1e-5f);
  EXPECT_NEAR(ctx_->projectionMatrix.m[5], 4.0f / 1.2f, 1e-4f);
}

TEST_F(DrawTest, ProgramFromShaderTextWithVariables) {
  static const char kVert[] =
      "attribute vec3 a_position;\n"
      "attribute float a_shade;\n"
      "uniform mat4 u_Model; uniform mat4 u_View; uniform mat4 u_Projection;\n"
      "varying float v_shade;\n"
      "void main() { v_shade = a_shade;\n"
      "  gl_Position = u_Projection * u_View * u_Model * vec4(a_position, 1.0); }\n";
  static const char kFrag[] =
      "precision mediump float;\n"
      "uniform vec4 u_colour; uniform mat2 u_mix; uniform int u_flag;\n"
      "varying float v_shade;\n"
      "void main() { vec2 m = u_mix * vec2(1.0, 0.0);\n"
      "  gl_FragColor = u_flag == 1 ? vec4(u_colour.rgb * v_shade * m.x, 1.0) : vec4(0.0); }\n";
  QVGL_ShaderTexts texts = {kVert, kFrag};
  MInt32 slot = 0;
  ASSERT_EQ(QVGLBuildGLSL(ctx_, &texts, &slot, nullptr, 0), 0u);

  Mesh quad = Mesh::Rect(-8, -8, 8, 8);
  const MFloat colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  const MFloat mix[4] = {1, 0, 0, 1};
  const MInt32 flag = 1;
  const MFloat shade[4] = {1, 1, 1, 1};
  QVAE_GLSLUniformValue colourV = {0, 4, 1, colour};
  QVAE_GLSLMatrixValue mixV = {2, 1, mix};
  QVAE_GLSLUniformValue flagV = {1, 1, 1, &flag};
  QVAE_GLSLAttribValue shadeV = {1, 4, shade};
  QVAE_GLSLVariable vars[5];
  std::memset(vars, 0, sizeof(vars));
  const char *names[5] = {"u_colour", "u_mix", "u_flag", "a_shade", "u_missing"};
  const MUInt8 types[5] = {0, 1, 0, 2, 0};
  MVoid *values[5] = {&colourV, &mixV, &flagV, &shadeV, &colourV};
  for (int i = 0; i < 5; ++i) {
    vars[i].byType = types[i];
    std::strcpy(vars[i].szName, names[i]);
    vars[i].lLocation = -1;
    vars[i].pValue = values[i];
  }
  QVAE_RenderItem it = Item(&quad.mesh);
  it.lProgramKey = slot;
  it.pGLSLVars = vars;
  it.lGLSLVarCount = 5;
  ASSERT_EQ(Draw(&it), 0u);
  EXPECT_TRUE(Near(ReadPixel(32, 24), {255, 128, 0, 255}, 1));
  EXPECT_TRUE(Near(ReadPixel(20, 24), kClear));
  for (int i = 0; i < 4; ++i) EXPECT_GE(vars[i].lLocation, 0) << names[i];
  EXPECT_EQ(vars[4].lLocation, -1);
  // The arrays are not left pointing at the caller's memory.
  for (GLuint a = 0; a < 4; ++a) {
    GLint enabled = 1;
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << a;
  }
  // A changed variable changes the next frame.
  QVGLClear(ctx_, nullptr);
  const MFloat shadeHalf[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  shadeV.pData = shadeHalf;
  ASSERT_EQ(Draw(&it), 0u);
  EXPECT_TRUE(Near(ReadPixel(32, 24), {128, 64, 0, 255}, 1));
  // After the program is deleted and another built into the same slot, locations follow it.
  ASSERT_EQ(QVGLDeleteGLSL(ctx_, slot), 0u);
  EXPECT_EQ(Draw(&it), QVGL_ERR_PROGRAM);
}

TEST_F(DrawTest, PackedMeshBuffers) {
  std::vector<MFloat> data = {-8, -8, 0, 0, 0, 8, -8, 0, 1, 0, 8, 8, 0, 1, 1, -8, 8, 0, 0, 1};
  std::vector<MUInt16> idx = {0, 1, 2, 0, 2, 3};
  MAnimDataDesc tex = {GL_FLOAT, 2, 20, {nullptr}};
  tex.uOffset = 12;
  MAnimMesh meshes[2] = {};
  for (MAnimMesh &mesh : meshes) {
    mesh.lVertexCount = 4;
    mesh.lTriangleCount = 2;
    mesh.indices = {GL_UNSIGNED_SHORT, 3, 6, {idx.data()}};
    mesh.positions = {GL_FLOAT, 3, 20, {nullptr}};
    mesh.lTexCoordSetCount = 1;
    mesh.pTexCoords = &tex;
    mesh.pInterleaved = data.data();
  }
  MAnim3DModel model = {};
  model.lMeshCount = 2;
  model.pMeshes = meshes;
  ASSERT_EQ(QVGLCreateVBO(ctx_, &model, 1), 0u);
  ASSERT_NE(ctx_->pVBOTable, nullptr);
  EXPECT_EQ(ctx_->vboTableCount, 2);
  const auto *table = static_cast<const QVGL_VBOEntry *>(ctx_->pVBOTable);
  EXPECT_EQ(table[1].lPosition, 80);
  EXPECT_EQ(table[1].alTexCoord[0], 92);
  EXPECT_EQ(table[1].lNormal, -1);
  EXPECT_EQ(table[1].lIndex, 12);
  QVAE_TextureEntry t = Texture(QVCOLOR_ARGB8888, 2, 2, kQuadTexels);
  QVAE_RenderItem it = Item(&meshes[1]);
  it.textures[0].pEntry = &t;
  ASSERT_EQ(Draw(&it), 0u);
  EXPECT_TRUE(Near(ReadPixel(25, 17), kRed));
  EXPECT_TRUE(Near(ReadPixel(38, 30), kYellow));
  // A mesh that is not packed gives the packing up and draws from its own arrays.
  Mesh other = Mesh::Rect(-20, -20, -10, -10);
  QVAE_RenderItem o = Item(&other.mesh);
  ASSERT_EQ(Draw(&o), 0u);
  EXPECT_EQ(ctx_->pVBOTable, nullptr);
  EXPECT_EQ(ctx_->vertexBuffer, 0u);
  EXPECT_TRUE(Near(ReadPixel(15, 8), kWhite));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawTest, CompressedPayloadIsCheckedAgainstItsSize) {
  // ETC1 8 x 8: four 8-byte blocks.
  std::vector<MByte> blocks(32, 0);
  struct Case {
    MInt32 w, h, size;
    MRESULT want;
  };
  const Case cases[] = {{8, 8, 31, QVGL_ERR_INVALID_PARAM},
                        {8, 8, 0, QVGL_ERR_INVALID_PARAM},
                        {0, 8, 32, QVGL_ERR_INVALID_PARAM},
                        {9, 8, 32, QVGL_ERR_INVALID_PARAM},  // needs six blocks
                        {8, 8, 32, 0},
                        {8, 8, 4096, 0}};  // a larger size passes only the bytes needed
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    MBITMAP bm = {
        QVCOLOR_TEXTURE_PAYLOAD, c.w, c.h, {c.size, 0, 0}, {blocks.data(), nullptr, nullptr}};
    MUInt32 name = 0;
    const MRESULT r = QVGLInsertTexture(ctx_, &bm, &name, nullptr);
    if (c.want != 0) {
      EXPECT_EQ(r, c.want);
      continue;
    }
    if (!ctx_->etc1) continue;  // the driver has no ETC1
    EXPECT_EQ(r, 0u);
    EXPECT_NE(name, 0u);
    textures_.push_back(name);
  }
  MBITMAP nodata = {QVCOLOR_TEXTURE_PAYLOAD, 8, 8, {32, 0, 0}, {nullptr, nullptr, nullptr}};
  MUInt32 name = 0;
  EXPECT_EQ(QVGLInsertTexture(ctx_, &nodata, &name, nullptr), QVGL_ERR_INVALID_PARAM);
}

}  // namespace
