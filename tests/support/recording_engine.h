// A recording stand-in for the 3D engine component, for UI tests that do not need pixels. A test
// registers it under the engine's class ID before the UI does (the first registration wins); every
// engine the manager then creates records the calls it receives and answers with the results the
// test sets. Slots no test uses yet stay empty.
//
// Beside the record it keeps a small scene: objects in draw order with their properties, and
// animations with a state that follows the engine's operation rules (without time: positions move
// only by seek and stop), so that callers that read states back see consistent answers. Calls
// that name an object the engine did not make are recorded and answered without a scene effect.
#ifndef QVUI_TESTS_SUPPORT_RECORDING_ENGINE_H
#define QVUI_TESTS_SUPPORT_RECORDING_ENGINE_H

#include <deque>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvui/qvae.h"

namespace qvtest {

// One call: the slot, the property ID (SetProp, GetProp and the object and animation property
// slots), the bytes of the value and its size; for the scene's slots the handles the call names
// (objects, animations, templates, poses, in the slot's argument order).
struct EngineCall {
  int slot;
  MDWord prop;
  std::vector<MByte> value;
  MInt32 size;
  std::vector<MHandle> handles = {};
};

// The engine's RenderToBitmap request, field by field (its layout).
struct BitmapRequest {
  const MVoid *objects;
  MInt32 count;
  MInt32 rect[4];
  MByte clearColor[4];
  MInt32 mode;
};

// The engine's RenderToTexture request, field by field (its layout).
struct RenderRequest {
  const MVoid *const *objects;
  MInt32 count;
  const MInt32 *rect;
  MByte clearColor[4];
  MInt32 mode;
};

// BuildGLSL's sources and SendGLSLVariable's descriptors (their layouts).
struct ProgramSources {
  const MChar *vertex;
  const MChar *fragment;
};
struct UniformValue {
  MUInt8 elementType;
  MUInt8 components;
  MInt32 count;
  const MVoid *data;
};
struct MatrixValue {
  MUInt8 size;
  MInt32 count;
  const MVoid *data;
};
struct AttribValue {
  MInt32 components;
  MInt32 stride;
  const MVoid *data;
};

// One texture call: LoadTexture (16), DeleteTexture (17), ObjectBindTexture (18),
// ObjectUnbindTexture (19), RenderToTexture (20), UpdateTexture (36), GetTextureInfo (60). The
// bitmap's format, size and pixel rows (width x bytes per pixel each; a payload's pitch bytes)
// as they were at the call, the option byte (-1 without), the position of an update, the object
// and slot of a binding, and the result.
struct TextureCall {
  int slot;
  QVAE_TextureKey key;
  MInt32 x, y;
  MUInt32 colorId;
  MInt32 width, height;
  std::vector<MByte> pixels;
  int option;
  const MVoid *object;
  MInt32 bindSlot;
  bool hasRect;
  MFloat rect[4];
  MRESULT result;
};

// A live texture of the engine.
struct TextureState {
  MUInt32 colorId;
  MInt32 width, height;
  MInt32 useCount;
  MInt32 flipped;
};

// A SendGLSLVariable call.
struct VariableCall {
  const MVoid *object;
  MInt32 type;
  std::string name;
  UniformValue uniform;
  MatrixValue matrix;
  AttribValue attrib;
};

// One scene object: its model object index, its properties as set (the bytes), and its screen
// rectangle (engine coordinates), which moves (0x102B, 0x102F) and scales (0x102E) change and
// 0x1007 reads.
struct RecordedObject {
  MInt32 model = 0;
  std::map<MDWord, std::vector<MByte>> props;
  MFloat rect[4] = {0, 0, 0, 0};
  bool visible = true;
};

// One animation: its class (0xFE0000 for tracks), track, duration, state (the engine's rules),
// position, the properties set (the bytes; 0x1039 stores the handle's bytes) and its bindings.
struct RecordedAnim {
  MDWord cls = 0xFE0000u;
  MInt32 track = 0;
  MInt32 duration = 1000;
  MUInt8 state = 0;
  MUInt8 reverse = 0;
  MInt32 position = 0;
  std::map<MDWord, std::vector<MByte>> props;
  struct Bind {
    MHandle object;
    MInt32 list;
  };
  std::vector<Bind> binds;
};

struct RecordingEngine {
  const QVAE_Interface *pVTable;  // the component's two words
  MHandle hQvcm;
  QVAE_Interface vt;
  std::vector<EngineCall> calls;
  // Results: DoStep's in turn (the last one repeats; empty gives 0), and per property the
  // result of SetProp and GetProp with the bytes GetProp writes.
  std::vector<MRESULT> stepResults;
  size_t stepIndex = 0;
  std::map<MDWord, MRESULT> setResults;
  std::map<MDWord, MRESULT> getResults;
  std::map<MDWord, std::vector<MByte>> getValues;
  MRESULT renderToBitmapResult = 0;
  BitmapRequest lastBitmapRequest = {};
  MBITMAP *lastBitmap = nullptr;
  // The notification callback installed through SetCallback (index 0, kind 1).
  QVAE_NotifyProc notify = nullptr;
  MVoid *notifyUser = nullptr;

  // Textures: the calls in order, the live textures by key, the next key (never reused).
  std::vector<TextureCall> textureCalls;
  std::map<QVAE_TextureKey, TextureState> textures;
  QVAE_TextureKey nextKey = 1;
  // Results by slot: queued ones first (each used once), then the standing one (default 0).
  std::map<int, std::deque<MRESULT>> queuedResults;
  std::map<int, MRESULT> slotResults;
  // RenderToTexture's last request (its objects copied), BuildGLSL's last sources, the program
  // key it hands out next and the log it writes, and the SendGLSLVariable calls.
  RenderRequest lastRenderRequest = {};
  std::vector<const MVoid *> lastRenderObjects;
  std::vector<MInt32> lastRenderRect;
  std::string lastVertex, lastFragment;
  MInt32 nextProgram = 1;
  std::string buildLog;
  std::vector<VariableCall> variableCalls;
  // Object and animation creation fail per model object ID / track; SetObjectProp and
  // SetAnimationProp per property.
  std::map<MInt32, MRESULT> createObjectResults;
  std::map<MInt32, MRESULT> createAnimResults;
  std::map<MDWord, MRESULT> objectPropResults;
  std::map<MDWord, MRESULT> animPropResults;
  // The scene: objects in draw order (first drawn first). CreateObject gives a new object the
  // rectangle the test set for its model object index and puts it at the end.
  std::map<MInt32, std::vector<MFloat>> modelRects;  // model object index -> {l, t, r, b}
  std::vector<RecordedObject *> order;
  // Calls naming a destroyed object or animation of this engine.
  int staleObjectCalls = 0;
  int staleAnimCalls = 0;
  std::set<MHandle> gone;
  // Animations made by CreateAnimation, CreatePreSetAnimation and CreateUserAnimation, the
  // duration (ms) a new track animation gets, and the AnimationOperate calls.
  std::vector<RecordedAnim *> animations;
  std::map<MInt32, MInt32> trackDurations;
  struct AnimOp {
    MHandle anim;
    MInt32 op;
  };
  std::vector<AnimOp> animOps;
  // With keepPlayRanges set (only where every play request carries a {from, to} range), the
  // range of each play request (AnimationOperate 1), in order.
  bool keepPlayRanges = false;
  std::vector<std::vector<MInt32>> playRanges;
  std::map<MDWord, MInt32> animProps;  // GetAnimationProp answers (4 bytes) by property
  // Templates (CreateTransitionTemplate); with the flag set, CreateUserAnimation answers with
  // parts of its own whose list numbers are 100 + i.
  std::vector<MHandle> templates;
  bool replaceUserParts = false;
  std::vector<std::vector<MByte>> ownParts;
  // The pose AnimationPredict writes, and the factor by which 0x2007 turns a pixel offset into a
  // 3D one ({dx, dy} -> {f dx, -f dy, 0}).
  MFloat predictPose[9] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
  MFloat pixelTo3D = 2.0f;
  // The object HitTest reports when set (else the topmost visible object whose rectangle holds
  // the point).
  QVAE_Object hitObject = nullptr;
  // Init's record as it came, with copies of what its pointers named (the attribute list's
  // words, the synchronisation functions) and the callbacks installed through SetCallback by
  // index and kind. Init answers Result(0).
  QVAE_INIT_PARAM initParam = {};
  std::vector<MInt32> initAttribs;
  bool initHadSync = false;
  QVAE_SYNC_PROCS initSync = {};
  std::map<std::pair<MInt32, MInt32>, std::pair<QVAE_CallbackProc, MVoid *>> callbacks;
  // Attached resources (AttachRes hands out 1, 2, ...; DetachRes removes): resource ID ->
  // stream. Both answer Result(4) and Result(5).
  std::map<MInt32, MStream> resources;
  MInt32 nextResource = 1;

  ~RecordingEngine();
  // The object or animation of a handle, or null when it is not in the scene.
  RecordedObject *Find(QVAE_Object o) const;
  RecordedAnim *FindAnim(QVAE_Animation a) const;
  // The draw-order position of an object (-1 when it is not in the scene).
  int IndexOf(QVAE_Object o) const;

  // The result a slot answers now.
  MRESULT Result(int slot);
  // The texture calls of one slot, in order.
  std::vector<TextureCall> TextureCalls(int slot) const;
  // The calls of one slot, in order.
  std::vector<EngineCall> Calls(int slot) const;
  // The SetProp calls, in order.
  std::vector<EngineCall> SetProps() const { return Calls(21); }
  static RecordingEngine *Last();  // the engine created last (null after it was destroyed)
};

// The bytes of a value and of 32-bit words, for comparing recorded calls.
template <typename T>
std::vector<MByte> BytesOf(const T &v) {
  const MByte *p = reinterpret_cast<const MByte *>(&v);
  return std::vector<MByte>(p, p + sizeof(T));
}
std::vector<MByte> Words(std::initializer_list<MInt32> words);

// The create function, and its registration under QVAE_CLASS_ENGINE.
MRESULT RecordingEngineCreate(MHandle hQvcm, MVoid **object);
MRESULT RegisterRecordingEngine(MHandle hQvcm);

}  // namespace qvtest

#endif
