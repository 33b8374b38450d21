// The engine's own properties (SetProp, slot 21; GetProp, slot 22): surface life, GL state
// switches, frame pacing, hooks, stereo parameters, the dirty word, statistics and the version
// text. Values are the records below (their sizes follow the pointer size of the target).
#ifndef QVUI_ENGINE_QVAE_PROP_H
#define QVUI_ENGINE_QVAE_PROP_H

#include "engine/qvae_engine.h"

// Property IDs of the engine (`QVAE_PropID`).
#define QVAE_PROP_OFFSCREEN 0x1008          // any size: off-screen GL creation
#define QVAE_PROP_REFRESH 0x100A            // i32: 0 clears the dirty word, else forces a step
#define QVAE_PROP_READ_BACK 0x100E          // QVGL_ReadBackParam
#define QVAE_PROP_IDLE 0x1011               // get, i32: 1 when nothing is to be stepped
#define QVAE_PROP_RECREATE_EGL 0x1022       // QVGL_NativeParam
#define QVAE_PROP_PRIMITIVE 0x1026          // u8
#define QVAE_PROP_RELEASE_SURFACE 0x1028    // any size, not read
#define QVAE_PROP_RESTORE_SURFACE 0x1029    // QVGL_NativeParam
#define QVAE_PROP_READ_TARGET 0x102A        // QVAE_ReadTargetParam
#define QVAE_PROP_DITHER 0x1031             // i32
#define QVAE_PROP_CULLING 0x1036            // i32
#define QVAE_PROP_BLEND_MODE 0x1037         // i32
#define QVAE_PROP_1038 0x1038               // i32, stored only
#define QVAE_PROP_ROW_UPLOAD 0x103C         // i32
#define QVAE_PROP_TIMED_HOOK 0x103F         // QVAE_TimedHookParam
#define QVAE_PROP_WAIT_GL 0x1040            // get, any size: waits for the GL layer (async mode)
#define QVAE_PROP_STATISTICS 0x1041         // get, QVAE_Statistics
#define QVAE_PROP_STEREO_MODE 0x1044        // u8
#define QVAE_PROP_CLEAR 0x1045              // QVGL_ClearColorParam
#define QVAE_PROP_DEPTH_TEST 0x1046         // i32
#define QVAE_PROP_MAKE_CURRENT 0x1047       // i32
#define QVAE_PROP_FRAME_WAITING 0x1048      // get, i32
#define QVAE_PROP_ETC1 0x1049               // get, i32
#define QVAE_PROP_STEREO_SEPARATION 0x104C  // f32 in -1..1
#define QVAE_PROP_STEREO_SHIFT 0x104D       // f32 in -1..1
#define QVAE_PROP_STEREO_DEPTH_BIAS 0x104E  // f32 in -1..1
#define QVAE_PROP_DIRTY 0x104F              // get, u32
#define QVAE_PROP_POST_DRAW_HOOK 0x2003     // QVAE_PostDrawHookParam
#define QVAE_PROP_FRAME_PACING 0x2008       // QVAE_FramePacingParam
#define QVAE_PROP_BLENDING 0x200D           // i32
#define QVAE_PROP_FACE_CULLING 0x200E       // i32: 0 none, 1 front, 2 back
#define QVAE_PROP_VERSION 0x4000            // get, at least QVAE_VERSION_BUFFER bytes

#define QVAE_VERSION_BUFFER 64
#define QVAE_VERSION_TEXT "[QVAE]QVAE Version: Nov 15 2011 16:09:01 SVN:29027\r\n"

typedef MRESULT (*QVAE_PostDrawProc)(MVoid *pUser, MInt32 a, MInt32 b);
typedef MRESULT (*QVAE_TimedHookProc)(MVoid *pUser, MUInt32 elapsedMs, MFloat f);

// 0x102A: a non-zero flag reads each drawn frame into the bitmap instead of presenting it.
typedef struct _tag_QVAE_ReadTargetParam {
  MInt32 lFlag;
  MBITMAP *pBitmap;
} QVAE_ReadTargetParam;

// 0x103F: enable 1 stores the hook and the current time stamp; another value clears it.
typedef struct _tag_QVAE_TimedHookParam {
  MInt32 lEnable;
  MVoid *pUser;
  QVAE_TimedHookProc fn;
} QVAE_TimedHookParam;

// 0x2003: called after the items of each frame are drawn; a null function disables it.
typedef struct _tag_QVAE_PostDrawHookParam {
  MVoid *pUser;
  QVAE_PostDrawProc fn;
} QVAE_PostDrawHookParam;

// 0x2008.
typedef struct _tag_QVAE_FramePacingParam {
  MInt32 lFPS;  // not negative
  MInt32 lMode;
} QVAE_FramePacingParam;

// 0x1041.
typedef struct _tag_QVAE_Statistics {
  MInt32 lFramesDrawn;
  MInt32 lTextureCount;
  MInt32 lRenderItems;
  MInt32 lActiveAnimations;
  MInt32 lTextureBytes;
} QVAE_Statistics;

// Fills slots 21 (SetProp) and 22 (GetProp).
void VQVAE_Prop_InitInterface(QVAE_Interface *vt);

#endif
