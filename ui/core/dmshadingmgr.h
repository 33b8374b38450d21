// The shading manager: programs built from the host's shader text files, attached to engine
// objects, and the values of their variables. It keeps nothing but the application; every call
// goes to the application's current engine.
#ifndef QVUI_UI_CORE_DMSHADINGMGR_H
#define QVUI_UI_CORE_DMSHADINGMGR_H

#include "qvui/qvae.h"
#include "qvui/qvtypes.h"

// Variable kinds: a uniform vector, a uniform matrix, a vertex attribute.
#define DMSHADING_UNIFORM 0
#define DMSHADING_MATRIX 1
#define DMSHADING_VECTOR 2
// The object property that holds a program key.
#define DMSHADING_PROP_PROGRAM 0x1035u
// The least size of the build log buffer: the most the engine writes, terminator included.
#define DMSHADING_LOG_SIZE 1024

// The caller's variable records.
typedef struct _tag_DMShading_Uniform {
  MInt32 lType;       // 0 float, 1 integer; anything else reaches the engine as 0
  MInt32 lDimension;  // components, 1 to 4; anything else reaches the engine as 0
  MInt32 lAmount;     // vectors
  const MVoid *pValues;
} DMShading_Uniform;

typedef struct _tag_DMShading_Matrix {
  MInt32 lDimension;  // 2, 3 or 4; anything else reaches the engine as 0
  MInt32 lAmount;
  const MVoid *pValues;
} DMShading_Matrix;

typedef struct _tag_DMShading_Vector {
  MInt32 lComponents;
  MInt32 lStride;
  const MVoid *pValues;
} DMShading_Vector;

// The two shader files of a program.
typedef struct _tag_DMShading_Paths {
  const MChar *pszVertex;
  const MChar *pszFragment;
} DMShading_Paths;

typedef struct _tag_DMShadingMgr {
  MHandle app;
} DMShadingMgr;

// The parameter is the application. 0; 2 null argument; 4 no memory.
MRESULT DMShading_Create(MHandle app, DMShadingMgr **out);
MVoid DMShading_Destroy(DMShadingMgr *mgr);
// Reads both files (the fragment shader first) and has the engine build the program. The log
// buffer, when given, holds at least DMSHADING_LOG_SIZE bytes. 0 and the program key; 2 null
// manager, or a path that is null, unreadable or empty; 5 no engine; the engine's code.
MRESULT DMShading_BuildGLSL(DMShadingMgr *mgr, const DMShading_Paths *paths, MInt32 *programID,
                            MChar *log);
// Sets the program (object property 0x1035). 2 null argument or no engine; the engine's code.
MRESULT DMShading_AttachGLSL(DMShadingMgr *mgr, QVAE_Object object, const MInt32 *programID);
// Sends a variable: record is a DMShading_Uniform, _Matrix or _Vector by kind, repacked into the
// engine's descriptor. 2 null manager, object, name or record, another kind, or no engine; the
// engine's code.
MRESULT DMShading_SendVariable(DMShadingMgr *mgr, QVAE_Object object, MInt32 kind,
                               const MChar *name, const MVoid *record);

#endif
