// Hit testing on the CPU: rays (window points) against render items, with the winner the
// depth groups, projection modes and depths decide. No GL is involved, so these run everywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_testutil.h"

using namespace qvgltest;

namespace {

// A context as the hit test sees it: viewport and hit state, no GL.
struct HitContext {
  QVGL_Context ctx;
  HitContext() {
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.viewport[1] = kH;
    ctx.viewport[2] = kW;
    ctx.hitBestDepth = QVGL_HIT_DEPTH_START;
  }
  ~HitContext() { MMemFree(nullptr, ctx.pHitBuffer); }
};

struct Shape {
  Mesh mesh;
  MUInt8 mode;
  MInt32 group;
  MFloat opacity;
};

// Runs one pass over the items at the point and returns the index of the item hit, -1 for none.
int Pass(HitContext &h, std::vector<Shape> &shapes, MInt32 x, MInt32 y,
         std::vector<ObjectToken> *objectsOut = nullptr) {
  std::vector<ObjectToken> objects(shapes.size());
  std::vector<QVAE_RenderItem> items;
  for (Shape &s : shapes) s.mesh.Finish();  // copies point at their own arrays
  for (size_t i = 0; i < shapes.size(); ++i) {
    QVAE_RenderItem it = Item(&shapes[i].mesh.mesh, shapes[i].mode);
    it.pObject = AsObject(&objects[i]);
    it.lDepthGroup = shapes[i].group;
    it.color[3] = shapes[i].opacity;
    items.push_back(it);
  }
  const MPOINT p = {x, y};
  for (QVAE_RenderItem &it : items) {
    EXPECT_EQ(QVGLHitSetCamera(&h.ctx, &it), 0u);
    EXPECT_EQ(QVGLHitProcess(&h.ctx, &it, &p), 0u);
  }
  MHandle hit = reinterpret_cast<MHandle>(1);
  EXPECT_EQ(QVGLHitTest(&h.ctx, &hit), 0u);
  if (objectsOut) *objectsOut = objects;
  for (size_t i = 0; i < objects.size(); ++i)
    if (hit == AsObject(&objects[i])) return static_cast<int>(i);
  EXPECT_EQ(hit, nullptr);
  return -1;
}

Shape Quad(MFloat x0, MFloat y0, MFloat x1, MFloat y1, MFloat z = 0, MUInt8 mode = 1,
           MInt32 group = 0, MFloat opacity = 1) {
  return {Mesh::Rect(x0, y0, x1, y1, z), mode, group, opacity};
}

// One triangle from three points.
Shape Triangle(std::vector<MFloat> pos, MUInt8 mode = 1, MInt32 group = 0) {
  Shape s{Mesh(), mode, group, 1};
  s.mesh.pos = pos;
  s.mesh.idx = {0, 1, 2};
  s.mesh.Finish();
  return s;
}

TEST(QvglHit, TableOfRays) {
  const MFloat nan = std::numeric_limits<MFloat>::quiet_NaN();
  struct Case {
    const char *name;
    std::vector<Shape> items;
    MInt32 x, y;
    int want;
  };
  // Screen-aligned items map unit to pixel with the origin at (32, 24); perspective ones too at
  // z = 0.
  std::vector<Case> cases;
  cases.push_back({"inside", {Quad(-16, -12, 0, 12)}, 20, 20, 0});
  cases.push_back({"outside", {Quad(-16, -12, 0, 12)}, 40, 20, -1});

  cases.push_back({"on the shared diagonal", {Quad(-16, -16, 16, 16)}, 40, 32, 0});

  cases.push_back({"opacity 0 is never hit", {Quad(-16, -16, 16, 16, 0, 1, 0, 0)}, 32, 24, -1});
  cases.push_back({"opacity 0.01 is hit", {Quad(-16, -16, 16, 16, 0, 1, 0, 0.01f)}, 32, 24, 0});
  cases.push_back({"later screen-aligned item of a group wins",
                   {Quad(-16, -16, 16, 16), Quad(-8, -8, 8, 8)},
                   32,
                   24,
                   1});
  cases.push_back(
      {"the later item only where it is", {Quad(-16, -16, 16, 16), Quad(-8, -8, 8, 8)}, 18, 24, 0});
  cases.push_back({"nearer perspective item wins, drawn first",
                   {Quad(-8, -8, 8, 8, 0, 0), Quad(-16, -16, 16, 16, -8, 0)},
                   32,
                   24,
                   0});
  cases.push_back({"nearer perspective item wins, drawn last",
                   {Quad(-16, -16, 16, 16, -8, 0), Quad(-8, -8, 8, 8, 0, 0)},
                   32,
                   24,
                   1});
  cases.push_back({"a higher depth group beats a nearer item",
                   {Quad(-8, -8, 8, 8, 10, 0, 0), Quad(-16, -16, 16, 16, -8, 0, 1)},
                   32,
                   24,
                   1});
  cases.push_back({"a lower group after a higher one loses",
                   {Quad(-16, -16, 16, 16, -8, 0, 1), Quad(-8, -8, 8, 8, 10, 0, 0)},
                   32,
                   24,
                   0});
  cases.push_back(
      {"vertex behind the camera", {Triangle({-8, -8, 0, 8, -8, 0, 0, 8, 30}, 0)}, 32, 24, -1});
  // Degenerate triangles: all on one line through the point, or two corners the same.
  cases.push_back({"collinear triangle", {Triangle({-8, 0, 0, 0, 0, 0, 8, 0, 0})}, 32, 24, -1});
  cases.push_back(
      {"triangle with a repeated corner", {Triangle({-8, -8, 0, 8, 8, 0, 8, 8, 0})}, 32, 24, -1});
  // A degenerate triangle of a new, higher group must not leave a NaN depth behind that no later
  // item of the group could beat.
  cases.push_back({"degenerate first, real surface next in the same group",
                   {Triangle({-8, 0, 0, 0, 0, 0, 8, 0, 0}, 0, 1), Quad(-16, -16, 16, 16, 0, 0, 1)},
                   32,
                   24,
                   1});
  cases.push_back(
      {"NaN vertex",
       {Triangle({nan, -8, 0, 8, -8, 0, 0, 8, 0}, 0, 1), Quad(-16, -16, 16, 16, 0, 0, 1)},
       32,
       24,
       1});
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    HitContext h;
    EXPECT_EQ(Pass(h, c.items, c.x, c.y), c.want);
  }
}

TEST(QvglHit, NearestTriangleOfAWinningItemSetsTheDepth) {
  // A "box" of a new group: its front at z = 4 and its back at z = -8, back triangles last. A
  // second item of the group at z = 0 lies behind the front and must lose.
  Shape box{Mesh(), 0, 1, 1};
  box.mesh.pos = {-8, -8, 4,  8, -8, 4,  8, 8, 4,  -8, 8, 4,
                  -8, -8, -8, 8, -8, -8, 8, 8, -8, -8, 8, -8};
  box.mesh.idx = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6};
  box.mesh.Finish();
  std::vector<Shape> items = {box, Quad(-16, -16, 16, 16, 0, 0, 1)};
  HitContext h;
  EXPECT_EQ(Pass(h, items, 32, 24), 0);
}

TEST(QvglHit, CropOffsetAndBadInput) {
  HitContext h;
  // The crop rectangle {left, top, right, bottom} (GL coordinates) limits the item.
  Mesh quad = Mesh::Rect(-16, -16, 16, 16);
  ObjectToken obj{};
  QVAE_RenderItem it = Item(&quad.mesh);
  it.pObject = AsObject(&obj);
  it.lCropEnabled = 1;
  const MInt32 crop[4] = {30, 30, 40, 20};
  std::memcpy(it.cropRect, crop, sizeof(crop));
  struct Ray {
    MInt32 x, y;
    bool hit;
  };
  for (const Ray &r :
       {Ray{35, 25, true}, Ray{29, 25, false}, Ray{35, 31, false}, Ray{40, 20, true}}) {
    const MPOINT p = {r.x, r.y};
    ASSERT_EQ(QVGLHitSetCamera(&h.ctx, &it), 0u);
    ASSERT_EQ(QVGLHitProcess(&h.ctx, &it, &p), 0u);
    MHandle got = nullptr;
    ASSERT_EQ(QVGLHitTest(&h.ctx, &got), 0u);
    EXPECT_EQ(got, r.hit ? AsObject(&obj) : nullptr) << r.x << "," << r.y;
  }
  // The 2D offset moves the item (and its hit area) by pixels.
  it.lCropEnabled = 0;
  it.lOffsetX = 20;
  const MPOINT moved = {50, 24}, gone = {14, 24};
  QVGLHitProcess(&h.ctx, &it, &gone);
  MHandle got = nullptr;
  QVGLHitTest(&h.ctx, &got);
  EXPECT_EQ(got, nullptr);
  QVGLHitProcess(&h.ctx, &it, &moved);
  QVGLHitTest(&h.ctx, &got);
  EXPECT_EQ(got, AsObject(&obj));
  it.lOffsetX = 0;

  // Indices outside the vertices are skipped; a position descriptor without data skips the item;
  // no index array skips it too.
  const MPOINT centre = {32, 24};
  Mesh badIndex = Mesh::Rect(-16, -16, 16, 16);
  badIndex.idx = {0, 1, 200, 0, 2, 3};
  badIndex.Finish();
  QVAE_RenderItem bi = Item(&badIndex.mesh);
  bi.pObject = AsObject(&obj);
  ASSERT_EQ(QVGLHitProcess(&h.ctx, &bi, &centre), 0u);
  QVGLHitTest(&h.ctx, &got);
  EXPECT_EQ(got, AsObject(&obj));  // the second triangle still covers the centre
  Mesh noData = Mesh::Rect(-16, -16, 16, 16);
  noData.mesh.positions.pData = nullptr;
  QVAE_RenderItem nd = Item(&noData.mesh);
  nd.pObject = AsObject(&obj);
  ASSERT_EQ(QVGLHitProcess(&h.ctx, &nd, &centre), 0u);
  Mesh noIndex = Mesh::Rect(-16, -16, 16, 16);
  noIndex.mesh.indices.pData = nullptr;
  QVAE_RenderItem ni = Item(&noIndex.mesh);
  ni.pObject = AsObject(&obj);
  ASSERT_EQ(QVGLHitProcess(&h.ctx, &ni, &centre), 0u);
  QVGLHitTest(&h.ctx, &got);
  EXPECT_EQ(got, nullptr);

  // Refusals, and the buffer that only grows.
  QVAE_RenderItem noMesh = Item(nullptr);
  EXPECT_EQ(QVGLHitProcess(nullptr, &it, &centre), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLHitProcess(&h.ctx, nullptr, &centre), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLHitProcess(&h.ctx, &noMesh, &centre), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLHitSetCamera(nullptr, &it), 0u);
  EXPECT_EQ(QVGLHitTest(nullptr, &got), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(QVGLHitTest(&h.ctx, nullptr), QVGL_ERR_NULL_ARG);
  EXPECT_EQ(h.ctx.hitBufferBytes, 48u);
  QVGLHitProcess(&h.ctx, &it, &centre);
  EXPECT_EQ(h.ctx.hitBufferBytes, 48u);

  // Twice without a pass: the second reports nothing, and the state is reset.
  QVGLHitTest(&h.ctx, &got);
  EXPECT_EQ(got, AsObject(&obj));
  QVGLHitTest(&h.ctx, &got);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(h.ctx.hitBestDepth, QVGL_HIT_DEPTH_START);
  EXPECT_EQ(h.ctx.hitBestGroup, 0u);
}

TEST(QvglHit, HitCameraMatchesTheDrawCamera) {
  // The hit camera gives the same matrices as the draw's camera step for a plain item.
  HitContext h;
  Mesh quad = Mesh::Rect(-1, -1, 1, 1);
  for (MUInt8 mode : {MUInt8{0}, MUInt8{1}}) {
    QVAE_RenderItem it = Item(&quad.mesh, mode);
    ASSERT_EQ(QVGLHitSetCamera(&h.ctx, &it), 0u);
    const Matrix_16 projection = h.ctx.projectionMatrix, view = h.ctx.viewMatrix;
    h.ctx.hLastCameraNode = nullptr;
    ASSERT_EQ(QVGLSetCamera(&h.ctx, &it), 0u);
    EXPECT_EQ(std::memcmp(&projection, &h.ctx.projectionMatrix, sizeof(projection)), 0);
    EXPECT_EQ(std::memcmp(&view, &h.ctx.viewMatrix, sizeof(view)), 0);
  }
  // Projection modes from 4 on keep the matrices.
  QVAE_RenderItem odd = Item(&quad.mesh, 5);
  odd.fNear = 77;
  const Matrix_16 before = h.ctx.projectionMatrix;
  ASSERT_EQ(QVGLHitSetCamera(&h.ctx, &odd), 0u);
  EXPECT_EQ(std::memcmp(&before, &h.ctx.projectionMatrix, sizeof(before)), 0);
}

}  // namespace
