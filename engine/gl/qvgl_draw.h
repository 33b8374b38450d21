// Records the draw step shares with the engine: the variables of programs built from shader
// text, and the table of meshes packed into GL buffers.
#ifndef QVUI_ENGINE_GL_QVGL_DRAW_H
#define QVUI_ENGINE_GL_QVGL_DRAW_H

#include "animgen/animgen_types.h"
#include "engine/gl/qvgl.h"

// One variable of an object's custom program (at most 16 per object).
#define QVAE_GLSL_NAME_MAX 34  // characters, without the terminating zero
#define QVAE_GLSL_UNIFORM 0    // value: QVAE_GLSLUniformValue
#define QVAE_GLSL_MATRIX 1     // value: QVAE_GLSLMatrixValue
#define QVAE_GLSL_ATTRIBUTE 2  // value: QVAE_GLSLAttribValue

typedef struct _tag_QVAE_GLSLVariable {
  MUInt8 byType;
  MChar szName[QVAE_GLSL_NAME_MAX + 1];
  MInt32 lLocation;  // -1 until the draw has looked the name up
  MVoid *pValue;     // descriptor owned by the table; the data it points at are the caller's
} QVAE_GLSLVariable;

typedef struct _tag_QVAE_GLSLUniformValue {
  MUInt8 byElementType;  // 0 float, 1 integer
  MUInt8 byComponents;   // 1 to 4
  MInt32 lCount;
  const MVoid *pData;
} QVAE_GLSLUniformValue;

typedef struct _tag_QVAE_GLSLMatrixValue {
  MUInt8 bySize;  // 2, 3 or 4
  MInt32 lCount;
  const MVoid *pData;
} QVAE_GLSLMatrixValue;

typedef struct _tag_QVAE_GLSLAttribValue {
  MInt32 lComponents;  // 1 to 4 floats per vertex
  MInt32 lStride;
  const MVoid *pData;
} QVAE_GLSLAttribValue;

// One mesh packed by QVGLCreateVBO: byte offsets into the vertex and the index buffer (-1 none).
typedef struct _tag_QVGL_VBOEntry {
  const MAnimMesh *pMesh;
  MInt32 lPosition;
  MInt32 lNormal;
  MInt32 alTexCoord[5];
  MInt32 lIndex;
} QVGL_VBOEntry;

QV_BEGIN_DECLS

// Packs the meshes of the models (interleaved vertex data) into one vertex and one index buffer,
// replacing any earlier packing. 0 (also when there is nothing to pack).
MRESULT QVGLCreateVBO(QVGL_Context *pContext, const MAnim3DModel *pModels, MInt32 modelCount);

QV_END_DECLS

#endif
