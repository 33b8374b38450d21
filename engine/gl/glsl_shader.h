// Composes the GLSL ES 2.0 vertex and fragment texts of the engine's draw programs from fixed
// segments chosen by a feature key, and numbers the keys for the program cache.
#ifndef QVUI_ENGINE_GL_GLSL_SHADER_H
#define QVUI_ENGINE_GL_GLSL_SHADER_H

#include "qvui/qvtypes.h"

typedef struct _tag_GLSL_ProgramKey {
  MUInt8 texType;    // 0 colour, 1 texture, 2 mask, 3 texture+mask, 4 two faces, 5 two faces+mask
  MUInt8 lightType;  // 0 none, 1 point, 2 directional, 3 point both faces, 4 directional both
  MUInt8 reflection;
  MUInt8 texMatrix;
  MUInt8 alpha;
  MUInt8 alphaTest;
  MUInt8 uvAnimation;
  MInt32 index;  // written by GLSL_GetPropramIndex
} GLSL_ProgramKey;

#define GLSL_TEXTURE_KINDS 6
#define GLSL_LIGHTING_KINDS 5
// Number of distinct keys, and of program cache entries.
#define GLSL_PROGRAM_COUNT 960

// Longest texts the composer produces (without the terminating zero).
#define GLSL_VERT_MAX_LENGTH 3263
#define GLSL_FRAG_MAX_LENGTH 1845
// Buffers handed to the composers must hold at least this many bytes.
#define GLSL_VERT_BUFFER_SIZE 4096
#define GLSL_FRAG_BUFFER_SIZE 2048

// Precision of the vertex text.
#define GLSL_PRECISION_LOW 0
#define GLSL_PRECISION_MEDIUM 1
#define GLSL_PRECISION_HIGH 2

// The cache index 0..959 of a key; also stored in key->index. -1 for a null key or a field
// outside its range (key->index is then left alone).
MInt32 GLSL_GetPropramIndex(GLSL_ProgramKey *key);

// Writes the vertex text into buffer (GLSL_VERT_BUFFER_SIZE bytes) and returns its length;
// 0 (and an empty text) for a null argument, a key field or precision out of range.
MInt32 GLSL_ComposeVertCode(const GLSL_ProgramKey *key, MInt32 precision, MChar *buffer);

// Writes the fragment text (always medium precision) into buffer (GLSL_FRAG_BUFFER_SIZE
// bytes) and returns its length; the second argument is not used. 0 as above.
MInt32 GLSL_ComposeFragCode(const GLSL_ProgramKey *key, MInt32 unused, MChar *buffer);

#endif
