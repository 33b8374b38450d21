// The turn-page control on Mesa, loaded from a UI library by the real loader, with the page from
// the library's portrait page-turn package (written by the project's model writer): a page mesh
// of 40 strips bound to bend deformer 1, whose 2,000 ms track moves the bend's centre up across
// the page; below the centre the bend carries the page away, so the page is flat while the centre
// lies below it and gone once the centre passes its top. Red front, blue back; the control's own
// element, a green quad, is the next page under it. At rest the page shows flat; a drag to the
// left sends 0xA092 and the page bends away from its flat picture; on release it turns on to the
// end, sends 0xA090, and the next page shows.
#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <vector>

#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/gl/qvgl_testutil.h"
#include "engine_package.h"
#include "host/gl/qvgl_window_host.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "ui/controls/uiturnpage.h"
#include "ui/core/uiapp.h"
#include "ui_library_dir.h"
#include "xul_writer.h"

namespace {

constexpr MInt32 kW = 300, kH = 400;
constexpr MDWord kTopId = 1, kPageId = 4;
constexpr int kStrips = 40;
const QVUI_UID kUID = {{0x50414745u, 1, 2, 3}};

MDWord s_now = 1000;
MDWord Clock(MVoid *) {
  return s_now;
}

MInt32 FloatBits(MFloat f) {
  MInt32 v;
  memcpy(&v, &f, 4);
  return v;
}

// A package of one model: an orthographic camera and screen-aligned objects of the window's
// design size, two units a pixel.
std::vector<MByte> Package(std::vector<MAnimMesh> meshes, std::vector<MAnimObject> objects,
                           const MAnimMaterial &material, AnimGen3DAnimation *track,
                           MAnimBend *bend) {
  MAnimCamera cam = {};
  cam.lCameraID = 1;
  cam.lProjectionType = 1;
  cam.fFieldOfView = 1.2f;
  cam.fFar = 5000;
  cam.fNear = 1;
  cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
  for (MAnimObject &o : objects) {
    o.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
    o.lDesignWidth = kW;
    o.lDesignHeight = kH;
    o.lProjectionMode = 1;
  }
  MAnimMaterial mat = material;
  MAnim3DModel model = {};
  model.lHead = 1500;
  model.lCameraCount = 1;
  model.pCameras = &cam;
  model.lMeshCount = (MInt32)meshes.size();
  model.pMeshes = meshes.data();
  model.lMaterialCount = 1;
  model.pMaterials = &mat;
  model.lObjectCount = (MInt32)objects.size();
  model.pObjects = objects.data();
  model.lTrackCount = track ? 1 : 0;
  model.pTracks = track;
  model.lBendCount = bend ? 1 : 0;
  model.pBends = bend;
  return qvtest::WritePackage(&model, 1);
}

void WriteLibrary(qvtest::UIFolder &folder) {
  namespace xul = qvtest::xul;
  xul::Library lib;
  lib.resources = {"", "", "model.bin", "en"};
  std::array<uint32_t, 14> surface{};
  surface[0] = 0xFFF0005u;  // the OpenGL display surface
  surface[5] = kW;
  surface[6] = kH;
  surface[11] = 1;
  lib.surfaces = {surface};
  xul::Widget top = xul::MakePanel(kTopId);
  top.classId = 2;
  top.resourceId = 1;
  top.width = kW;
  top.height = kH;
  xul::Widget page = xul::MakePanel(kPageId, "TURNPAGE");
  page.classId = UICTRL_CLASS_TURNPAGE;
  page.resourceId = 1;
  page.width = kW;
  page.height = kH;
  xul::Element next;
  next.objectIndex = 10;
  next.elementId = 1;
  next.flags = 0x400;  // the main element
  next.width = kW;
  next.height = kH;
  page.elements = {next};
  top.children = {page};
  lib.panels = {top};
  ASSERT_TRUE(folder.Write(kUID, "xul.xbl", xul::Build(xul::LibraryFile(lib))));

  // The next page: a green quad over the window.
  qvgltest::Mesh quad = qvgltest::Mesh::Rect(-kW, -kH, kW, kH);
  quad.mesh.indices.lComponentCount = 1;
  quad.mesh.indices.lStride = 2;
  MAnimObject green = {};
  green.lObjectID = 10;
  MAnimMaterial greenMat = {};
  greenMat.lMaterialID = 1;
  greenMat.fOpacity = 1.0f;
  greenMat.afDiffuse[1] = 1.0f;
  std::vector<MByte> pkg = Package({quad.mesh}, {green}, greenMat, nullptr, nullptr);
  ASSERT_FALSE(pkg.empty());
  ASSERT_TRUE(folder.Write(kUID, "model.bin", qvtest::xul::Bytes(pkg.begin(), pkg.end())));

  // The page: strips across the window, texture coordinates over the page.
  qvgltest::Mesh sheet;
  for (int r = 0; r <= kStrips; r++) {
    const MFloat y = -kH + 2.0f * kH * r / kStrips, v = (MFloat)r / kStrips;
    sheet.pos.insert(sheet.pos.end(), {(MFloat)-kW, y, 0, (MFloat)kW, y, 0});
    sheet.uv.insert(sheet.uv.end(), {0, v, 1, v});
    sheet.nrm.insert(sheet.nrm.end(), {0, 0, 1, 0, 0, 1});
  }
  for (int r = 0; r < kStrips; r++) {
    const MUInt16 a = (MUInt16)(2 * r);
    sheet.idx.insert(sheet.idx.end(), {a, (MUInt16)(a + 1), (MUInt16)(a + 3), a, (MUInt16)(a + 3),
                                       (MUInt16)(a + 2)});
  }
  sheet.Finish();
  sheet.mesh.indices.lComponentCount = 1;
  sheet.mesh.indices.lStride = 2;
  MAnimObject pageObj = {};
  pageObj.lObjectID = 1;
  MAnimMaterial white = {};
  white.lMaterialID = 1;
  white.fOpacity = 1.0f;
  white.afDiffuse[0] = white.afDiffuse[1] = white.afDiffuse[2] = 1.0f;
  // Bend 1: angle 1 over a length of 1000, the band reaching 1000 below the centre and nothing
  // above it; the radius 10^6 carries what lies in the band far off the window. The centre
  // starts 50 below the page and the track moves it 900 up in 2,000 ms.
  static MInt32 bendObjects[1] = {1};
  MAnimBend bend = {};
  bend.lBendID = 1;
  strcpy(bend.szName, "page");
  bend.alParams[0] = FloatBits(-1.0f);
  bend.alParams[1] = FloatBits(0.0f);
  bend.lObjectCount = 1;
  bend.plObjectIDs = bendObjects;
  bend.fAmount = 1.0f;
  bend.transform = S3DMOTIONDATA{1e6f, 1000, 1, 0, 0, 0, 0, -kH - 50.0f, 0};
  static MInt32 frames[2] = {0, 60};
  static MFloat keys[18] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 2 * kH + 100.0f, 0};
  static MInt32 targets[1] = {1};
  static AnimGenMatrixList list = {};
  list.lListNo = 1;
  list.lKind = ANIMGEN_KIND_BEND;
  list.lTargetCount = 1;
  list.plTargets = targets;
  list.lKeyCount = 2;
  list.plKeyFrames = frames;
  list.pfKeyValues = keys;
  list.lFloatsPerKey = 9;
  AnimGen3DAnimation track = {1, 1, &list, 0, 60, 30};
  pkg = Package({sheet.mesh}, {pageObj}, white, &track, &bend);
  ASSERT_FALSE(pkg.empty());
  ASSERT_TRUE(folder.Write(kUID, "turnpage.ue", qvtest::xul::Bytes(pkg.begin(), pkg.end())));
}

struct Host {
  std::vector<MDWord> notes;
  static MInt32 Proc(MHandle user, MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
    if (id >= UITP_NTF_FORWARD_END && id <= UITP_NTF_BACK_BEGIN)
      ((Host *)user)->notes.push_back(id);
    return 0;
  }
};

class TurnPageOnMesa : public ::testing::Test {
 protected:
  void SetUp() override {
    QVGL_SKIP_WITHOUT_GPU();
    QvTestSetClock(Clock, nullptr);
    WriteLibrary(folder_);
    win_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    ASSERT_NE(win_, nullptr);
    ASSERT_EQ(QVCM_Create(nullptr, &cm_), 0u);
    QVUI_AppInitParam ip = {};
    ASSERT_EQ(QVUI_Create(cm_, &app_, &ip), 0u);
    ASSERT_EQ(QVUI_RegisterUIFolder(app_, folder_.Path().c_str()), 0u);
    const MRECT view = {0, 0, kW, kH};
    ASSERT_EQ(QVUI_InitDisplayParam(app_, &kUID, 2, win_, MNull, &view), 0u);
  }
  void TearDown() override {
    if (app_) QVUI_Destroy(app_);
    if (cm_) QVCM_Destroy(cm_);
    if (win_) QVGLW_DestroyHostWindow(win_);
    QvTestSetClock(nullptr, nullptr);
  }
  void Step(MDWord ms = 16) {
    s_now += ms;
    QVUI_DoStep(app_);
  }
  // The last frame, rows from the top.
  std::vector<MByte> Frame() { return qvgltest::ReadWindowFrame(win_); }
  // Pixels of the frame mostly red (the front), mostly green (the next page).
  static int Count(const std::vector<MByte> &f, int channel) {
    int n = 0;
    for (size_t p = 0; p < f.size(); p += 4) {
      const int c[3] = {f[p], f[p + 1], f[p + 2]};
      n += c[channel] > 200 && c[(channel + 1) % 3] < 60 && c[(channel + 2) % 3] < 60;
    }
    return n;
  }
  QVAE_TextureKey Texture(bool red) {
    MHandle engine = UIAPP_GetCurQVAE(app_);
    const QVAE_Interface *vt = *(const QVAE_Interface **)engine;
    std::vector<MByte> px(4 * 4 * 4, 0);
    for (size_t p = 0; p < px.size(); p += 4) {
      px[p + (red ? 0 : 2)] = 255;
      px[p + 3] = 255;
    }
    MBITMAP b = {};
    b.colorId = QVCOLOR_ARGB8888;
    b.width = b.height = 4;
    b.pitch[0] = 16;
    b.plane[0] = px.data();
    QVAE_TextureKey key = 0;
    EXPECT_EQ(vt->LoadTexture(engine, &b, &key, nullptr), 0u);
    return key;
  }

  qvtest::UIFolder folder_;
  QVGL_HostWindow *win_ = nullptr;
  MHandle cm_ = nullptr, app_ = nullptr;
  Host host_;
};

TEST_F(TurnPageOnMesa, TheDraggedPageBendsAwayAndTheNextPageShows) {
  MHandle top = nullptr;
  ASSERT_EQ(UIAPP_LoadPanel(app_, &kUID, kTopId, nullptr, &top), 0u);
  UIWT_SetUserData(top, (MHandle)&host_);
  UIWT_Block(top)->vt.SetUserMsgProc(top, Host::Proc);
  MHandle tp = UIWT_GetSubByIndex(top, 0);
  ASSERT_NE(tp, nullptr);
  Step();
  ASSERT_NE(UITP_Fields(tp)->object, nullptr);
  const QVAE_TextureKey keys[2] = {Texture(true), Texture(false)};
  ASSERT_EQ(UIWT_SendMessage(tp, UITP_MSG_BIND_TEXTURE, 0, (QVUI_MsgParam)keys), 0u);
  Step();
  Step();
  // At rest: the flat page covers the window; the next page is hidden.
  const std::vector<MByte> flat = Frame();
  EXPECT_GT(Count(flat, 0), kW * kH * 95 / 100);
  EXPECT_EQ(Count(flat, 1), 0);

  // A drag to the left, 150 pixels and 30 down: position 600 of 2,000, curl 9.
  auto at = [](MInt32 x, MInt32 y) { return (QVUI_MsgParam)(((MDWord)y << 16) | (MDWord)x); };
  ASSERT_EQ(UIWT_Block(tp)->vt.OnEvent(tp, 0x1305u, 0, at(250, 100)), 0u);
  ASSERT_EQ(UIWT_Block(tp)->vt.OnEvent(tp, 0x1306u, 0, at(100, 130)), 0u);
  EXPECT_EQ(host_.notes, std::vector<MDWord>{UITP_NTF_FORWARD_BEGIN});
  EXPECT_EQ(UITP_Fields(tp)->position, 600.0f);
  EXPECT_EQ(UITP_Fields(tp)->curl, 9.0f);
  Step();
  Step();
  const std::vector<MByte> bent = Frame();
  const int red = Count(bent, 0);
  EXPECT_LT(red, Count(flat, 0) * 90 / 100);
  EXPECT_GT(red, Count(flat, 0) / 10);
  EXPECT_GT(Count(bent, 1), 0);

  // Released, the page turns on to the end.
  ASSERT_EQ(UIWT_Block(tp)->vt.OnEvent(tp, 0x1308u, 0, 0), 0u);
  for (int i = 0; i < 300 && host_.notes.size() < 2; i++) Step();
  EXPECT_EQ(host_.notes, (std::vector<MDWord>{UITP_NTF_FORWARD_BEGIN, UITP_NTF_FORWARD_END}));
  Step();
  Step();
  const std::vector<MByte> turned = Frame();
  EXPECT_GT(Count(turned, 1), kW * kH * 95 / 100);
  EXPECT_EQ(Count(turned, 0), 0);
}

}  // namespace
