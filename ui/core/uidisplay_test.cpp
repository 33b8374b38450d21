// The display pipeline without an application: core, driver, OpenGL surfaces, normal and memory
// frames over one component manager.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uidispdrv.h"
#include "ui/core/uidispframe.h"
#include "ui/core/uidispsurface.h"

namespace {

// Builds real cores, drivers, surfaces and frames from small profiles and checks list order,
// geometry, pixels and error codes through their operation tables. Each test gets a fresh
// component manager in which SetUp registers the five classes; the helpers create a core, look up
// a surface by type and create frames on it. Results are compared as plain numbers: 0 success, 1
// unknown, 2 invalid parameter, 3 unsupported, 4 no memory, 5 bad state. Tests destroy their own
// objects before the fixture destroys the manager.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QVCM_Create(nullptr, &cm_), 0u);
    QVCM_RegisterEx(cm_, UIDISP_CLASS_CORE, 0, 0, 3, UIDISPCORE_CreateComponent);
    QVCM_RegisterEx(cm_, UIDISP_CLASS_DRIVER, 0, 0, 3, UIDISPDRI_CreateComponent);
    QVCM_RegisterEx(cm_, UIDISP_CLASS_FRAME, 0, 0, 3, UIDISPFRA_CreateComponent);
    QVCM_RegisterEx(cm_, UIDISP_CLASS_MEMFRAME, 0, 0, 3, UIDISPFM_CreateComponent);
    QVCM_RegisterEx(cm_, UIDISP_CLASS_SURFACE_GL, 0, 0, 3, QVDispSurfaceOpenGL_CreateComponent);
  }
  // Drivers and frames keep the manager's handle and pass it to the free call in their Destroy, so
  // they must be gone before this runs.
  void TearDown() override { QVCM_Destroy(cm_); }

  // A profile of surfaces given as {type, z, left, top, width, height}.
  struct Profile {
    // p.surfaces points into this vector, so it must not grow after construction, and the Profile
    // must outlive the call it is passed to. Changing an entry in place, as ProfileEdges does, is
    // seen through p.
    std::vector<DisplaySurfaceEntry> entries;
    DisplayProfile p{};
    Profile(std::initializer_list<std::array<MInt32, 6>> list) {
      for (const auto &s : list) {
        DisplaySurfaceEntry e{};
        e.type = s[0];
        e.z = s[1];
        e.left = s[2];
        e.top = s[3];
        e.width = s[4];
        e.height = s[5];
        e.visible = 1;
        e.classId = UIDISP_CLASS_SURFACE_GL;
        // Three different words that a test can check by their sum: 7 + 8 + 9 = 24.
        e.values[0] = 7;
        e.values[1] = 8;
        e.values[2] = 9;
        entries.push_back(e);
      }
      p.driverClass = UIDISP_CLASS_DRIVER;
      p.surfaceCount = (MInt32)entries.size();
      p.surfaces = entries.data();
      p.device = 0x55;
      // The driver's size is that of the first surface, or 480 by 800 for an empty list. A first
      // surface of width 0 therefore gives a size that Init refuses.
      p.width = entries.empty() ? 480 : entries[0].width;
      p.height = entries.empty() ? 800 : entries[0].height;
    }
  };

  MHandle NewCore() {
    MVoid *core = nullptr;
    EXPECT_EQ(QVCM_CreateComponent(cm_, UIDISP_CLASS_CORE, &core), 0u);
    return core;
  }
  static const DisplayCoreInterface *Vt(MHandle core) { return ((DisplayCore *)core)->vtp; }
  MHandle Surface(MHandle core, MInt32 type) {
    MHandle s = nullptr;
    MHandle drv = UIDISPCORE_GetDriver(core);
    EXPECT_EQ(UIDISPDRI_Vt(drv)->GetSurface(drv, type, &s), 0u);
    return s;
  }
  MHandle Frame(MHandle core, MInt32 type, MInt32 z, MDWord cls = UIDISP_CLASS_FRAME,
                MRECT r = {0, 0, 100, 50}) {
    MHandle drv = UIDISPCORE_GetDriver(core);
    const DisplayFrameParam fp = {type, z, r.left, r.top, r.right, r.bottom, cls, 1, 0};
    MHandle f = nullptr;
    EXPECT_EQ(UIDISPDRI_Vt(drv)->CreateFrame(drv, &fp, &f), 0u);
    return f;
  }
  static void Destroy(MHandle frame) { UIDISPFRA_Vt(frame)->Destroy(frame); }
  // block->frames is the address of the head pointer, hence the extra dereference. The order is
  // the surface's own, lowest z first, so a test can compare the whole stacking at once.
  static std::vector<MHandle> FramesOf(MHandle surface) {
    std::vector<MHandle> v;
    for (DisplayFrameNode *n = *((DisplaySurface *)surface)->block->frames; n; n = n->next)
      v.push_back(n->frame);
    return v;
  }

  MHandle cm_ = nullptr;
};

TEST_F(DisplayTest, BuildsThePipelineFromAProfile) {
  Profile pr({{0, 5, 0, 0, 480, 800}, {1, 2, 10, 20, 300, 400}, {2, 5, 1, 2, 3, 4}});
  MHandle core = NewCore();
  ASSERT_EQ(Vt(core)->Init(core, &pr.p), 0u);
  MDWord id = 0;
  EXPECT_EQ(Vt(core)->GetTypeID(core, &id), 0u);
  EXPECT_EQ(id, UIDISP_CLASS_CORE);

  DisplayDeviceParam dp;
  // A fill pattern rather than zero, so that a slot GetDeviceParam leaves untouched, here
  // types[3], can be told from one it sets to 0.
  memset(&dp, 0x7F, sizeof(dp));
  ASSERT_EQ(Vt(core)->GetProp(core, UIDISPCORE_PROP_DEVICE, &dp, sizeof(dp), 0), 0u);
  EXPECT_EQ(dp.count, 3);
  EXPECT_EQ(dp.types[0], 1);  // lowest z first; equal z in registration order
  EXPECT_EQ(dp.types[1], 0);
  EXPECT_EQ(dp.types[2], 2);
  EXPECT_EQ(dp.types[3], 0x7F7F7F7F);  // missing ones are not written
  EXPECT_EQ(dp.device, 0x55);
  EXPECT_EQ(dp.width, 480);
  EXPECT_EQ(dp.height, 800);

  // Only the type is given; the call fills in the rest. Right and bottom are edges, not sizes: 10
  // + 300 = 310 and 20 + 400 = 420.
  DisplaySurfaceQuery q = {1, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(Vt(core)->GetProp(core, UIDISPCORE_PROP_SURFACE, &q, sizeof(q), 0), 0u);
  EXPECT_EQ(q.left, 10);
  EXPECT_EQ(q.top, 20);
  EXPECT_EQ(q.right, 310);
  EXPECT_EQ(q.bottom, 420);
  EXPECT_EQ(q.z, 2);
  EXPECT_EQ(q.colorId, QVCOLOR_BGR888);
  q.type = 9;
  EXPECT_EQ(Vt(core)->GetProp(core, UIDISPCORE_PROP_SURFACE, &q, sizeof(q), 0), 1u);
  // A record smaller than the answer is refused; unknown IDs and SetProp are unsupported.
  EXPECT_EQ(Vt(core)->GetProp(core, UIDISPCORE_PROP_SURFACE, &q, sizeof(q) - 1, 0), 2u);
  EXPECT_EQ(Vt(core)->GetProp(core, UIDISPCORE_PROP_DEVICE, &dp, sizeof(dp) - 4, 0), 2u);
  EXPECT_EQ(Vt(core)->GetProp(core, 3, &dp, sizeof(dp), 0), 3u);
  EXPECT_EQ(Vt(core)->SetProp(core, 1, &dp, sizeof(dp)), 3u);
  EXPECT_EQ(Vt(core)->Init(core, nullptr), 2u);

  // The surface keeps the profile's words.
  const DisplaySurfaceBlock *b = ((DisplaySurface *)Surface(core, 1))->block;
  EXPECT_EQ(b->visible, 1);
  EXPECT_EQ(b->values[0] + b->values[1] + b->values[2], 24);
  EXPECT_EQ(Vt(core)->Destroy(core), 0u);
}

TEST_F(DisplayTest, ProfileEdges) {
  // No surfaces: a list of capacity 4 and nothing registered.
  Profile none({});
  MHandle core = NewCore();
  ASSERT_EQ(Vt(core)->Init(core, &none.p), 0u);
  DisplayDeviceParam dp{};
  ASSERT_EQ(Vt(core)->GetProp(core, UIDISPCORE_PROP_DEVICE, &dp, sizeof(dp), 0), 0u);
  EXPECT_EQ(dp.count, 0);
  const DisplayDriverBlock *db = ((DisplayDriver *)UIDISPCORE_GetDriver(core))->block;
  EXPECT_EQ(db->list->capacity, 4);
  // Entry 0 heads the chain and holds no surface; its z of -1 lies below the z values used in
  // these tests.
  EXPECT_EQ(db->list->entries[0].z, -1);
  Vt(core)->Destroy(core);

  // More than four surfaces: 3 before anything is made.
  Profile five({{0, 0, 0, 0, 1, 1},
                {1, 0, 0, 0, 1, 1},
                {2, 0, 0, 0, 1, 1},
                {3, 0, 0, 0, 1, 1},
                {4, 0, 0, 0, 1, 1}});
  core = NewCore();
  QvTestFailAllocation(1);  // any allocation would fail the call another way
  EXPECT_EQ(Vt(core)->Init(core, &five.p), 3u);
  QvTestFailAllocation(0);
  EXPECT_EQ(UIDISPCORE_GetDriver(core), nullptr);

  // A driver of zero size, an unknown surface class: the failed build leaves nothing.
  Profile flat({{0, 0, 0, 0, 0, 10}});
  // The same core goes through each failing Init in turn, so a failed build must leave it fit for
  // another attempt.
  EXPECT_EQ(Vt(core)->Init(core, &flat.p), 2u);
  EXPECT_EQ(UIDISPCORE_GetDriver(core), nullptr);
  Profile odd({{0, 0, 0, 0, 10, 10}, {1, 0, 0, 0, 10, 10}});
  // Only the second entry names an unregistered class, so a build that works through the entries
  // in order has a first surface to take back.
  odd.entries[1].classId = 0x12345;
  EXPECT_EQ(Vt(core)->Init(core, &odd.p), 1u);
  EXPECT_EQ(UIDISPCORE_GetDriver(core), nullptr);
  for (MHandle s : ((DisplayCore *)core)->surfaces) EXPECT_EQ(s, nullptr);
  Vt(core)->Destroy(core);
}

TEST_F(DisplayTest, DriverSurfaceList) {
  MVoid *drv = nullptr;
  ASSERT_EQ(QVCM_CreateComponent(cm_, UIDISP_CLASS_DRIVER, &drv), 0u);
  const DisplayDriverInterface *vt = UIDISPDRI_Vt(drv);
  MDWord id = 0;
  EXPECT_EQ(vt->GetTypeID(drv, &id), 0u);
  EXPECT_EQ(id, UIDISP_CLASS_DRIVER);
  // Any non-null handle will do as the surface, because the call is refused for want of a list.
  EXPECT_EQ(vt->RegSurface(drv, drv, 0), 1u);  // no list before Init
  const DisplayDriverParam bad = {nullptr, 0, 10, 2, 0};
  EXPECT_EQ(vt->Init(drv, &bad), 2u);
  // Room for three while four surfaces are made, so the last one meets a full list.
  const DisplayDriverParam p = {nullptr, 10, 10, 3, 0};
  ASSERT_EQ(vt->Init(drv, &p), 0u);

  std::vector<MVoid *> s(4);
  for (size_t i = 0; i < s.size(); i++) {
    ASSERT_EQ(QVCM_CreateComponent(cm_, UIDISP_CLASS_SURFACE_GL, &s[i]), 0u);
    // Surface i gets type i, so the types the driver reports name the surfaces directly.
    const DisplaySurfaceParam sp = {1, (MInt32)i, 0, 0,       1,       1,
                                    0, {0, 0, 0}, 0, nullptr, nullptr, {0, 0}};
    ASSERT_EQ(UIDISPSUR_Vt(s[i])->Init(s[i], &sp), 0u);
  }
  EXPECT_EQ(vt->RegSurface(drv, s[0], 4), 0u);
  EXPECT_EQ(vt->RegSurface(drv, s[1], 4), 0u);
  EXPECT_EQ(vt->RegSurface(drv, s[0], 1), 5u);  // twice
  EXPECT_EQ(vt->RegSurface(drv, s[2], 1), 0u);  // lower z registered later comes first
  EXPECT_EQ(vt->RegSurface(drv, s[3], 0), 5u);  // full
  EXPECT_EQ(vt->RegSurface(drv, nullptr, 0), 2u);
  DisplayDeviceParam dp{};
  // Surfaces 0, 1 and 2 were registered with z 4, 4 and 1, which gives the order 2, 0, 1. The
  // refused second registration of s[0] with z 1 must not have moved it.
  vt->GetDeviceParam(drv, &dp);
  EXPECT_EQ(dp.count, 3);
  EXPECT_EQ(dp.types[0], 2);
  EXPECT_EQ(dp.types[1], 0);
  EXPECT_EQ(dp.types[2], 1);
  EXPECT_EQ(vt->UnregSurface(drv, s[0]), 0u);
  EXPECT_EQ(vt->UnregSurface(drv, s[0]), 0u);   // not registered: still 0
  EXPECT_EQ(vt->RegSurface(drv, s[3], 4), 0u);  // the freed entry serves again
  // Once s[0] has left, 2 and 1 remain; s[3] with z 4 goes behind s[1], which has the same z and
  // came earlier.
  vt->GetDeviceParam(drv, &dp);
  EXPECT_EQ(dp.count, 3);
  EXPECT_EQ(dp.types[0], 2);
  EXPECT_EQ(dp.types[1], 1);
  EXPECT_EQ(dp.types[2], 3);
  MHandle found = nullptr;
  EXPECT_EQ(vt->GetSurface(drv, 3, &found), 0u);
  EXPECT_EQ(found, s[3]);
  // found still holds s[3] from the call before, so the null check below shows that a failed
  // lookup clears the output.
  EXPECT_EQ(vt->GetSurface(drv, 0, &found), 1u);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(vt->BeginPaint(drv), 0u);
  EXPECT_EQ(((DisplayDriver *)drv)->block->painting, 1);
  EXPECT_EQ(vt->EndPaint(drv), 0u);
  EXPECT_EQ(((DisplayDriver *)drv)->block->painting, 0);

  // The generic table alone: GetTypeID is unsupported, CreateFrame too.
  DisplayDriverBlock generic{};
  UIDISPDRI_InitInterface(&generic.vt);
  DisplayDriver obj = {&generic, cm_};
  EXPECT_EQ(generic.vt.GetTypeID(&obj, &id), 3u);
  MHandle f = nullptr;
  // The parameter is null, so 3 rather than 2 shows that the generic slot answers before it judges
  // its arguments.
  EXPECT_EQ(generic.vt.CreateFrame(&obj, nullptr, &f), 3u);

  // The test created these surfaces, not the driver, so it destroys them itself, after the driver
  // that lists them.
  vt->Destroy(drv);
  for (MVoid *x : s) UIDISPSUR_Vt(x)->Destroy(x);
}

TEST_F(DisplayTest, FramesOnASurface) {
  Profile pr({{0, 0, 100, 200, 480, 800}});
  MHandle core = NewCore();
  ASSERT_EQ(Vt(core)->Init(core, &pr.p), 0u);
  MHandle surface = Surface(core, 0);
  // b has z 1 and comes first; a and c share z 5 and keep the order of their creation.
  MHandle a = Frame(core, 0, 5), b = Frame(core, 0, 1),
          c = Frame(core, 0, 5, UIDISP_CLASS_FRAME, {10, 20, 60, 80});
  EXPECT_EQ(FramesOf(surface), (std::vector<MHandle>{b, a, c}));
  // MoveToTop then Restore: back at its own z, behind frames of higher z.
  EXPECT_EQ(UIDISPFRA_Vt(b)->MoveToTop(b), 0u);
  EXPECT_EQ(FramesOf(surface), (std::vector<MHandle>{a, c, b}));
  EXPECT_EQ(((DisplayFrame *)b)->block->z, UIDISP_Z_TOP);
  // a joins b at UIDISP_Z_TOP and goes behind it, giving c, b, a; Restore then puts b back at z 1,
  // at the front of the list.
  EXPECT_EQ(UIDISPFRA_Vt(a)->MoveToTop(a), 0u);
  EXPECT_EQ(UIDISPFRA_Vt(b)->Restore(b), 0u);
  EXPECT_EQ(FramesOf(surface), (std::vector<MHandle>{b, c, a}));

  MPOINT pt = {0, 0};
  // The frame's corner (10, 20) plus the surface's (100, 200) gives (110, 220), and ScreenToFrame
  // takes the same two offsets off again.
  UIDISPFRA_FrameToScreen(c, &pt);
  EXPECT_EQ(pt.x, 110);
  EXPECT_EQ(pt.y, 220);
  EXPECT_EQ(UIDISPFRA_ScreenToFrame(c, &pt), 0u);
  EXPECT_EQ(pt.x, 0);
  EXPECT_EQ(pt.y, 0);
  EXPECT_EQ(UIDISPFRA_GetWidth(c), 50);
  EXPECT_EQ(UIDISPFRA_GetHeight(c), 60);
  EXPECT_EQ(UIDISPFRA_GetViewPort(c, &pt), 0u);
  EXPECT_EQ(pt.x, 10);

  const DisplayFrameInterface *vt = UIDISPFRA_Vt(c);
  MDWord id = 0;
  EXPECT_EQ(vt->GetTypeID(c, &id), 0u);
  EXPECT_EQ(id, UIDISP_CLASS_FRAME);
  MUInt32 cs = 0;
  EXPECT_EQ(vt->GetCsType(c, &cs), 0u);
  EXPECT_EQ(cs, QVCOLOR_BGR888);
  // The OpenGL surface hands out no pixels: the window stays empty and there is no mask.
  MBITMAP *bmp = nullptr, *mask = (MBITMAP *)&pt;
  // mask starts as a non-null dummy, so the null found afterwards must have been written by Lock.
  EXPECT_EQ(vt->Lock(c, &bmp, &mask), 0u);
  EXPECT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->plane[0], nullptr);
  EXPECT_EQ(mask, nullptr);
  EXPECT_EQ(vt->Unlock(c), 0u);
  EXPECT_EQ(vt->EraseBkColor(c, nullptr), 0u);
  EXPECT_EQ(vt->Lock(c, &bmp, nullptr), 2u);
  const MRECT upd[2] = {{0, 0, 1, 1}, {2, 2, 3, 3}};
  EXPECT_EQ(vt->Update(c, upd, 2), 0u);
  EXPECT_EQ(vt->Update(c, upd, 0), 2u);
  EXPECT_EQ(vt->SetProp(c, UIDISPFM_PROP_MASK, 1), 3u);

  // Frame objects: newest first, removed by key.
  int k1, k2;
  const DisplayFrameObj o1 = {&k1, &k2}, o2 = {&k2, &k1};
  EXPECT_EQ(vt->InsertFrameObj(c, &o1), 0u);
  EXPECT_EQ(vt->InsertFrameObj(c, &o2), 0u);
  EXPECT_EQ(((DisplayFrame *)c)->block->objects->key, &k2);
  // k1 is in the second node by now, so this unlinks behind the head; the repeat finds nothing and
  // gives 1.
  EXPECT_EQ(vt->RemoveFrameObj(c, &k1), 0u);
  EXPECT_EQ(vt->RemoveFrameObj(c, &k1), 1u);
  EXPECT_EQ(vt->RemoveFrameObj(c, nullptr), 2u);

  // Surface operations on frames it does not hold.
  const DisplaySurfaceInterface *sv = UIDISPSUR_Vt(surface);
  // An address with no frame behind it, so the surface can settle these calls only by comparing
  // handles.
  int stranger;
  EXPECT_EQ(sv->SetFrameZOrder(surface, &stranger, 1), 5u);
  EXPECT_EQ(sv->UnRegFrame(surface, &stranger), 0u);
  EXPECT_EQ(sv->RegFrame(surface, nullptr, 1), 2u);
  DisplaySurfaceInfo info;
  EXPECT_EQ(sv->GetParam(surface, &info), 0u);
  EXPECT_EQ(info.right, 580);
  EXPECT_EQ(info.bottom, 1000);
  // A layout is left, top, width and height and replaces the old place entirely: the right edge
  // becomes 10 + 300 = 310, the bottom 20 + 400 = 420.
  const DisplayLayout lay = {10, 20, 300, 400};
  EXPECT_EQ(sv->SetLayout(surface, &lay), 0u);
  EXPECT_EQ(sv->GetParam(surface, &info), 0u);
  EXPECT_EQ(info.left, 10);
  EXPECT_EQ(info.top, 20);
  EXPECT_EQ(info.right, 310);
  EXPECT_EQ(info.bottom, 420);
  EXPECT_EQ(sv->Lock(surface, &bmp, nullptr), 2u);

  // A frame for a type no surface has is not made.
  MHandle drv = UIDISPCORE_GetDriver(core);
  const DisplayFrameParam fp = {7, 0, 0, 0, 1, 1, UIDISP_CLASS_FRAME, 1, 0};
  // Starts non-null to show that CreateFrame clears it. The frame object is made before the
  // surface lookup fails, so this path also has to destroy it again.
  MHandle f = (MHandle)&pt;
  EXPECT_EQ(UIDISPDRI_Vt(drv)->CreateFrame(drv, &fp, &f), 1u);
  EXPECT_EQ(f, nullptr);

  Destroy(a);
  EXPECT_EQ(FramesOf(surface), (std::vector<MHandle>{b, c}));
  Destroy(b);
  Destroy(c);
  Vt(core)->Destroy(core);
}

TEST_F(DisplayTest, MemoryFrameFormatsAndMask) {
  Profile pr({{0, 0, 0, 0, 480, 800}});
  MHandle core = NewCore();
  ASSERT_EQ(Vt(core)->Init(core, &pr.p), 0u);
  MHandle f = Frame(core, 0, 0, UIDISP_CLASS_MEMFRAME, {0, 0, 6, 4});
  const DisplayFrameInterface *vt = UIDISPFRA_Vt(f);
  MDWord id = 0;
  vt->GetTypeID(f, &id);
  EXPECT_EQ(id, UIDISP_CLASS_MEMFRAME);
  MBITMAP *bmp = nullptr, *mask = nullptr;
  EXPECT_EQ(vt->Lock(f, &bmp, &mask), 0u);
  // Without a colour format Lock succeeds but hands out a null bitmap; erasing then has nothing to
  // fill and still returns 0.
  EXPECT_EQ(bmp, nullptr);
  EXPECT_EQ(vt->EraseBkColor(f, nullptr), 0u);

  ASSERT_EQ(vt->SetProp(f, UIDISPFM_PROP_COLOR, (MInt32)QVCOLOR_BGR888), 0u);
  ASSERT_EQ(vt->SetProp(f, UIDISPFM_PROP_MASK, 1), 0u);
  EXPECT_EQ(vt->Lock(f, &bmp, &mask), 0u);
  ASSERT_NE(bmp, nullptr);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(bmp->colorId, QVCOLOR_BGR888);
  EXPECT_EQ(bmp->width, 6);
  EXPECT_EQ(bmp->height, 4);
  EXPECT_EQ(mask->colorId, QVCOLOR_GRAY8);
  EXPECT_EQ(mask->width, 6);
  MInt32 v = 0;
  EXPECT_EQ(vt->GetProp(f, UIDISPFM_PROP_MASK, &v), 0u);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(vt->GetProp(f, UIDISPFM_PROP_COLOR, &v), 0u);
  EXPECT_EQ((MUInt32)v, QVCOLOR_BGR888);
  EXPECT_EQ(vt->GetProp(f, 0xF003, &v), 3u);
  EXPECT_EQ(vt->SetProp(f, 0xF003, 0), 3u);

  // Erasing blackens the 24-bit bitmap, in a rectangle or whole.
  const MRECT part = {1, 1, 3, 2};
  // At three bytes a pixel, columns 1 and 2 of row 1 are bytes 3 to 8. Byte 3 turns 0, while byte
  // 9 keeps the 0xFF that the fresh bitmap holds.
  EXPECT_EQ(vt->EraseBkColor(f, &part), 0u);
  EXPECT_EQ(bmp->plane[0][0], 0xFF);
  EXPECT_EQ(bmp->plane[0][bmp->pitch[0] + 3], 0);
  EXPECT_EQ(bmp->plane[0][bmp->pitch[0] + 9], 0xFF);
  EXPECT_EQ(vt->EraseBkColor(f, nullptr), 0u);
  EXPECT_EQ(bmp->plane[0][0], 0);

  // A format change that cannot be had leaves the frame as it was.
  for (MInt32 n = 1; n <= 2; n++) {
    // Fails the first and then the second allocation of the call. The unchanged pointers and
    // format afterwards show that the old pixels were not given up early.
    QvTestFailAllocation(n);
    EXPECT_EQ(vt->SetProp(f, UIDISPFM_PROP_COLOR, (MInt32)QVCOLOR_ARGB8888), 4u);
    QvTestFailAllocation(0);
    MBITMAP *b2 = nullptr, *m2 = nullptr;
    vt->Lock(f, &b2, &m2);
    EXPECT_EQ(b2, bmp);
    EXPECT_EQ(m2, mask);
    EXPECT_EQ(vt->GetProp(f, UIDISPFM_PROP_COLOR, &v), 0u);
    EXPECT_EQ((MUInt32)v, QVCOLOR_BGR888);
  }
  // A 32-bit frame: erasing leaves the pixels.
  ASSERT_EQ(vt->SetProp(f, UIDISPFM_PROP_COLOR, (MInt32)QVCOLOR_ARGB8888), 0u);
  // The format change freed the old bitmap and mask, so both pointers must be fetched again before
  // use.
  vt->Lock(f, &bmp, &mask);
  ASSERT_NE(mask, nullptr);  // made again for the set flag
  std::vector<MByte> before(bmp->plane[0], bmp->plane[0] + bmp->pitch[0] * bmp->height);
  EXPECT_EQ(vt->EraseBkColor(f, nullptr), 0u);
  EXPECT_EQ(0, memcmp(before.data(), bmp->plane[0], before.size()));
  EXPECT_EQ(vt->SetProp(f, UIDISPFM_PROP_COLOR, (MInt32)QVCOLOR_ARGB8888), 0u);  // the same
  EXPECT_EQ(vt->SetProp(f, UIDISPFM_PROP_MASK, 0), 0u);
  vt->Lock(f, &bmp, &mask);
  EXPECT_EQ(mask, nullptr);
  // SetProp reports a null from UTIL_MBitmapCreate as no memory, whatever the cause, so a format
  // it does not make also gives 4.
  EXPECT_EQ(vt->SetProp(f, UIDISPFM_PROP_COLOR, (MInt32)QVCOLOR_YUV420P), 4u);  // not made
  EXPECT_EQ(vt->Lock(f, nullptr, &mask), 2u);
  Destroy(f);
  Vt(core)->Destroy(core);
}

TEST_F(DisplayTest, DetachedFramesOutliveTheirSurface) {
  Profile pr({{0, 0, 0, 0, 480, 800}, {1, 1, 0, 0, 480, 800}});
  MHandle core = NewCore();
  ASSERT_EQ(Vt(core)->Init(core, &pr.p), 0u);
  MHandle f0 = Frame(core, 0, 0), f1 = Frame(core, 0, 1), g = Frame(core, 1, 0);
  MHandle s0 = Surface(core, 0);
  // Every frame hears of it, though each unregisters itself while being told.
  EXPECT_EQ(UIDISPSUR_Vt(s0)->DettachAllFrames(s0), 0u);
  EXPECT_TRUE(FramesOf(s0).empty());
  for (MHandle f : {f0, f1}) EXPECT_EQ(((DisplayFrame *)f)->block->surface, nullptr);
  // g sits on the other surface and must be unaffected.
  EXPECT_EQ(((DisplayFrame *)g)->block->surface, Surface(core, 1));

  // A new profile: the old frames are detached and answer 5 or 1.
  Profile next({{3, 0, 0, 0, 240, 320}});
  // f0 was detached by hand above, but g was still attached, so here it is the profile change that
  // must detach it.
  ASSERT_EQ(Vt(core)->ChangeProfile(core, &next.p), 0u);
  EXPECT_NE(Surface(core, 3), nullptr);
  MPOINT pt = {0, 0};
  MUInt32 cs;
  for (MHandle f : {f0, g}) {
    const DisplayFrameInterface *vt = UIDISPFRA_Vt(f);
    EXPECT_EQ(vt->GetCsType(f, &cs), 5u);
    EXPECT_EQ(UIDISPFRA_ScreenToFrame(f, &pt), 5u);
    EXPECT_EQ(vt->MoveToTop(f), 1u);
    EXPECT_EQ(vt->Restore(f), 1u);
    // The arguments are checked before the surface, hence 2 and not 5.
    EXPECT_EQ(vt->Update(f, nullptr, 0), 2u);
    MBITMAP *b, *m;
    EXPECT_EQ(vt->Lock(f, &b, &m), 2u);
    EXPECT_EQ(vt->Unlock(f), 2u);
    EXPECT_EQ(vt->OnDispSurfaceNotify(f, 4, 0), 3u);
  }
  EXPECT_EQ(Vt(core)->ChangeProfile(core, nullptr), 2u);
  // The core goes first: its surfaces detach the frame they still hold.
  MHandle h = Frame(core, 3, 0);
  Vt(core)->Destroy(core);
  EXPECT_EQ(((DisplayFrame *)h)->block->surface, nullptr);
  // Destroying the frames after the core works because their surface fields are null, so no call
  // reaches a surface that is gone.
  for (MHandle f : {f0, f1, g, h}) Destroy(f);
}

// With every allocation failed in turn, a build either succeeds or leaves no driver and no
// surface; LeakSanitizer checks that nothing stays behind.
TEST_F(DisplayTest, AllocationFailureInTurn) {
  Profile pr({{0, 0, 0, 0, 480, 800}, {1, 1, 0, 0, 480, 800}, {2, 1, 0, 0, 8, 8}});
  bool built = false;
  // n picks the allocation that fails. The loop ends at the first n for which every step succeeds,
  // when no allocation of the run was made to fail.
  for (MInt32 n = 1; !built; n++) {
    QvTestFailAllocation(n);
    MVoid *core = nullptr;
    MRESULT res = QVCM_CreateComponent(cm_, UIDISP_CLASS_CORE, &core);
    if (res == 0) {
      res = Vt(core)->Init(core, &pr.p);
      if (res != 0) {
        EXPECT_EQ(UIDISPCORE_GetDriver(core), nullptr);
        for (MHandle s : ((DisplayCore *)core)->surfaces) EXPECT_EQ(s, nullptr);
      }
    }
    MHandle frame = nullptr;
    if (res == 0) {
      MHandle drv = UIDISPCORE_GetDriver(core);
      const DisplayFrameParam fp = {2, 0, 0, 0, 8, 8, UIDISP_CLASS_MEMFRAME, 1, 0};
      res = UIDISPDRI_Vt(drv)->CreateFrame(drv, &fp, &frame);
      // The mask is set first, so the colour change has to make both a bitmap and a new mask,
      // which covers a failure between the two.
      if (res == 0) res = UIDISPFRA_Vt(frame)->SetProp(frame, UIDISPFM_PROP_MASK, 1);
      if (res == 0) res = UIDISPFRA_Vt(frame)->SetProp(frame, UIDISPFM_PROP_COLOR, QVCOLOR_GRAY8);
    }
    // Switched off before the checks and the clean-up, so that only the build itself runs with
    // failures.
    QvTestFailAllocation(0);
    built = res == 0;
    if (!built) {
      EXPECT_EQ(res, 4u) << n;
    }
    // The frame exists even when a SetProp failed, and core is null when its own creation failed,
    // so each is tested separately.
    if (frame) Destroy(frame);
    if (core) Vt(core)->Destroy(core);
  }
}

}  // namespace
