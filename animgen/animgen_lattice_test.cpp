// The deformation lattice against a double-precision Cox-de Boor model (lattice_model.h): the
// knots, every basis function and every control point's weight, a lattice moved as a whole
// carrying its vertices along for every order, flat boxes, refusals and allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lattice_model.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvanimgen.h"

namespace {

using kfmodel::V3;

std::vector<AnimGenFFDVertex> Vertices(const std::vector<V3> &pts) {
  std::vector<AnimGenFFDVertex> v;
  for (const V3 &p : pts) v.push_back({{MFloat(p[0]), MFloat(p[1]), MFloat(p[2])}, {0, 0, 0}});
  return v;
}

// Points spread through the box from (-1, 2, 0.5) to (3, 5, 1.5), corners and faces included,
// several close to the start where the end folding matters most.
std::vector<V3> Scatter() {
  std::vector<V3> p;
  const double xs[] = {0, 0.004, 0.03, 0.2, 0.5, 0.81, 0.999, 1};
  for (double a : xs)
    for (double b : {0.0, 0.01, 0.37, 1.0})
      for (double c : {0.0, 0.6, 1.0}) p.push_back({-1 + 4 * a, 2 + 3 * b, 0.5 + c});
  return p;
}

TEST(Lattice, TheCornerExample) {
  std::vector<V3> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back({i & 1 ? 2.0 : 0.0, i & 2 ? 4.0 : 0.0, i & 4 ? 8.0 : 0.0});
  std::vector<AnimGenFFDVertex> v = Vertices(corners);
  AnimGenLattice lat;
  ASSERT_EQ(QVAG_CreateLattice(v.data(), 8, 5, 5, 5, 4, 4, 4, &lat), 0u);
  EXPECT_EQ(lat.lSizeS, 5);
  EXPECT_EQ(lat.lOrderU, 4);
  const MFloat S[3] = {2, 0, 0}, T[3] = {0, 4, 0}, U[3] = {0, 0, 8}, O[3] = {0, 0, 0};
  EXPECT_EQ(std::memcmp(lat.afS, S, sizeof(S)), 0);
  EXPECT_EQ(std::memcmp(lat.afT, T, sizeof(T)), 0);
  EXPECT_EQ(std::memcmp(lat.afU, U, sizeof(U)), 0);
  EXPECT_EQ(std::memcmp(lat.afOrigin, O, sizeof(O)), 0);
  ASSERT_EQ(QVAG_ComputeSTUs(v.data(), 8, &lat), 0u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(v[i].afSTU[0], i & 1 ? 1.0f : 0.0f);
    EXPECT_EQ(v[i].afSTU[1], i & 2 ? 1.0f : 0.0f);
    EXPECT_EQ(v[i].afSTU[2], i & 4 ? 1.0f : 0.0f);
  }
  // Control points start at their places in the unit box.
  EXPECT_EQ(lat.pppPoints[4][1][2].afPos[0], 1.0f);
  EXPECT_EQ(lat.pppPoints[4][1][2].afPos[1], 0.25f);
  EXPECT_EQ(lat.pppPoints[4][1][2].afPos[2], 0.5f);
  // Moving control point (0, 2, 2) by (-1, 0, 0) moves a vertex at (0, 0.5, 0.5) by minus the
  // product of the folded weights there, and one at s = 1 not at all.
  AnimGenFFDVertex probe[2] = {{{0, 2, 4}, {0, 0.5f, 0.5f}}, {{2, 2, 4}, {1, 0.5f, 0.5f}}};
  const MFloat d[3] = {-1, 0, 0};
  ASSERT_EQ(QVAG_FFD_Move(&lat, probe, 2, 0, 2, 2, d), 0u);
  const double w = kfmodel::LatticeWeight(0, 5, 4, 0) * kfmodel::LatticeWeight(2, 5, 4, 0.5) *
                   kfmodel::LatticeWeight(2, 5, 4, 0.5);
  EXPECT_NEAR(probe[0].afPos[0], 0 - w, 1e-6);
  EXPECT_NEAR(w, 1.0 * (2.0 / 3) * (2.0 / 3), 1e-9);
  EXPECT_EQ(probe[1].afPos[0], 2.0f);
  EXPECT_EQ(lat.pppPoints[0][2][2].afPos[0], -1.0f);
  EXPECT_EQ(QVAG_DestroyLattice(&lat), 0u);
  EXPECT_EQ(lat.pppPoints, nullptr);
  EXPECT_EQ(lat.lSizeS, 0);
  EXPECT_EQ(QVAG_DestroyLattice(&lat), 0u);  // no grid any more
}

TEST(Lattice, KnotsAndBasisMatchTheModel) {
  const MUInt32 pastEnd = 0x3F800008u;
  MFloat f = CompKnot(5, 99, 4);
  EXPECT_EQ(std::memcmp(&f, &pastEnd, 4), 0);
  EXPECT_EQ(CompKnot(-3, 0, 4), 0.0f);
  EXPECT_EQ(CompKnot(3, 0, 4), 0.75f);
  EXPECT_EQ(CompKnot(4, 0, 4), 1.0f);
  const MFloat xs[] = {0,     0.001f,  0.1f, 0.25f,      0.3f,  0.5f, 0.66f,
                       0.75f, 0.9999f, 1,    1.0000005f, -0.1f, 1.5f};
  for (int last : {1, 2, 4, 6})
    for (int k = 1; k <= QVAG_LATTICE_MAX_ORDER; ++k)
      for (int i = -k - 1; i <= last + 1; ++i)
        for (MFloat x : xs)
          EXPECT_NEAR(BSplineBase(i, k, k, x, last), kfmodel::BSpline(i, k, x, last), 2e-6)
              << "N(" << i << ", " << k << ") at " << x << " over " << last;
  EXPECT_EQ(BSplineBase(0, 0, 0, 0.5f, 4), 0.0f);
  EXPECT_EQ(BSplineBase(0, QVAG_LATTICE_MAX_ORDER + 1, 0, 0.5f, 4), 0.0f);
}

TEST(Lattice, EveryWeightMatchesTheModel) {
  struct Shape {
    int size[3], order[3];
  } shapes[] = {{{5, 5, 5}, {4, 4, 4}},
                {{2, 3, 4}, {1, 2, 3}},
                {{6, 3, 2}, {5, 4, 2}},
                {{4, 4, 7}, {3, 5, 8}}};
  for (const Shape &sh : shapes) {
    std::vector<AnimGenFFDVertex> box = Vertices({{0, 0, 0}, {1, 1, 1}});
    AnimGenLattice lat;
    ASSERT_EQ(QVAG_CreateLattice(box.data(), 2, sh.size[0], sh.size[1], sh.size[2], sh.order[0],
                                 sh.order[1], sh.order[2], &lat),
              0u);
    for (const V3 &p : Scatter()) {
      const V3 stu = {(p[0] + 1) / 4, (p[1] - 2) / 3, p[2] - 0.5};
      for (int i = 0; i < sh.size[0]; ++i)
        for (int j = 0; j < sh.size[1]; ++j)
          for (int k = 0; k < sh.size[2]; ++k) {
            AnimGenFFDVertex v = {{0, 0, 0}, {MFloat(stu[0]), MFloat(stu[1]), MFloat(stu[2])}};
            const MFloat one[3] = {1, 1, 1};
            ASSERT_EQ(moveVerticeLocal(&v, &lat, i, j, k, one), 0u);
            const double w = kfmodel::LatticeWeight(i, sh.size[0], sh.order[0], v.afSTU[0]) *
                             kfmodel::LatticeWeight(j, sh.size[1], sh.order[1], v.afSTU[1]) *
                             kfmodel::LatticeWeight(k, sh.size[2], sh.order[2], v.afSTU[2]);
            EXPECT_NEAR(v.afPos[0], w, 1e-5) << i << " " << j << " " << k;
            EXPECT_EQ(v.afPos[0], v.afPos[2]);
          }
    }
    QVAG_DestroyLattice(&lat);
  }
}

TEST(Lattice, ALatticeMovedWholeCarriesEveryVertexOfEveryOrder) {
  // The weights of all control points sum to 1 at every place in the box, so a lattice moved as
  // a whole moves every vertex with it and one moved back leaves every vertex where it was. The
  // virtual points beyond the ends make this hold for odd orders too, where the shift of the
  // basis (order / 2) rounds down and one more virtual point is needed before the start than
  // after the end.
  const std::vector<V3> pts = Scatter();
  for (int size : {2, 3, 5, 6})
    for (int order = 1; order <= 5; ++order) {
      SCOPED_TRACE(::testing::Message() << "size " << size << " order " << order);
      std::vector<AnimGenFFDVertex> v = Vertices(pts);
      AnimGenLattice lat;
      ASSERT_EQ(QVAG_CreateLattice(v.data(), static_cast<MInt32>(v.size()), size, size, 3, order,
                                   order, 2, &lat),
                0u);
      ASSERT_EQ(QVAG_ComputeSTUs(v.data(), static_cast<MInt32>(v.size()), &lat), 0u);
      const MFloat d[3] = {0.5f, -0.25f, 2}, back[3] = {-0.5f, 0.25f, -2};
      for (const MFloat *move : {d, back}) {
        for (int i = 0; i < size; ++i)
          for (int j = 0; j < size; ++j)
            for (int k = 0; k < 3; ++k)
              QVAG_FFD_Move(&lat, v.data(), static_cast<MInt32>(v.size()), i, j, k, move);
        for (size_t n = 0; n < pts.size(); ++n)
          for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(v[n].afPos[a], pts[n][a] + (move == d ? d[a] : 0), 2e-5)
                << "vertex " << n << " axis " << a;
      }
      QVAG_DestroyLattice(&lat);
    }
}

TEST(Lattice, FlatBoxesTakeTheMiddle) {
  // A quad in a plane, a line and a single point: the coordinate along an axis without extent
  // is 0.5, the others as in a full box, and every weight is finite.
  const std::vector<V3> shapes[] = {
      {{0, 0, 3}, {2, 0, 3}, {2, 1, 3}, {0, 1, 3}, {1, 0.5, 3}},
      {{1, -1, 0}, {1, 1, 0}, {1, 0, 0}},
      {{4, 4, 4}, {4, 4, 4}},
  };
  for (const auto &pts : shapes) {
    std::vector<AnimGenFFDVertex> v = Vertices(pts);
    AnimGenLattice lat;
    ASSERT_EQ(QVAG_CreateLattice(v.data(), static_cast<MInt32>(v.size()), 5, 5, 5, 4, 4, 4, &lat),
              0u);
    ASSERT_EQ(QVAG_ComputeSTUs(v.data(), static_cast<MInt32>(v.size()), &lat), 0u);
    const std::vector<V3> want = kfmodel::BoxCoordinates(pts);
    for (size_t n = 0; n < pts.size(); ++n)
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(v[n].afSTU[a], want[n][a], 1e-6) << n << " " << a;
    const MFloat d[3] = {1, 1, 1};
    for (int i = 0; i < 5; ++i)
      QVAG_FFD_Move(&lat, v.data(), static_cast<MInt32>(v.size()), i, 2, 2, d);
    for (const AnimGenFFDVertex &x : v)
      for (MFloat p : x.afPos) EXPECT_TRUE(std::isfinite(p));
    QVAG_DestroyLattice(&lat);
  }
}

TEST(Lattice, Refusals) {
  std::vector<AnimGenFFDVertex> v = Vertices({{0, 0, 0}, {1, 1, 1}});
  AnimGenLattice lat = {};
  struct Case {
    MInt32 count, l, m, n, p, q, r;
  } bad[] = {
      {0, 5, 5, 5, 4, 4, 4},
      {2, 1, 5, 5, 4, 4, 4},
      {2, 5, 0, 5, 4, 4, 4},
      {2, 5, 5, -3, 4, 4, 4},
      {2, 5, 5, 5, 0, 4, 4},
      {2, 5, 5, 5, 4, -1, 4},
      {2, 5, 5, 5, 4, 4, QVAG_LATTICE_MAX_ORDER + 1},
  };
  for (const Case &c : bad)
    EXPECT_EQ(QVAG_CreateLattice(v.data(), c.count, c.l, c.m, c.n, c.p, c.q, c.r, &lat), 2u)
        << c.count << " " << c.l << " " << c.m << " " << c.n << " " << c.p << c.q << c.r;
  EXPECT_EQ(QVAG_CreateLattice(nullptr, 2, 5, 5, 5, 4, 4, 4, &lat), 2u);
  EXPECT_EQ(QVAG_CreateLattice(v.data(), 2, 5, 5, 5, 4, 4, 4, nullptr), 2u);
  EXPECT_EQ(lat.pppPoints, nullptr);
  // A huge lattice cannot be held.
  EXPECT_EQ(QVAG_CreateLattice(v.data(), 2, 0x7FFFFFFF, 2, 2, 4, 4, 4, &lat), 4u);
  ASSERT_EQ(QVAG_CreateLattice(v.data(), 2, 3, 3, 3, 2, 2, 2, &lat), 0u);
  const MFloat d[3] = {1, 0, 0};
  EXPECT_EQ(moveLatticeControlPoints(&lat, 3, 0, 0, d), 2u);
  EXPECT_EQ(moveLatticeControlPoints(&lat, 0, -1, 0, d), 2u);
  EXPECT_EQ(moveLatticeControlPoints(&lat, 0, 0, 0, nullptr), 2u);
  EXPECT_EQ(moveVerticeLocal(&v[0], &lat, 0, 0, 3, d), 2u);
  EXPECT_EQ(moveVerticeLocal(nullptr, &lat, 0, 0, 0, d), 2u);
  EXPECT_EQ(QVAG_FFD_Move(&lat, nullptr, 2, 0, 0, 0, d), 2u);
  EXPECT_EQ(QVAG_FFD_Move(&lat, v.data(), 2, 9, 0, 0, d), 2u);
  EXPECT_EQ(QVAG_ComputeSTUs(v.data(), 2, nullptr), 2u);
  EXPECT_EQ(QVAG_DestroyLattice(nullptr), 2u);
  EXPECT_EQ(QVAG_DestroyLattice(&lat), 0u);
  EXPECT_EQ(moveLatticeControlPoints(&lat, 0, 0, 0, d), 2u);  // destroyed: no points
  const MFloat a[3] = {1, 2, 3}, b[3] = {0, 1, 4}, c[3] = {5, 6, 0};
  EXPECT_EQ(determinate(a, b, c), 1.0f);
}

TEST(Lattice, EachFailedAllocationFreesWhatWasMade) {
  std::vector<AnimGenFFDVertex> v = Vertices({{0, 0, 0}, {1, 1, 1}});
  AnimGenLattice lat;
  QvTestFailAllocation(0);
  ASSERT_EQ(QVAG_CreateLattice(v.data(), 2, 4, 3, 2, 4, 4, 4, &lat), 0u);
  const MInt32 allocations = QvTestAllocationCount();
  EXPECT_EQ(allocations, 1 + 4 + 4 * 3);
  QVAG_DestroyLattice(&lat);
  for (MInt32 n = 1; n <= allocations; ++n) {
    QvTestFailAllocation(n);
    EXPECT_EQ(QVAG_CreateLattice(v.data(), 2, 4, 3, 2, 4, 4, 4, &lat), 4u) << n;
    QvTestFailAllocation(0);
    EXPECT_EQ(lat.pppPoints, nullptr);
    EXPECT_EQ(QVAG_DestroyLattice(&lat), 0u);
  }
}

}  // namespace
