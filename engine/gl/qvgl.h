// The engine's EGL and OpenGL ES 2.0 layer: the table of 24 functions the engine draws through
// (`QVGL_PROCS`), the layer's context (`QVGL_Context`), the creation record the engine's Init
// prepares (`QVAE_GLCreateInfo`), the state commands and the layer's result codes.
//
// Everything here runs on the thread that owns the GL context. The layer takes no lock: in the
// asynchronous mode the engine calls it with its GL-state mutex held.
#ifndef QVUI_ENGINE_GL_QVGL_H
#define QVUI_ENGINE_GL_QVGL_H

#include "engine/gl/glsl_shader.h"
#include "engine/gl/qvae_math.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"

// ---------------------------------------------------------------------------------------------
// Result codes (0 is success).
#define QVGL_ERR_NULL_ARG 0x8001             // null argument
#define QVGL_ERR_ATTRIB_NO_MEMORY 0x8003     // no memory for the EGL attribute list
#define QVGL_ERR_NO_DISPLAY 0x8005           // no EGL display
#define QVGL_ERR_INITIALIZE 0x8006           // eglInitialize failed (not EGL_BAD_DISPLAY)
#define QVGL_ERR_CHOOSE_CONFIG 0x8008        // eglChooseConfig failed or left an EGL error
#define QVGL_ERR_SURFACE 0x8009              // surface creation or re-creation failed
#define QVGL_ERR_CONTEXT 0x800A              // context creation failed
#define QVGL_ERR_MAKE_CURRENT 0x800B         // eglMakeCurrent failed or left an EGL error
#define QVGL_ERR_VERTEX_SHADER 0x800D        // a vertex shader did not compile
#define QVGL_ERR_FRAGMENT_SHADER 0x800E      // a fragment shader did not compile
#define QVGL_ERR_CREATE_PROGRAM 0x800F       // glCreateProgram gave 0
#define QVGL_ERR_PROGRAM 0x8010              // link failed / default programs / no program
#define QVGL_ERR_NO_VERTEX_DATA 0x8011       // an object's mesh has no vertex data
#define QVGL_ERR_DESTROY_CONTEXT 0x8013      // eglDestroyContext failed
#define QVGL_ERR_DESTROY_SURFACE 0x8014      // eglDestroySurface failed
#define QVGL_ERR_TERMINATE 0x8017            // eglTerminate failed
#define QVGL_ERR_NO_PROGRAM_SLOT 0x8018      // all 32 slots for built programs are in use
#define QVGL_ERR_BAD_CONFIG 0x801B           // EGL_BAD_CONFIG creating surface or context
#define QVGL_ERR_BAD_NATIVE_WINDOW 0x801C    // EGL_BAD_NATIVE_WINDOW creating the surface
#define QVGL_ERR_BAD_DISPLAY 0x801D          // EGL_BAD_DISPLAY initialising / creating context
#define QVGL_ERR_BAD_ATTRIBUTE 0x801E        // EGL_BAD_ATTRIBUTE creating the context
#define QVGL_ERR_RELEASE_NOT_READY 0x801F    // surface release while not ready
#define QVGL_ERR_RECREATE_READY 0x8020       // surface re-creation while ready
#define QVGL_ERR_REINIT_NOT_READY 0x8021     // EGL re-creation while not ready
#define QVGL_ERR_BAD_COMMAND 0x8022          // a state command the table does not list
#define QVGL_ERR_OFFSCREEN_NO_MEMORY 0x8023  // no memory for the off-screen flag's block
#define QVGL_ERR_SUBIMAGE_FORMAT 0x8024      // colour format cannot be uploaded as a sub-image
#define QVGL_ERR_CONTEXT_NO_MEMORY 0x8025    // no memory for the context
#define QVGL_ERR_FBO_INCOMPLETE 0x8026       // a framebuffer is not complete
#define QVGL_ERR_READ_PIXELS 0x8028          // glReadPixels left a GL error
#define QVGL_ERR_NOT_READY 0x8029            // GL is not ready
// Not an error: the EGL configuration differs from the requested pixel format; the layer works.
#define QVGL_WARN_CONFIG_DIFFERS 0x8888

// Generic codes the layer also uses: 2 for a malformed argument (a read-back bitmap smaller than
// its rectangle), 3 for a request it cannot serve (a read-back format it cannot fill, a function
// whose body belongs to a later stage).
#define QVGL_ERR_INVALID_PARAM 2
#define QVGL_ERR_UNSUPPORTED 3

// ---------------------------------------------------------------------------------------------
// Sizes.
#define QVGL_PROGRAM_CACHE_SIZE 992   // program names per context
#define QVGL_GENERATED_PROGRAMS 960   // entries 0..959: generated programs by key index
#define QVGL_BUILT_PROGRAM_FIRST 960  // entries 960..991: programs built from shader text
#define QVGL_BUILT_PROGRAM_COUNT 32
#define QVGL_ATTRIB_LIST_MAX_WORDS 19  // longest built EGL attribute list
#define QVGL_HIT_DEPTH_START 1000.0f   // best hit depth before a hit pass
#define QVGL_VERSION_TEXT "SVN:29027"  // QVGL_GetVersion's text (10 bytes with the zero)

// Pixel formats of the creation record.
#define QVGL_FORMAT_RGB888 0    // 8-8-8, alpha any; granted as 8-8-8-0
#define QVGL_FORMAT_RGBA8888 1  // 8-8-8-8
#define QVGL_FORMAT_RGB565 2    // asks 5-5-5; granted as 5-6-5-0
#define QVGL_FORMAT_RGB5651 3   // 5-6-5-1
#define QVGL_FORMAT_RGBA4444 4  // 4-4-4-4
#define QVGL_FORMAT_ANY 5       // anything; always granted

// State commands of QVGLOpenglesState.
#define QVGL_CMD_RELEASE_SURFACE 0     // no argument
#define QVGL_CMD_RECREATE_SURFACE 1    // no argument
#define QVGL_CMD_CLEAR_FLAG 3          // no argument: clears the context's state flag
#define QVGL_CMD_SET_FLAG 4            // no argument: sets it
#define QVGL_CMD_NO_READ_TARGET 5      // no argument
#define QVGL_CMD_READ_TARGET 6         // MBITMAP*: QVGLDraw reads the frame instead of presenting
#define QVGL_CMD_CLEAR_COLOR 10        // QVGL_ClearColorParam*
#define QVGL_CMD_DEPTH_TEST 11         // MInt32*
#define QVGL_CMD_PRIMITIVE 12          // MUInt8*: GL primitive 0..6, others give GL_TRIANGLES
#define QVGL_CMD_NATIVE 13             // QVGL_NativeParam*
#define QVGL_CMD_RECREATE_EGL 14       // no argument
#define QVGL_CMD_DITHER 15             // MInt32*
#define QVGL_CMD_READ_BACK 16          // QVGL_ReadBackParam*
#define QVGL_CMD_BLEND 17              // MInt32*
#define QVGL_CMD_FLUSH 18              // MInt32*: 1 flushes
#define QVGL_CMD_STEREO 19             // MUInt8*
#define QVGL_CMD_MAKE_CURRENT_FLAG 20  // MInt32*

// ---------------------------------------------------------------------------------------------
// Records.

// The heap record from which the layer is created; the engine's Init builds it (memory context
// 0) and QVGL_RegisterLayer frees it, with its attribute list copy, once the layer exists.
typedef struct _tag_QVAE_GLCreateInfo {
  MByte clearColor[4];  // R, G, B, A
  MInt32 *pAttribList;  // heap copy of the host's EGL attribute list, or null
  MInt32 lAttribBytes;  // its length in bytes (0: build the list from the pixel format)
  MUInt8 quality;       // shader precision: 0 low, 1 medium, 2 high
  MInt32 viewport[4];   // left, bottom, right, top (height = bottom - top)
  MHandle hNativeWindow;
  MHandle hNativeDisplay;
  MUInt8 pixelFormat;    // QVGL_FORMAT_*
  MUInt8 pixmapSurface;  // 1: a pixmap surface instead of a window surface
  MUInt8 samples;        // anti-aliasing samples, 0: none
  MHandle hMemPool;      // always 0 (the heap)
  MInt32 eglEnable;      // 0: the host owns EGL; the layer makes no EGL call
  MInt32 offScreen;      // non-zero: no default blend function at creation
} QVAE_GLCreateInfo;

// A framebuffer object record, owned by the caller.
typedef struct _tag_QVGL_FBO {
  MUInt32 depthBuffer;   // renderbuffer name
  MUInt32 frameBuffer;   // framebuffer name
  MUInt32 colorTexture;  // texture name
} QVGL_FBO;

// Argument of state command 10.
typedef struct _tag_QVGL_ClearColorParam {
  MInt32 clearColorFlag;  // 1: QVGLClear clears colour and depth; other values: depth only
  MByte color[4];         // R, G, B, A
} QVGL_ClearColorParam;

// Argument of state command 13.
typedef struct _tag_QVGL_NativeParam {
  MHandle hNativeWindow;
  MHandle hNativeDisplay;
} QVGL_NativeParam;

// Argument of state command 16 (the engine's property 0x100E record).
typedef struct _tag_QVGL_ReadBackParam {
  MInt32 on;      // 1: read each frame back into target; other values: read-back off
  MInt32 swapRB;  // 1: exchange red and blue
  MInt32 flip;    // 1: exchange the rows top for bottom
  MRECT *pRect;   // {left, top, right, bottom}; top < bottom means top-down screen coordinates
  MBITMAP *pTarget;
} QVGL_ReadBackParam;

// Argument of QVGLBuildGLSL.
typedef struct _tag_QVGL_ShaderTexts {
  const MChar *pVertex;
  const MChar *pFragment;
} QVGL_ShaderTexts;

// What the camera remembered by the context was computed from: the camera node and every item
// field that enters the projection, the view and the frustum planes (stereo offsets included).
// Zero-filled before use so that it compares bytewise.
typedef struct _tag_QVGL_CameraKey {
  MHandle hNode;
  MFloat fEyeSign;
  MInt32 lProjectionMode;
  MInt32 lUIWidth;
  MInt32 lUIHeight;
  MFloat camera[12];  // field of view, far, near, eye, target, up
  MFloat eyeOffset[3];
  MFloat fFrustumShift;
} QVGL_CameraKey;

// The layer's context, one per engine, zero-filled at creation. The engine writes the viewport,
// cullMode, rowUpload and separateAlphaBlend directly (under its GL-state mutex).
typedef struct _tag_QVGL_Context {
  MHandle hNativeWindow;
  MHandle hNativeDisplay;
  MHandle eglDisplay;
  MHandle eglContext;
  MHandle eglSurface;
  MHandle eglConfig;
  MInt32 *pAttribList;  // heap: the host's list (copied) or the built list
  MInt32 ready;         // 1 while GL may be used
  MUInt32 programs[QVGL_PROGRAM_CACHE_SIZE];
  MUInt8 precision;
  Matrix_16 viewMatrix;
  Matrix_16 projectionMatrix;
  MHandle hitBestObject;
  MFloat hitBestDepth;
  MUInt32 hitBestGroup;
  MFloat *pHitBuffer;
  MUInt32 hitBufferBytes;
  MInt32 stateFlag;  // cleared by command 3, set by command 4
  MBITMAP *pReadTarget;
  MInt32 readX;
  MInt32 readTopY;
  MInt32 readRightX;
  MInt32 readBottomY;
  MInt32 readSwapRB;
  MInt32 readFlip;
  MBITMAP *pReadBack;
  MInt32 viewport[4];  // left, bottom, right, top
  MByte clearColor[4];
  MInt32 clearColorFlag;
  MInt32 depthTest;
  MInt32 blending;
  MInt32 cullMode;   // 0 none, 1 front faces, 2 back faces
  MInt32 rowUpload;  // 1: sub-image uploads row by row
  MUInt32 vertexBuffer;
  MUInt32 indexBuffer;
  MVoid *pVBOTable;
  MInt32 vboTableCount;
  MInt32 etc1;  // 1 when GL_ETC1_RGB8_OES is among the compressed texture formats
  MUInt32 primitiveMode;
  MInt32 eglEnable;
  MInt32 separateAlphaBlend;
  MInt32 dither;
  MInt32 makeCurrent;
  MUInt8 pixelFormat;
  MUInt8 pixmapSurface;
  MUInt8 samples;
  MInt32 *pOffScreen;  // the off-screen flag's block (holds the flag); null when not off-screen
  MUInt8 stereoMode;   // 2: side by side
  MUInt32 blendProgram;
  MHandle hLastCameraNode;  // null: no camera remembered (every QVGLClear forgets it)
  MFloat frustum[6][4];
  QVGL_CameraKey cameraKey;  // valid while hLastCameraNode is not null
  MVoid *pProgramLocations;  // attribute and uniform locations per cache entry, or null
  // The shader texts of each program built from text (heap: vertex text, zero, fragment text,
  // zero), kept from the build until QVGLDeleteGLSL or the release of the layer, so that the
  // program can be built again into its entry when the surface or EGL comes back. A slot with
  // texts stays taken even while its program is gone.
  MChar *builtTexts[QVGL_BUILT_PROGRAM_COUNT];
} QVGL_Context;

// ---------------------------------------------------------------------------------------------
// The 24 functions, in the slot order of the interface between engine and layer. Render items
// (`QVAE_RenderItem`) and objects belong to the engine and pass through as untyped pointers.
typedef struct _tag_QVGL_PROCS {
  MRESULT (*QVGLCreate)(QVAE_GLCreateInfo *pInfo, QVGL_Context **ppContext);
  MRESULT (*QVGLClear)(QVGL_Context *pContext, const MByte *pColor);
  MRESULT (*QVGLRelease)(QVGL_Context *pContext);
  MRESULT (*QVGLDraw)(QVGL_Context *pContext);
  MRESULT (*QVGLProcess)(QVGL_Context *pContext, MVoid *pItem);
  MRESULT (*QVGLHitTest)(QVGL_Context *pContext, MHandle *phObject);
  MRESULT (*QVGLDelTexture)(QVGL_Context *pContext, MUInt32 texture);
  MRESULT(*QVGLInsertTexture)
  (QVGL_Context *pContext, const MBITMAP *pBitmap, MUInt32 *pTexture, const MByte *pUploadOption);
  MRESULT (*QVGLSetCamera)(QVGL_Context *pContext, MVoid *pItem);
  MRESULT (*QVGLOpenglesState)(QVGL_Context *pContext, MInt32 command, MVoid *pArg);
  MRESULT(*QVGLUpdateSubTexture)
  (QVGL_Context *pContext, MUInt32 texture, MInt32 x, MInt32 y, const MBITMAP *pBitmap);
  MRESULT (*QVGLHitProcess)(QVGL_Context *pContext, MVoid *pItem, const MPOINT *pPoint);
  MRESULT (*QVGLHitSetCamera)(QVGL_Context *pContext, MVoid *pItem);
  MRESULT(*QVGLBuildGLSL)
  (QVGL_Context *pContext, const QVGL_ShaderTexts *pTexts, MInt32 *pSlot, MChar *pLog,
   MDWord logSize);
  MRESULT (*QVGLCreateFBO)(QVGL_Context *pContext, const MRECT *pRect, QVGL_FBO *pFBO);
  MRESULT (*QVGLDeleteFBO)(QVGL_Context *pContext, QVGL_FBO *pFBO);
  MRESULT (*QVGLBindFBO)(QVGL_Context *pContext, MUInt32 frameBuffer);
  MRESULT (*QVGLCaptureTexture)(QVGL_Context *pContext, const MRECT *pRect, MUInt32 *pTexture);
  MRESULT (*QVGLReadPixels)(QVGL_Context *pContext, const MRECT *pRect, MVoid *pBuffer);
  MRESULT (*QVGLClearScreen)(QVGL_Context *pContext, MInt32 count, const MByte *pColor);
  MRESULT (*QVGLMakeCurrent)(QVGL_Context *pContext);
  MRESULT (*QVGLDeleteGLSL)(QVGL_Context *pContext, MInt32 slot);
  MRESULT(*QVGLComplexBlend)
  (QVGL_Context *pContext, MUInt32 texture1, MUInt32 texture2, QVGL_FBO *pFBO);
  MRESULT (*QVGLUpdateFBOTexure)(QVGL_Context *pContext, QVGL_FBO *pFBO, const MRECT *pRect);
} QVGL_PROCS;

// ---------------------------------------------------------------------------------------------
// Installing the layer into an engine.
//
// The engine object keeps its creation record, the GL context handle followed by the 24
// functions, and its synchronisation functions with their handles. The
// engine's `QVGL_QVAE_RegisterES`(engine) describes those fields in a binding and calls
// QVGL_RegisterLayer, which:
//   1. refuses with 2 a null binding, a missing creation record or an existing GL context;
//   2. stores the 24 functions (also when creation then fails);
//   3. locks the GL-state mutex and runs QVGLCreate;
//   4. on 0 or 0x8888 stores the context, frees the creation record and its attribute list and
//      clears the engine's pointer to it;
//   5. unlocks the mutex and always releases the GL-created semaphore;
//   6. returns QVGLCreate's result.
typedef MRESULT (*QVGL_SyncFn)(MHandle handle);
typedef struct _tag_QVGL_EngineBinding {
  QVAE_GLCreateInfo **ppCreateInfo;  // the engine's creation record pointer
  QVGL_Context **ppContext;          // the engine's GL context handle
  QVGL_PROCS *pProcs;                // the engine's 24 function slots
  QVGL_SyncFn fnMutexLock;           // may be null (no lock)
  QVGL_SyncFn fnMutexUnlock;
  MHandle hGLStateMutex;
  QVGL_SyncFn fnSemRelease;  // may be null (no semaphore)
  MHandle hGLCreatedSem;
} QVGL_EngineBinding;

QV_BEGIN_DECLS

MRESULT QVGL_RegisterLayer(const QVGL_EngineBinding *pBinding);
// Defined by the engine component (it alone knows its object's fields); calls QVGL_RegisterLayer.
MRESULT QVGL_QVAE_RegisterES(MHandle hEngine);

// The 24 functions in slot order.
void QVGL_GetProcs(QVGL_PROCS *pProcs);

MRESULT QVGLCreate(QVAE_GLCreateInfo *pInfo, QVGL_Context **ppContext);
MRESULT QVGLClear(QVGL_Context *pContext, const MByte *pColor);
MRESULT QVGLRelease(QVGL_Context *pContext);
MRESULT QVGLDraw(QVGL_Context *pContext);
MRESULT QVGLOpenglesState(QVGL_Context *pContext, MInt32 command, MVoid *pArg);
MRESULT QVGLReadPixels(QVGL_Context *pContext, const MRECT *pRect, MVoid *pBuffer);
MRESULT QVGLClearScreen(QVGL_Context *pContext, MInt32 count, const MByte *pColor);
MRESULT QVGLMakeCurrent(QVGL_Context *pContext);

// Texture uploads (row upload flag, unpack alignment option) and deletion.
MRESULT QVGLInsertTexture(QVGL_Context *pContext, const MBITMAP *pBitmap, MUInt32 *pTexture,
                          const MByte *pUploadOption);
MRESULT QVGLUpdateSubTexture(QVGL_Context *pContext, MUInt32 texture, MInt32 x, MInt32 y,
                             const MBITMAP *pBitmap);
MRESULT QVGLDelTexture(QVGL_Context *pContext, MUInt32 texture);

// Programs built from shader text, in cache entries 960..991; logs are written up to logSize
// bytes (always terminated when logSize > 0). The texts are kept with the slot: a surface
// release or an EGL re-creation deletes the program, and the layer builds it again into the
// same entry when GL is back (the keys objects hold stay valid).
MRESULT QVGLBuildGLSL(QVGL_Context *pContext, const QVGL_ShaderTexts *pTexts, MInt32 *pSlot,
                      MChar *pLog, MDWord logSize);
MRESULT QVGLDeleteGLSL(QVGL_Context *pContext, MInt32 slot);

// The program cache: the linked program of a feature key at a precision, compiled and linked on
// first use and kept in the context; 0 when it cannot be built (the entry stays empty).
MUInt32 QVGL_BuildProgram(QVGL_Context *pContext, MInt32 precision, GLSL_ProgramKey *pKey);
// Deletes every cached program, generated and built from text.
void QVGL_DeleteAllPrograms(QVGL_Context *pContext);

// Drawing one object (qvgl_draw.cpp). Items are `QVAE_RenderItem` records.
MRESULT QVGLSetCamera(QVGL_Context *pContext, MVoid *pItem);
MRESULT QVGLProcess(QVGL_Context *pContext, MVoid *pItem);

// Hit testing on the CPU (qvgl_hit.cpp).
MRESULT QVGLHitSetCamera(QVGL_Context *pContext, MVoid *pItem);
MRESULT QVGLHitProcess(QVGL_Context *pContext, MVoid *pItem, const MPOINT *pPoint);
MRESULT QVGLHitTest(QVGL_Context *pContext, MHandle *phObject);

// Framebuffers, captures and full-screen passes (qvgl_fbo.cpp). Rectangles are {left, top,
// right, bottom} in GL window coordinates.
MRESULT QVGLCreateFBO(QVGL_Context *pContext, const MRECT *pRect, QVGL_FBO *pFBO);
MRESULT QVGLDeleteFBO(QVGL_Context *pContext, QVGL_FBO *pFBO);
MRESULT QVGLBindFBO(QVGL_Context *pContext, MUInt32 frameBuffer);
MRESULT QVGLUpdateFBOTexure(QVGL_Context *pContext, QVGL_FBO *pFBO, const MRECT *pRect);
MRESULT QVGLCaptureTexture(QVGL_Context *pContext, const MRECT *pRect, MUInt32 *pTexture);
// Draws a texture over the whole viewport (not one of the 24 slots; the engine calls it).
MRESULT QVGLFillScreen(QVGL_Context *pContext, MUInt32 texture);
MRESULT QVGLComplexBlend(QVGL_Context *pContext, MUInt32 texture1, MUInt32 texture2,
                         QVGL_FBO *pFBO);

// The configuration check: whether a configuration with the granted channel sizes and samples
// serves the requested pixel format and samples. Formats above 5 are never granted.
typedef struct _tag_QVGL_ConfigSizes {
  MInt32 red;
  MInt32 green;
  MInt32 blue;
  MInt32 alpha;
  MInt32 samples;
} QVGL_ConfigSizes;
MBool QVGL_IsConfigGranted(MUInt8 pixelFormat, MUInt8 samples, const QVGL_ConfigSizes *pGranted);

// Builds the EGL attribute list of a pixel format into list (QVGL_ATTRIB_LIST_MAX_WORDS words);
// returns the number of words written, EGL_NONE included.
MInt32 QVGL_BuildAttribList(MUInt8 pixelFormat, MUInt8 pixmapSurface, MUInt8 samples,
                            MInt32 *pList);

QV_END_DECLS

#endif
