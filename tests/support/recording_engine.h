// A recording stand-in for the 3D engine component, for UI tests that do not need pixels. A test
// registers it under the engine's class ID before the UI does (the first registration wins); every
// engine the manager then creates records the calls it receives and answers with the results the
// test sets. Slots no test uses yet stay empty.
#ifndef QVUI_TESTS_SUPPORT_RECORDING_ENGINE_H
#define QVUI_TESTS_SUPPORT_RECORDING_ENGINE_H

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "qvui/qvae.h"

namespace qvtest {

// One call: the slot, the property ID (SetProp and GetProp), the bytes of the value and its size.
struct EngineCall {
  int slot;
  MDWord prop;
  std::vector<MByte> value;
  MInt32 size;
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
  // Objects made by CreateObject (distinct addresses, freed with the engine).
  std::vector<std::vector<MByte>> objects;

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

// The create function, and its registration under QVAE_CLASS_ENGINE.
MRESULT RecordingEngineCreate(MHandle hQvcm, MVoid **object);
MRESULT RegisterRecordingEngine(MHandle hQvcm);

}  // namespace qvtest

#endif
