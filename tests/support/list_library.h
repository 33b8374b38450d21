// A UI library of one list view, for pixel tests and benchmarks of the list on a real engine: a
// display of 160 x 480; top panel 1 holds list 5, a vertical linear layout whose first cell, 80
// long, holds the item template 7 ("LISTITEM"). The list's element is a black quad over the
// window (model object 10), the template's a white quad 160 x 80 at the top (object 11, texture
// coordinates over the quad, so that a texture bound to it fills it). The quads are
// screen-aligned where the elements are designed, for a window of the display's size: two units
// a pixel, the origin the window's centre, y upwards.
#ifndef QVUI_TESTS_SUPPORT_LIST_LIBRARY_H
#define QVUI_TESTS_SUPPORT_LIST_LIBRARY_H

#include <array>
#include <vector>

#include "engine_package.h"
#include "qvui/qvui.h"
#include "ui_library_dir.h"
#include "xul_writer.h"

namespace qvtest {

struct ListLibrary {
  static constexpr MInt32 kWidth = 160, kHeight = 480, kItem = 80;
  static constexpr MDWord kTop = 1, kList = 5, kTemplate = 7;
  static constexpr MDWord kListClass = 0x7FFFE00Au;
  static constexpr MInt32 kListObject = 10, kItemObject = 11;
};

// Writes the library's UI file and package; false when a file cannot be written.
inline bool WriteListLibrary(UIFolder &folder, const QVUI_UID &uid) {
  namespace xul = qvtest::xul;
  using L = ListLibrary;
  xul::Library lib;
  lib.resources = {"", "", "model.bin", "en"};
  std::array<uint32_t, 14> surface{};
  surface[0] = 0xFFF0005u;  // the OpenGL display surface
  surface[5] = L::kWidth;
  surface[6] = L::kHeight;
  surface[11] = 1;
  lib.surfaces = {surface};
  auto element = [](uint32_t object, uint32_t w, uint32_t h, uint32_t order) {
    xul::Element e;
    e.objectIndex = object;
    e.elementId = 1;
    e.flags = 0x400;  // the main element, no textures of its own
    e.width = w;
    e.height = h;
    e.drawOrder = order;
    return e;
  };
  xul::Widget top = xul::MakePanel(L::kTop);
  top.classId = 2;
  top.resourceId = 1;
  top.width = L::kWidth;
  top.height = L::kHeight;
  xul::Widget list = xul::MakePanel(L::kList, "LIST");
  list.classId = L::kListClass;
  list.resourceId = 1;
  list.width = L::kWidth;
  list.height = L::kHeight;
  list.drawOrder = 1;
  list.elements = {element(L::kListObject, L::kWidth, L::kHeight, 1)};
  list.hasLayout = 1;
  list.layout.w[2] = 1;  // linear
  list.layout.w[3] = 2;  // vertical
  xul::Cell cell;
  cell.w = {L::kTemplate, 1, (uint32_t)L::kItem, 0, 0, 0, 0};
  list.layout.cells = {cell};
  xul::Widget item = xul::MakeWidget(L::kTemplate, "LISTITEM");
  item.classId = 3;
  item.resourceId = 1;
  item.width = L::kWidth;
  item.height = L::kItem;
  item.drawOrder = 2;
  item.elements = {element(L::kItemObject, L::kWidth, L::kItem, 2)};
  list.children = {item};
  top.children = {list};
  lib.panels = {top};
  if (!folder.Write(uid, "xul.xbl", xul::Build(xul::LibraryFile(lib)))) return false;

  const MFloat hw = L::kWidth, hh = L::kHeight;
  const MFloat rects[2][4] = {{-hw, -hh, hw, hh}, {-hw, hh - 2 * L::kItem, hw, hh}};
  MFloat pos[2][12], uv[2][8] = {{0, 0, 1, 0, 1, 1, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1}};
  static const MUInt16 idx[6] = {0, 1, 2, 0, 2, 3};
  MAnimDataDesc tex[2];
  MAnimMesh meshes[2] = {};
  for (int i = 0; i < 2; i++) {
    const MFloat *r = rects[i];
    const MFloat p[12] = {r[0], r[1], 0, r[2], r[1], 0, r[2], r[3], 0, r[0], r[3], 0};
    for (int k = 0; k < 12; k++) pos[i][k] = p[k];
    meshes[i].lVertexCount = 4;
    meshes[i].lTriangleCount = 2;
    meshes[i].indices = {0x1403, 1, 2, {(MVoid *)idx}};
    meshes[i].positions = {0x1406, 3, 12, {pos[i]}};
    tex[i] = {0x1406, 2, 8, {uv[i]}};
    meshes[i].lTexCoordSetCount = 1;
    meshes[i].pTexCoords = &tex[i];
  }
  MAnimCamera cam = {};
  cam.lCameraID = 1;
  cam.lProjectionType = 1;  // orthographic
  cam.fFieldOfView = 1.2f;
  cam.fFar = 5000;
  cam.fNear = 1;
  cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
  MAnimMaterial mats[2] = {};
  MAnimObject objs[2] = {};
  for (int i = 0; i < 2; i++) {
    mats[i].lMaterialID = 1 + i;
    mats[i].fOpacity = 1.0f;
    const MFloat v = i == 0 ? 0.0f : 1.0f;
    mats[i].afDiffuse[0] = mats[i].afDiffuse[1] = mats[i].afDiffuse[2] = v;
    objs[i].lObjectID = i == 0 ? L::kListObject : L::kItemObject;
    objs[i].lMeshIndex = i;
    objs[i].lMaterialIndex = i;
    objs[i].transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
    objs[i].lDesignWidth = L::kWidth;
    objs[i].lDesignHeight = L::kHeight;
    objs[i].lProjectionMode = 1;
  }
  MAnim3DModel model = {};
  model.lHead = 1500;
  model.lCameraCount = 1;
  model.pCameras = &cam;
  model.lMeshCount = 2;
  model.pMeshes = meshes;
  model.lMaterialCount = 2;
  model.pMaterials = mats;
  model.lObjectCount = 2;
  model.pObjects = objs;
  const std::vector<MByte> pkg = WritePackage(&model, 1);
  return !pkg.empty() &&
         folder.Write(uid, "model.bin", std::vector<uint8_t>(pkg.begin(), pkg.end()));
}

}  // namespace qvtest

#endif
