// The 3D package of a UI library whose elements are drawn flat on the screen: one camera at
// distance 1000, and for each element an object of its own holding a screen-aligned quad
// (projection mode 1) over the element's rectangle, so that the element's texture shows exactly
// there. Screen-aligned objects span the display's design size in units of half a design pixel
// around its centre, y upwards; the camera's field of view makes perspective objects at depth 0
// (pages that turn in 3D) line up with them. Written with the engine's own writer.
#ifndef QVUI_TESTS_SUPPORT_SCREEN_SCENE_H
#define QVUI_TESTS_SUPPORT_SCREEN_SCENE_H

#include <math.h>
#include <string.h>

#include <deque>
#include <vector>

#include "engine_package.h"

namespace qvtest {

// Model units per design pixel of a screen-aligned object.
constexpr MFloat kScreenUnitsPerPixel = 2.0f;

class ScreenScene {
 public:
  ScreenScene(MInt32 designWidth, MInt32 designHeight) : w_(designWidth), h_(designHeight) {
    cam_.lCameraID = 1;
    // The view at depth 0 (distance 1000) spans the screen-aligned units: the engine takes the
    // field of view across a frame of aspect 3:2 at least, whose height fits narrower screens.
    const MFloat hw = (MFloat)w_ * kScreenUnitsPerPixel / 2,
                 hh = (MFloat)h_ * kScreenUnitsPerPixel / 2;
    const MFloat half = hw / hh >= 1.5f ? hw : hh * 1.5f;
    cam_.fFieldOfView = 2.0f * atanf(half / 1000.0f);
    cam_.fFar = 5000;
    cam_.fNear = 1;
    cam_.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
    MAnimMaterial white = {};
    white.lMaterialID = 1;
    white.fOpacity = 1.0f;
    for (MFloat &c : white.afDiffuse) c = 1.0f;
    for (MFloat &c : white.afAmbient) c = 1.0f;
    mats_.push_back(white);
  }

  // Model coordinates of a design point.
  MFloat X(MFloat x) const { return (x - (MFloat)w_ / 2) * kScreenUnitsPerPixel; }
  MFloat Y(MFloat y) const { return ((MFloat)h_ / 2 - y) * kScreenUnitsPerPixel; }

  // A screen-aligned object over the design rectangle {left, top, right, bottom}, at a depth
  // (negative: behind what stands at 0).
  MAnimObject &AddElementQuad(MInt32 objectId, MInt32 left, MInt32 top, MInt32 right, MInt32 bottom,
                              MFloat z = 0) {
    return AddObject(objectId, Quad(X(left), Y(bottom), X(right), Y(top), z), 1);
  }

  // An object over a quad in model coordinates {x0, y0} to {x1, y1} (y upwards), at depth 0 and
  // in the given projection mode.
  MAnimObject &AddObject(MInt32 objectId, MInt32 mesh, MInt32 projectionMode) {
    MAnimObject o = {};
    o.lObjectID = objectId;
    o.lMeshIndex = mesh;
    o.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
    o.lDesignWidth = w_;
    o.lDesignHeight = h_;
    o.lProjectionMode = projectionMode;
    objs_.push_back(o);
    return objs_.back();
  }

  // A quad mesh at depth z (counter-clockwise seen from the camera, texture (0, 0) at the top
  // left: textures hold their top row first); its index.
  MInt32 Quad(MFloat x0, MFloat y0, MFloat x1, MFloat y1, MFloat z = 0) {
    MeshData m;
    m.pos = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    m.uv = {0, 1, 1, 1, 1, 0, 0, 0};
    m.nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    m.idx = {0, 1, 2, 0, 2, 3};
    meshes_.push_back(std::move(m));
    return (MInt32)meshes_.size() - 1;
  }

  // A keyframe track of one list of the kind (ANIMGEN_KIND_...) over the targets: keys at the
  // frames (ascending), AnimGenFloatsPerKey(kind) values each.
  void AddTrack(MInt32 trackId, MInt32 kind, std::vector<MInt32> targets,
                std::vector<MInt32> frames, std::vector<MFloat> values, MInt32 framesPerSecond) {
    ints_.push_back(std::move(targets));
    const std::vector<MInt32> &t = ints_.back();
    ints_.push_back(std::move(frames));
    const std::vector<MInt32> &f = ints_.back();
    floats_.push_back(std::move(values));
    AnimGenMatrixList l = {};
    l.lListNo = 1;
    l.lKind = kind;
    l.lTargetCount = (MInt32)t.size();
    l.plTargets = const_cast<MInt32 *>(t.data());
    l.lKeyCount = (MInt32)f.size();
    l.plKeyFrames = const_cast<MInt32 *>(f.data());
    l.pfKeyValues = floats_.back().data();
    l.lFloatsPerKey = AnimGenFloatsPerKey(kind);
    lists_.push_back({l});
    tracks_.push_back({trackId, 1, lists_.back().data(), f.front(), f.back(), framesPerSecond});
  }

  // A bend deformer over the objects: its gizmo, the angle per unit of the gizmo's y scale and
  // the limits of the bent part in those units.
  void AddBend(MInt32 bendId, std::vector<MInt32> objectIds, const S3DMOTIONDATA &gizmo,
               MFloat amount, MFloat lower, MFloat upper) {
    ints_.push_back(std::move(objectIds));
    MAnimBend b = {};
    b.lBendID = bendId;
    b.fAmount = amount;
    memcpy(&b.alParams[0], &lower, 4);
    memcpy(&b.alParams[1], &upper, 4);
    b.lObjectCount = (MInt32)ints_.back().size();
    b.plObjectIDs = ints_.back().data();
    b.transform = gizmo;
    bends_.push_back(b);
  }

  // The package of the scene as model 1 (empty when the writer refuses it).
  std::vector<MByte> Write() {
    std::vector<MAnimMesh> recs;
    for (MeshData &m : meshes_) {
      MAnimMesh r = {};
      r.lVertexCount = (MInt32)(m.pos.size() / 3);
      r.lTriangleCount = (MInt32)(m.idx.size() / 3);
      // In a package an index element is one u16.
      r.indices = {0x1403, 1, 2, {m.idx.data()}};
      r.positions = {0x1406, 3, 12, {m.pos.data()}};
      r.normals = {0x1406, 3, 12, {m.nrm.data()}};
      m.tex = {0x1406, 2, 8, {m.uv.data()}};
      r.lTexCoordSetCount = 1;
      r.pTexCoords = &m.tex;
      recs.push_back(r);
    }
    MAnim3DModel model = {};
    model.lHead = 1500;
    model.lCameraCount = 1;
    model.pCameras = &cam_;
    model.lMeshCount = (MInt32)recs.size();
    model.pMeshes = recs.data();
    model.lMaterialCount = (MInt32)mats_.size();
    model.pMaterials = mats_.data();
    model.lObjectCount = (MInt32)objs_.size();
    model.pObjects = objs_.data();
    model.lTrackCount = (MInt32)tracks_.size();
    model.pTracks = tracks_.empty() ? nullptr : tracks_.data();
    model.lBendCount = (MInt32)bends_.size();
    model.pBends = bends_.empty() ? nullptr : bends_.data();
    return WritePackage(&model, 1);
  }

 private:
  struct MeshData {
    std::vector<MFloat> pos, uv, nrm;
    std::vector<MUInt16> idx;
    MAnimDataDesc tex = {};
  };
  MInt32 w_, h_;
  MAnimCamera cam_ = {};
  std::deque<MeshData> meshes_;
  std::vector<MAnimMaterial> mats_;
  std::vector<MAnimObject> objs_;
  std::vector<MAnimBend> bends_;
  std::deque<std::vector<MInt32>> ints_;
  std::deque<std::vector<MFloat>> floats_;
  std::deque<std::vector<AnimGenMatrixList>> lists_;
  std::vector<AnimGen3DAnimation> tracks_;
};

}  // namespace qvtest

#endif
