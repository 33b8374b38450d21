// 3D model packages: the in-memory model, the package reader and the writer.
//
// A package is a directory chunk (tag 100) of {model ID, model size} entries followed by the
// models back to back. A model is a tree of tagged chunks {tag u32, length u32, payload}, all
// little-endian; group chunks hold nested chunks up to their end chunk.
//
// The reader treats packages as outside input: every count, length, index and offset is checked
// against the bytes actually present and the records it refers to before it is used.
#ifndef QVUI_ENGINE_QVAE_MODEL_H
#define QVUI_ENGINE_QVAE_MODEL_H

#include <stdint.h>

#include "animgen/animgen_types.h"
#include "engine/gl/qvae_math.h"
#include "qvui/qvstream.h"
#include "qvui/qvtypes.h"

// A chunk or block shorter than its header says, or inconsistent counts, lengths or indices.
#define QVAE_MODEL_ERR_FORMAT 0x1006u

#define QVAE_MODEL_VERSION "1.20.0_100325_QV3D"

// Chunk tags.
enum {
  MANIM_TAG_DIRECTORY = 100,
  MANIM_TAG_MODEL = 500,
  MANIM_TAG_VERSION = 1000,
  MANIM_TAG_HEAD = 1500,
  MANIM_TAG_VALUES1 = 2000,
  MANIM_TAG_VALUES2 = 2001,
  MANIM_TAG_CAMERA_COUNT = 2002,
  MANIM_TAG_LIGHT_COUNT = 2003,
  MANIM_TAG_MESH_COUNT = 2004,
  MANIM_TAG_TRACK_COUNT = 2005,
  MANIM_TAG_OBJECT_COUNT = 2006,
  MANIM_TAG_MODEL_WORD = 2007,
  MANIM_TAG_MATERIAL_COUNT = 2008,
  MANIM_TAG_TEXTURE_COUNT = 2009,
  MANIM_TAG_BEND_COUNT = 2019,
  MANIM_TAG_CAMERA = 2010,
  MANIM_TAG_LIGHT = 2011,
  MANIM_TAG_MESH = 2012,
  MANIM_TAG_OBJECT = 2013,
  MANIM_TAG_TEXTURE = 2014,
  MANIM_TAG_MATERIAL = 2015,
  MANIM_TAG_KEYLIST = 2016,
  MANIM_TAG_TRACK = 2017,
  MANIM_TAG_BEND = 2018,
  MANIM_TAG_END_MODEL = 8000,
  MANIM_TAG_END_CAMERA = 8001,
  MANIM_TAG_END_LIGHT = 8002,
  MANIM_TAG_END_MESH = 8003,
  MANIM_TAG_END_OBJECT = 8004,
  MANIM_TAG_END_TEXTURE = 8005,
  MANIM_TAG_END_MATERIAL = 8006,
  MANIM_TAG_END_BLOCK = 8007,
  MANIM_TAG_END_KEYLIST = 8008,
  MANIM_TAG_END_TRACK = 8009,
  MANIM_TAG_END_BEND = 8010,

  MANIM_TAG_MAT_ID = 3000,
  MANIM_TAG_MAT_NAME = 3001,
  MANIM_TAG_MAT_WORD = 3002,
  MANIM_TAG_MAT_OPACITY = 3003,
  MANIM_TAG_MAT_AMBIENT = 3004,
  MANIM_TAG_MAT_DIFFUSE = 3005,
  MANIM_TAG_MAT_SPECULAR = 3006,
  MANIM_TAG_MAT_WORD1 = 3007,  // 3007..3010: four words
  MANIM_TAG_MAT_VALUES = 3011,
  MANIM_TAG_MAT_SHININESS = 3012,

  MANIM_TAG_TEX_NAME = 4000,

  MANIM_TAG_OBJ_ID = 4500,
  MANIM_TAG_OBJ_NAME = 4501,
  MANIM_TAG_OBJ_MESH = 4502,
  MANIM_TAG_OBJ_CAMERA = 4503,
  MANIM_TAG_OBJ_LIGHT_COUNT = 4504,
  MANIM_TAG_OBJ_LIGHTS = 4505,
  MANIM_TAG_OBJ_MATERIAL = 4506,
  MANIM_TAG_OBJ_TRANSFORM = 4507,
  MANIM_TAG_OBJ_PROJECTION = 4508,
  MANIM_TAG_OBJ_DESIGN_SIZE = 4509,
  MANIM_TAG_OBJ_WORDS = 4510,

  MANIM_TAG_TRK_ID = 5000,
  MANIM_TAG_TRK_START = 5001,
  MANIM_TAG_TRK_END = 5002,
  MANIM_TAG_TRK_FPS = 5003,
  MANIM_TAG_TRK_LIST_COUNT = 5004,

  MANIM_TAG_MESH_VERTICES = 5500,
  MANIM_TAG_MESH_TRIANGLES = 5501,
  MANIM_TAG_MESH_TEXSET_COUNT = 5502,
  MANIM_TAG_MESH_INDICES = 5503,
  MANIM_TAG_MESH_POSITIONS = 5504,
  MANIM_TAG_MESH_NORMALS = 5505,
  MANIM_TAG_MESH_TEXCOORDS = 5506,
  MANIM_TAG_MESH_EXTRA = 5507,
  MANIM_TAG_MESH_INTERLEAVED = 5508,

  MANIM_TAG_LIGHT_ID = 6000,
  MANIM_TAG_LIGHT_NAME = 6001,
  MANIM_TAG_LIGHT_COLOR = 6002,
  MANIM_TAG_LIGHT_TYPE = 6003,
  MANIM_TAG_LIGHT_TRANSFORM = 6004,

  MANIM_TAG_CAM_ID = 6500,
  MANIM_TAG_CAM_NAME = 6501,
  MANIM_TAG_CAM_FOV = 6502,
  MANIM_TAG_CAM_FAR = 6503,
  MANIM_TAG_CAM_NEAR = 6504,
  MANIM_TAG_CAM_TRANSFORM = 6505,
  MANIM_TAG_CAM_PROJECTION = 6506,

  MANIM_TAG_BLK_TYPE = 7000,
  MANIM_TAG_BLK_COUNT = 7001,
  MANIM_TAG_BLK_STRIDE = 7002,
  MANIM_TAG_BLK_DATA = 7003,

  MANIM_TAG_KL_NUMBER = 7500,
  MANIM_TAG_KL_KIND = 7501,
  MANIM_TAG_KL_TARGET_COUNT = 7502,
  MANIM_TAG_KL_TARGETS = 7503,
  MANIM_TAG_KL_KEY_COUNT = 7504,
  MANIM_TAG_KL_FRAMES = 7505,
  MANIM_TAG_KL_VALUES = 7506,
  MANIM_TAG_KL_FLOATS = 7507,

  MANIM_TAG_BEND_ID = 8500,
  MANIM_TAG_BEND_NAME = 8501,
  MANIM_TAG_BEND_PARAM1 = 8502,  // 8502..8504: three words
  MANIM_TAG_BEND_OBJECT_COUNT = 8505,
  MANIM_TAG_BEND_OBJECTS = 8506,
  MANIM_TAG_BEND_AMOUNT = 8507,
  MANIM_TAG_BEND_TRANSFORM = 8508,
};

// The reader's memory stream over one model's bytes.
typedef struct _tag_MAnimMemStream {
  const MByte *pBase;
  MInt32 lSize;
  const MByte *pCur;
  MInt32 lPos;
  MMemContext ctx;
} MAnimMemStream;

// Creates a stream over block (not copied, not owned): 0, 2 for bad arguments, 4 no memory.
MRESULT OpenFromMemoryBlock(MMemContext ctx, const MVoid *block, MInt32 size, MAnimMemStream **out);
// Copies n bytes when 0 < n and position + n <= size and returns n; else 0.
MInt32 MemoryStreamRead(MAnimMemStream *stream, MVoid *buffer, MInt32 n);
// origin 0 begin, 1 end, 2 current; 0, or -1 for a target outside 0..size (or a bad origin).
MInt32 MemoryStreamSeek(MAnimMemStream *stream, MInt32 origin, MInt32 offset);
MVoid MemoryStreamClose(MAnimMemStream *stream);

typedef struct _tag_MAnimParser {
  MMemContext ctx;
  MDWord dwState;
  MStream stream;
} MAnimParser;

// One directory entry of a package.
typedef struct _tag_MAnimModelEntry {
  MDWord dwModelID;
  MDWord dwSize;
} MAnimModelEntry;

MRESULT MAnimCreateParser(MAnimParser **out, MMemContext ctx);
MRESULT MAnimSetParser(MAnimParser *parser, MStream stream, MDWord *outWord);
MRESULT MAnimReleaseParser(MAnimParser *parser);

// Reads the model with the given ID from the parser's package stream.
MRESULT MAnimRead3DData(MAnimParser *parser, MDWord modelID, MAnim3DModel **out);
// Reads one model from a memory stream over its bytes.
MRESULT MAnimRead3DModel(MAnimParser *parser, MAnimMemStream *stream, MAnim3DModel **out);
// Frees the model and every block it owns; null is accepted. 0.
MRESULT MAnimDestroy3DModel(MMemContext ctx, MAnim3DModel *model);

// The frame count (end frame - start frame) and duration in ms (frame count * 1000 / frames per
// second, the rate taken unsigned; 1440 at rate 0) of a track, computed in 64 bits; false when the
// track ends before it starts or either value does not fit 32 bits. The reader refuses such a
// track: the engine cannot play it.
bool QVAE_TrackTiming(const AnimGen3DAnimation *track, MInt32 *frames, MInt32 *duration);

// Writes the directory chunk; entryBytes is the byte length of the entries. length + 8, or 0.
MInt32 MAnimWrite3DHead(MStream stream, const MAnimModelEntry *entries, MInt32 entryBytes);
// Writes one model to a seekable stream: the bytes written (its directory size), or 0.
MInt32 MAnimWrite3DModel(MStream stream, const MAnim3DModel *model);

#endif
