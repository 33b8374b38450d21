// The CPU hit test against a colour-ID render of the same items on Mesa: every item is drawn in
// a colour of its own, the frame is read back, and at every integer window point the hit test
// must name what the pixels around that point show.
//
// A hit point (x, y) is a pixel corner, shared by the pixels (x - 1 .. x, y - 1 .. y):
//   - all four show one item (or the clear colour): the hit test names exactly that item (none);
//   - the point lies on the window's centre column or row, where an item edge projects to 0 in
//     normalised device coordinates without rounding, and only that line separates the pixels:
//     every item whose pixels touch the point contains it, and the rule picks the winner (the
//     higher depth group; in a group the nearer perspective item, or the later screen-aligned
//     one);
//   - any other edge point: whether it lies inside an item is decided by float rounding in the
//     projection, so the hit test may name any item the four pixels show, or none where they
//     show the clear colour.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/gl/qvgl_testutil.h"

using namespace qvgltest;

namespace {

struct SceneItem {
  const char *name;
  MFloat x0, y0, x1, y1, z;  // units; one unit is one pixel at z = 0, origin at (32, 24)
  MUInt8 mode;               // 0 perspective, 1 screen-aligned
  MInt32 group;
  MByte rgb[3];
};

// Drawn and hit-tested in this order: group 0 (perspective, depth-tested) then group 1
// (screen-aligned, each drawn over what is there).
const SceneItem kScene[] = {
    {"near perspective quad, drawn first", -16, -8, 8, 16, 8, 0, 0, {255, 0, 0}},
    {"perspective quad left of the centre", -28, -20, 0, 0, 0, 0, 0, {0, 255, 0}},
    {"farther quad right of the centre", 0, -28, 28, 0, -4, 0, 0, {255, 255, 0}},
    {"far background quad, drawn last", -40, -40, 40, 40, -24, 0, 0, {255, 0, 255}},
    {"screen-aligned left of the centre", -8, -16, 0, -4, 0, 1, 1, {0, 255, 255}},
    {"screen-aligned right of the centre", 0, -16, 12, -4, 0, 1, 1, {255, 255, 255}},
    {"screen-aligned over the right one", 4, -10, 20, 6, 0, 1, 1, {0, 0, 0}},
    {"screen-aligned above the centre row", -24, 0, -12, 12, 0, 1, 1, {128, 0, 0}},
    {"screen-aligned below the centre row", -24, -6, -12, 0, 0, 1, 1, {0, 128, 0}},
};
constexpr int kItems = static_cast<int>(sizeof(kScene) / sizeof(kScene[0]));
constexpr int kNone = -1;

// The winner among items that all contain a point.
int RuleWinner(const std::set<int> &ids) {
  int best = kNone;
  for (int i : ids) {
    if (i == kNone) continue;
    if (best == kNone) {
      best = i;
      continue;
    }
    const SceneItem &a = kScene[i], &b = kScene[best];
    if (a.group != b.group) {
      if (a.group > b.group) best = i;
    } else if (a.mode == 0) {
      if (a.z > b.z) best = i;  // the camera looks down -z: a larger z is nearer
    } else if (i > best) {
      best = i;
    }
  }
  return best;
}

class HitAgainstColourIDs : public LayerTest {};

TEST_F(HitAgainstColourIDs, GridOfPointsAgrees) {
  QVGL_SKIP_WITHOUT_GPU();
  MInt32 off = 0;
  ASSERT_EQ(QVGLOpenglesState(ctx_, QVGL_CMD_DITHER, &off), 0u);
  static_assert(kItems <= 16, "objects below");
  ObjectToken objects[16] = {};
  std::vector<Mesh> meshes;
  meshes.reserve(kItems);
  std::vector<QVAE_RenderItem> items;
  for (int i = 0; i < kItems; ++i) {
    const SceneItem &s = kScene[i];
    meshes.push_back(Mesh::Rect(s.x0, s.y0, s.x1, s.y1, s.z));
    meshes.back().nrm.clear();
    meshes.back().Finish();
  }
  for (int i = 0; i < kItems; ++i) {
    QVAE_RenderItem it = Item(&meshes[i].mesh, kScene[i].mode);
    it.pObject = AsObject(&objects[i]);
    it.lDepthGroup = kScene[i].group;
    for (int c = 0; c < 3; ++c) it.color[c] = kScene[i].rgb[c] / 255.0f;
    items.push_back(it);
  }

  // The colour-ID render.
  ASSERT_EQ(QVGLClear(ctx_, nullptr), 0u);
  for (QVAE_RenderItem &it : items) ASSERT_EQ(Draw(&it), 0u);
  std::vector<MByte> px(static_cast<size_t>(kW) * kH * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  std::vector<int> id(static_cast<size_t>(kW) * kH, -2);
  for (size_t p = 0; p < id.size(); ++p) {
    const MByte *c = &px[p * 4];
    if (c[0] == 0 && c[1] == 0 && c[2] == 255) id[p] = kNone;  // the clear colour
    for (int i = 0; i < kItems; ++i)
      if (c[0] == kScene[i].rgb[0] && c[1] == kScene[i].rgb[1] && c[2] == kScene[i].rgb[2])
        id[p] = i;
    ASSERT_NE(id[p], -2) << "pixel " << p % kW << "," << p / kW << " has no item's colour";
  }
  auto idAt = [&](MInt32 x, MInt32 y) { return id[static_cast<size_t>(y) * kW + x]; };
  // Every item shows somewhere, so each takes part.
  for (int i = 0; i < kItems; ++i)
    EXPECT_NE(std::find(id.begin(), id.end(), i), id.end()) << kScene[i].name;

  auto hit = [&](MInt32 x, MInt32 y) {
    const MPOINT p = {x, y};
    for (QVAE_RenderItem &it : items) {
      EXPECT_EQ(QVGLHitSetCamera(ctx_, &it), 0u);
      EXPECT_EQ(QVGLHitProcess(ctx_, &it, &p), 0u);
    }
    MHandle got = nullptr;
    EXPECT_EQ(QVGLHitTest(ctx_, &got), 0u);
    for (int i = 0; i < kItems; ++i)
      if (got == AsObject(&objects[i])) return i;
    EXPECT_EQ(got, nullptr);
    return kNone;
  };

  int interior = 0, exactEdges = 0, roundedEdges = 0;
  for (MInt32 y = 1; y < kH; ++y)
    for (MInt32 x = 1; x < kW; ++x) {
      const int bl = idAt(x - 1, y - 1), br = idAt(x, y - 1), tl = idAt(x - 1, y), tr = idAt(x, y);
      const std::set<int> around = {bl, br, tl, tr};
      const int got = hit(x, y);
      const char *what = got == kNone ? "nothing" : kScene[got].name;
      if (around.size() == 1) {
        ++interior;
        ASSERT_EQ(got, bl) << "inside at " << x << "," << y << ": got " << what;
        continue;
      }
      // Only the centre column separates left from right, or only the centre row top from
      // bottom: no rounding is involved.
      const bool column = x == kW / 2 && bl == tl && br == tr;
      const bool row = y == kH / 2 && bl == br && tl == tr;
      if (column || row) {
        ++exactEdges;
        ASSERT_EQ(got, RuleWinner(around))
            << "on the edge at " << x << "," << y << ": got " << what;
      } else {
        ++roundedEdges;
        ASSERT_TRUE(around.count(got)) << "near the edge at " << x << "," << y << ": got " << what;
      }
    }
  // The scene puts shared edges on both centre lines.
  EXPECT_GE(exactEdges, 20);
  EXPECT_GT(interior, roundedEdges);
}

}  // namespace
