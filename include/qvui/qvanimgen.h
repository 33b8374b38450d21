/* Animation generators: components that turn a few parameters and a set of bound engine
 * objects into keyframe tracks (keyframe generators) or composite transition frames into a
 * bitmap (image generators).
 *
 * A generator object starts with a pointer to its `AnimGenerator` table and the component
 * manager handle; callers reach it only through the table. The engine owns every record that
 * its accessor functions point to; the generator owns its keyframe track. */
#ifndef QVUI_QVANIMGEN_H
#define QVUI_QVANIMGEN_H

#include "qvtypes.h"

/* Generator class IDs (also the engine's preset animation types). There is no 0xFE1004. */
#define ANIMGEN_CLASS_MOVE_OUT 0xFE0001u
#define ANIMGEN_CLASS_MOVE_IN 0xFE0002u
#define ANIMGEN_CLASS_ZOOM_OUT 0xFE0003u
#define ANIMGEN_CLASS_ZOOM_IN 0xFE0004u
#define ANIMGEN_CLASS_ROTATE 0xFE0005u
#define ANIMGEN_CLASS_SHAKE 0xFE0006u
#define ANIMGEN_CLASS_FLY_OUT 0xFE0007u
#define ANIMGEN_CLASS_FLY_IN 0xFE0008u
#define ANIMGEN_CLASS_HIT 0xFE0009u
#define ANIMGEN_CLASS_PARTICLE 0xFE1000u
#define ANIMGEN_CLASS_ZOOM 0xFE1001u
#define ANIMGEN_CLASS_ROTATE2 0xFE1002u
#define ANIMGEN_CLASS_ZOOMEX 0xFE1003u
#define ANIMGEN_CLASS_ZOOMQVPV 0xFE1005u
#define ANIMGEN_CLASS_DEFORMER_BEND 0xFE1006u
#define ANIMGEN_CLASS_TRANSFORM 0xFE1007u
#define ANIMGEN_CLASS_TRANSFORM_EX 0xFE1008u
#define ANIMGEN_CLASS_IMAGE_TENSILE 0xFD0001u
#define ANIMGEN_CLASS_IMAGE_TURNPAGE 0xFD0002u
#define ANIMGEN_CLASS_IMAGE_CUBE 0xFD0003u
#define ANIMGEN_CLASS_IMAGE_MOVE 0xFD0004u
typedef MDWord AnimGenClassID;

/* Records defined by the engine (transform, matrix, keyframe track and list) and by the
 * generators' internals; they are passed here by pointer only. */
typedef struct _tag_S3DMOTIONDATA S3DMOTIONDATA;
typedef struct _tag_Matrix_16 Matrix_16;
typedef struct _tag_AnimGen3DAnimation AnimGen3DAnimation;
typedef struct _tag_AnimGenMatrixList AnimGenMatrixList;
typedef struct _tag_AnimGenRecord AnimGenRecord;
typedef struct _tag_AnimGenVertexResult AnimGenVertexResult;
typedef struct _tag_AnimGenImageRecord AnimGenImageRecord;
struct __tag_MBITMAP;

/* Engine accessors. Each takes the engine handle first, returns 0 on success and 2 for a
 * null engine or object; what they point to belongs to the engine. */
/* The object's model object record. */
typedef MRESULT (*FN_QVAE_Pre_GetNode)(MHandle hEngine, MHandle hObject, MVoid **ppNode);
/* A pointer to one of the object's transforms (`S3DMOTIONDATA`): kind 0 the object's own,
 * 1 its camera node's, 2 its second node's, 3 and 5 two further values; 3 for other kinds. */
typedef MRESULT (*FN_QVAE_Pre_GetMatrix)(MHandle hEngine, MHandle hObject, MInt32 lKind,
                                         MVoid **ppMatrix);
/* The object's mesh record. */
typedef MRESULT (*FN_QVAE_Pre_GetMesh)(MHandle hEngine, MHandle hObject, MVoid **ppMesh);
/* The object's material record. */
typedef MRESULT (*FN_QVAE_Pre_GetMaterial)(MHandle hEngine, MHandle hObject, MVoid **ppMaterial);
/* Stores 1. */
typedef MRESULT (*FN_QVAE_Pre_GetTexture)(MHandle hEngine, MHandle hObject, MDWord *pdwTexture);
/* The camera record of the object's camera node; 2 also when it has none. */
typedef MRESULT (*FN_QVAE_Pre_GetCamera)(MHandle hEngine, MHandle hObject, MVoid **ppCamera);
/* Stores 0. */
typedef MRESULT (*FN_QVAE_Pre_GetLight)(MHandle hEngine, MHandle hObject, MDWord *pdwLight);
/* The engine viewport in UI units {left, top, right, bottom}. */
typedef MRESULT (*FN_QVAE_Pre_GetRenderScreenSize)(MHandle hEngine, MRECT *pRect);
/* The viewport moved by the object's viewport offset, in UI units. */
typedef MRESULT (*FN_QVAE_Pre_GetDefaultScreenSize)(MHandle hEngine, MHandle hObject, MRECT *pRect);
/* The object's material ID (the engine gives the object handle itself). */
typedef MRESULT (*FN_QVAE_Pre_GetMaterialID)(MHandle hEngine, MHandle hObject,
                                             MHandle *phMaterialID);

/* The argument of a generator's Init: the engine and its ten accessors (eleven words). */
typedef struct _tag_AnimGenInitInfo {
  MHandle hEngine;
  FN_QVAE_Pre_GetNode fnGetNode;
  FN_QVAE_Pre_GetMatrix fnGetMatrix;
  FN_QVAE_Pre_GetMesh fnGetMesh;
  FN_QVAE_Pre_GetMaterial fnGetMaterial;
  FN_QVAE_Pre_GetTexture fnGetTexture;
  FN_QVAE_Pre_GetCamera fnGetCamera;
  FN_QVAE_Pre_GetLight fnGetLight;
  FN_QVAE_Pre_GetRenderScreenSize fnGetRenderScreenSize;
  FN_QVAE_Pre_GetDefaultScreenSize fnGetDefaultScreenSize;
  FN_QVAE_Pre_GetMaterialID fnGetMaterialID;
} AnimGenInitInfo;

/* The generator's operation table, 26 slots. Every slot takes the generator object first.
 * A slot that a class does not fill is null. */
typedef struct _tag_AnimGenerator {
  MRESULT (*Init)(MHandle hGen, const AnimGenInitInfo *pInfo);
  MRESULT (*Destroy)(MHandle hGen);
  MRESULT (*GetTypeID)(MHandle hGen, MDWord *pdwClassID);
  MRESULT (*GetVersionInfo)(MHandle hGen, MVoid *pInfo);
  MRESULT (*AddObj)(MHandle hGen, MHandle hObject, MInt32 lBind);
  MRESULT (*DeleteObj)(MHandle hGen, MHandle hObject);
  MRESULT (*RemoveAllObj)(MHandle hGen);
  MRESULT (*GetNewTextureCount)(MHandle hGen, MInt32 *plCount);
  MRESULT (*GetNewTexture)(MHandle hGen, MInt32 lIndex, MHandle *phTexture);
  MRESULT (*SetProp)(MHandle hGen, MDWord dwPropID, MVoid *pValue, MDWord dwSize);
  MRESULT (*GetProp)(MHandle hGen, MDWord dwPropID, MVoid *pValue, MDWord dwSize);
  MRESULT (*SetCallback)(MHandle hGen, MVoid *pfnCallback, MVoid *pUserData);
  MRESULT (*GetNewObjCount)(MHandle hGen, MInt32 *plCount);
  MRESULT (*Get3DMatrixListCount)(MHandle hGen, MInt32 *plCount);
  MRESULT (*Get3DMatrixListKeyframeCount)(MHandle hGen, MInt32 *plCount, MInt32 lIndex);
  MRESULT (*Get3DMatrixListKeyframe)(MHandle hGen, MFloat *pfValues, MInt32 lIndex);
  MRESULT (*Get3DMatrixList)(MHandle hGen, AnimGenMatrixList **ppList, MInt32 lIndex);
  MRESULT (*Get3DAnimation)(MHandle hGen, AnimGen3DAnimation **ppAnimation);
  MRESULT (*GetNewObj)(MHandle hGen, MInt32 lIndex, MHandle *phObject);
  MRESULT (*GetNewVertex)(MHandle hGen, MHandle hObject, AnimGenVertexResult **ppResult);
  MRESULT(*AddImage)
  (MHandle hGen, MHandle hImage, struct __tag_MBITMAP *pSource, struct __tag_MBITMAP *pMask);
  MRESULT (*DeleteImage)(MHandle hGen, MHandle hImage);
  MRESULT (*RemoveAllImage)(MHandle hGen);
  MRESULT (*GetNewImage)(MHandle hGen, MFloat fFrame, struct __tag_MBITMAP **ppBitmap);
  MRESULT (*SetPropEx)(MHandle hGen, MHandle hImage, MDWord dwPropID, MVoid *pValue, MDWord dwSize);
  MRESULT (*GetPropEx)(MHandle hGen, MHandle hImage, MDWord dwPropID, MVoid *pValue, MDWord dwSize);
} AnimGenerator;

/* A projected bound in normalized screen coordinates (fractions of the render screen, x from
 * its left and y from its top edge). */
typedef struct _tag_AnimGenProjRect {
  MFloat fTop;
  MFloat fBottom;
  MFloat fRight;
  MFloat fLeft;
} AnimGenProjRect;

/* The camera of one object as the generators see it (27 words). */
typedef struct _tag_AnimGenCameraInfo {
  MFloat fNear;       /* near clipping distance */
  MFloat afEye[3];    /* camera position */
  MFloat afTarget[3]; /* point looked at */
  MFloat afView[3];   /* unit view direction */
  MFloat afUp[3];     /* unit up vector */
  MFloat afRight[3];  /* view x up */
  MFloat fTargetDis;  /* |target - eye| */
  MFloat fViewX;      /* half-width of the visible area at the target distance */
  MFloat fViewY;      /* half-height */
  MFloat fScreenX;    /* fViewX / (Dr - Dl) */
  MFloat fScreenY;    /* fViewY / (Db - Dt) */
  MFloat fDt;         /* the object's default rectangle, normalized */
  MFloat fDb;
  MFloat fDr;
  MFloat fDl;
  MFloat fCx; /* centre of the default rectangle, normalized */
  MFloat fCy;
} AnimGenCameraInfo;

/* What an object needs to leave or enter the screen (19 f32). A gap times its depth factor is
 * the distance, in whole-screen units at that vertex's depth, to the reference's edge. */
typedef struct _tag_AnimGenMoveInfo {
  MFloat fRightGap;
  MFloat fRightFactor;
  MFloat fLeftGap;
  MFloat fLeftFactor;
  MFloat fBottomGap;
  MFloat fBottomFactor;
  MFloat fTopGap;
  MFloat fTopFactor;
  MFloat afView[3];
  MFloat afUp[3];
  MFloat afRight[3];
  MFloat fFullX; /* 2 X / (Dr - Dl) */
  MFloat fFullY; /* 2 Y / (Db - Dt) */
} AnimGenMoveInfo;

/* The value of property 11 of the move generators: one bound object's direction. */
typedef struct _tag_AnimGenObjDirection {
  MHandle hObject;
  MInt32 lDirection; /* 1 right, 2 left, 3 up, 4 down, 5 to 8 the corners, 9 automatic */
} AnimGenObjDirection;

QV_BEGIN_DECLS

/* Creates the generator of a class: 0 (the generator is stored through ppGen); 2 for a null
 * argument; 4 no memory. A class ID without a generator returns 0 and leaves *ppGen as it was,
 * so a caller that presets it to null tells this case by the result still being null. */
QV_API MRESULT ANIMGEN_CreateComponent(MHandle hQvcm, MDWord dwClassID, MVoid **ppGen);

/* The factories of the keyframe classes, one per class ID: 0; 2 for a null argument;
 * 4 no memory. */
QV_API MRESULT ANIMGEN_CreateMO(MHandle hQvcm, MVoid **ppGen);       /* 0xFE0001 move out */
QV_API MRESULT ANIMGEN_CreateMI(MHandle hQvcm, MVoid **ppGen);       /* 0xFE0002 move in */
QV_API MRESULT ANIMGEN_CreateZO(MHandle hQvcm, MVoid **ppGen);       /* 0xFE0003 zoom out */
QV_API MRESULT ANIMGEN_CreateZI(MHandle hQvcm, MVoid **ppGen);       /* 0xFE0004 zoom in */
QV_API MRESULT ANIMGEN_CreateRT(MHandle hQvcm, MVoid **ppGen);       /* 0xFE0005 rotate */
QV_API MRESULT ANIMGEN_CreateZO_EX(MHandle hQvcm, MVoid **ppGen);    /* 0xFE0007 fly out */
QV_API MRESULT ANIMGEN_CreateZI_EX(MHandle hQvcm, MVoid **ppGen);    /* 0xFE0008 fly in */
QV_API MRESULT ANIMGEN_CreateHT(MHandle hQvcm, MVoid **ppGen);       /* 0xFE0009 hit */
QV_API MRESULT ANIMGEN_CreateParticle(MHandle hQvcm, MVoid **ppGen); /* 0xFE1000 */
QV_API MRESULT ANIMGEN_CreateZOOM(MHandle hQvcm, MVoid **ppGen);     /* 0xFE1001 zoom to a point */
QV_API MRESULT ANIMGEN_CreateZOOMEX(MHandle hQvcm, MVoid **ppGen);   /* 0xFE1003 second zoom */
QV_API MRESULT ANIMGEN_CreateZoomQVPV(MHandle hQvcm, MVoid **ppGen); /* 0xFE1005 third zoom */
QV_API MRESULT ANIMGEN_CreateDeformerBend(MHandle hQvcm, MVoid **ppGen); /* 0xFE1006 */
QV_API MRESULT ANIMGEN_CreateSK(MHandle hQvcm, MVoid **ppGen);           /* 0xFE0006 shake */
QV_API MRESULT ANIMGEN_CreateROTATE(MHandle hQvcm, MVoid **ppGen);      /* 0xFE1002 second rotate */
QV_API MRESULT ANIMGEN_CreateTransform(MHandle hQvcm, MVoid **ppGen);   /* 0xFE1007 */
QV_API MRESULT ANIMGEN_CreateTransformEx(MHandle hQvcm, MVoid **ppGen); /* 0xFE1008 multi-step */

/* ---- image generators ---------------------------------------------------------------------
 * They draw one frame of a transition between source pictures into an output bitmap that the
 * caller owns and keeps alive (property 104 keeps the pointer). Sources are 24-bit RGB, masks
 * 8-bit grey of at least the source's size. Frames: keys set how far the transition has gone at
 * a frame; GetNewImage(frame) looks the value up and composites. Rectangles are
 * {left, top, right, bottom} with right and bottom exclusive; all -1 means the default (target:
 * {0, 0, width - 1, height - 1}; clip: the target). */
/* Properties of SetProp. */
#define ANIMGEN_IMGPROP_FRAME_COUNT 3     /* i32 */
#define ANIMGEN_IMGPROP_KEY_SETTING 6     /* i32 */
#define ANIMGEN_IMGPROP_OUTPUT 104        /* the output bitmap itself as the value pointer */
#define ANIMGEN_IMGPROP_TENSILE_KEY 105   /* u32 frame, f32 pinch, f32 stretch, f32 lift */
#define ANIMGEN_IMGPROP_TURNPAGE_KEY 109  /* u32 frame, i32 angle (degrees), f32 position */
#define ANIMGEN_IMGPROP_CORNER 110        /* i32: the corner turned (0 to 3) */
#define ANIMGEN_IMGPROP_CUBE_KEY 115      /* u32 frame, i32 angle (degrees) */
#define ANIMGEN_IMGPROP_DELETE_KEY 125    /* u32 frame */
#define ANIMGEN_IMGPROP_TARGET 126        /* four i32 */
#define ANIMGEN_IMGPROP_CLIP 127          /* four i32 */
#define ANIMGEN_IMGPROP_CLEAR_KEYS 128    /* value not read */
#define ANIMGEN_IMGPROP_CLASS_SETTING 129 /* i32: the cube's smoothing switch */
#define ANIMGEN_IMGPROP_MOVE_KEY 135      /* u32 frame, f32 slide (fraction of the width) */
/* Per-image properties of SetPropEx and GetPropEx. */
#define ANIMGEN_IMGPROP_IMAGE_VALUE 99  /* i32: cube face, image move mode */
#define ANIMGEN_IMGPROP_POSITION 101    /* two i32 */
#define ANIMGEN_IMGPROP_OUTPUT_RECT 102 /* four i32: where the last frame drew the image */

/* Factories of the image generators: tensile (0xFD0001), page turn (0xFD0002), cube (0xFD0003)
 * and image move (0xFD0004). 0; 2 for a null argument; 4 no memory. */
QV_API MRESULT ANIMGEN_CreateImageTensile(MHandle hQvcm, MVoid **ppGen);
QV_API MRESULT ANIMGEN_CreateImageTurnpage(MHandle hQvcm, MVoid **ppGen);
QV_API MRESULT ANIMGEN_CreateImageCube(MHandle hQvcm, MVoid **ppGen);
QV_API MRESULT ANIMGEN_CreateImageMove(MHandle hQvcm, MVoid **ppGen);

/* ---- image generator record ------------------------------------------------------------- */
/* Defaults: frame count 100, key setting 20, no output, rectangles all -1, no images or keys. */
QV_API MRESULT QVAG_Init_Image(AnimGenImageRecord *pRec);
/* 0; the image generators keep no generated data. */
QV_API MRESULT QVAG_ClearGenInfo_Image(AnimGenImageRecord *pRec);
/* 3 frame count and 6 key setting (size 4), 104 output bitmap (size of the record), 127 clip
 * rectangle (16 bytes). 2 null value or wrong size, 3 another ID. */
QV_API MRESULT QVAG_SetProp_Image(AnimGenImageRecord *pRec, MDWord dwPropID, MVoid *pValue,
                                  MDWord dwSize);
/* 101 position (8 bytes) of a listed image; 2 wrong size or image not listed, 3 another ID. */
QV_API MRESULT QVAG_SetProp_ImageEx(AnimGenImageRecord *pRec, MHandle hImage, MDWord dwPropID,
                                    MVoid *pValue, MDWord dwSize);
/* Appends an image with its source and optional mask; an image already listed is left as it
 * is. 0; 2 null source; 4 no memory. */
QV_API MRESULT QVAG_AddImage(AnimGenImageRecord *pRec, MHandle hImage,
                             struct __tag_MBITMAP *pSource, struct __tag_MBITMAP *pMask);
QV_API MRESULT QVAG_DeleteImage(AnimGenImageRecord *pRec, MHandle hImage);
QV_API MRESULT QVAG_RemoveAllImage(AnimGenImageRecord *pRec);
/* Number of images; -1 for a null record. */
QV_API MInt32 QVAG_GetImageCount(const AnimGenImageRecord *pRec);
/* The image at a 0-based index, or null. */
QV_API MHandle QVAG_GetImageID(const AnimGenImageRecord *pRec, MInt32 lIndex);

/* ---- keyframe generator record ---------------------------------------------------------- */
/* Defaults, a copy of the engine accessors, an empty object list and no generated data;
 * 2 for a null record or info. */
QV_API MRESULT QVAG_Init(AnimGenRecord *pRec, const AnimGenInitInfo *pInfo);
/* Common properties (size 4): 1 engine handle (the value pointer itself), 2 aspect (f32),
 * 3 frame count, 6 key setting. 2 wrong size or null value, 3 another ID. */
QV_API MRESULT QVAG_SetProp(AnimGenRecord *pRec, MDWord dwPropID, MVoid *pValue, MDWord dwSize);
/* Appends the object unless it is bound already; 0, 2 null argument, 4 no memory. */
QV_API MRESULT QVAG_AddObj(AnimGenRecord *pRec, MHandle hObject, MInt32 lBind);
QV_API MRESULT QVAG_DeleteObj(AnimGenRecord *pRec, MHandle hObject);
QV_API MRESULT QVAG_RemoveAllObj(AnimGenRecord *pRec);
/* Number of bound objects; -1 for a null record. */
QV_API MInt32 QVAG_GetObjCount(const AnimGenRecord *pRec);
/* The object at a 0-based index, or null. */
QV_API MHandle QVAG_GetObjID(const AnimGenRecord *pRec, MInt32 lIndex);
/* Its bind value, or 0. */
QV_API MInt32 QVAG_GetObjBindID(const AnimGenRecord *pRec, MInt32 lIndex);
/* 0 when the value changed; 1 when equal, not bound or null record. */
QV_API MRESULT QVAG_SetObjBind(AnimGenRecord *pRec, MHandle hObject, MInt32 lBind);
/* 0 when at least one value changed, else 1. */
QV_API MRESULT QVAG_SetAllObjBind(AnimGenRecord *pRec, MInt32 lBind);
/* The older form of AddObj: an object bound already leaves the generated flag alone. */
QV_API MRESULT QVAG_AddObjOld(AnimGenRecord *pRec, MHandle hObject, MInt32 lBind);
/* Frees the generated keyframe track and the bend deformer's vertex result; 0. */
QV_API MRESULT QVAG_ClearGenInfo(AnimGenRecord *pRec);
/* The distinct material IDs of the bound objects in order of first appearance, copied into
 * pIDs (room for one per bound object) when it is not null; their number, -1 no memory. */
QV_API MInt32 QVAG_GetMatCount(const AnimGenRecord *pRec, MHandle *pIDs);

/* ---- vectors (three f32) ------------------------------------------------------------------ */
QV_API MFloat *V3DMinusV3D(MFloat *pOut, const MFloat *pA, const MFloat *pB);
QV_API MFloat *V3DAddV3D(MFloat *pOut, const MFloat *pA, const MFloat *pB);
QV_API MFloat *V3DMultik(MFloat *pOut, MFloat k, const MFloat *pV);
/* Cross product a x b; pOut may be pA or pB. */
QV_API MFloat *V3DForkV3D(MFloat *pOut, const MFloat *pA, const MFloat *pB);
QV_API MFloat V3DDotV3D(const MFloat *pA, const MFloat *pB);
QV_API MFloat GetDisFrom2Point(const MFloat *pA, const MFloat *pB);
/* Makes v unit length in place and returns its new z; a zero vector is left as it is. */
QV_API MFloat V3DNormalize(MFloat *pV);
/* 1 when -1e-5 < x < 1e-5. */
QV_API MBool IsFloatZero(MFloat x);

/* ---- matrices and transforms ---------------------------------------------------------------- */
/* p := M p (with w = 1); returns the new x. */
QV_API MFloat TransformMatrix(const Matrix_16 *pM, MFloat *pPoint);
/* out = A B; out may be A or B. */
QV_API MVoid Matrix_Multiply(Matrix_16 *pOut, const Matrix_16 *pA, const Matrix_16 *pB);
/* The matrix T Rz Ry Rx S of a transform. */
QV_API MVoid ConvertMatrix(Matrix_16 *pOut, const S3DMOTIONDATA *pIn);
/* The transform of a matrix; angles in [0, 360). */
QV_API MVoid getMotionData(const Matrix_16 *pIn, S3DMOTIONDATA *pOut);
/* Rotation about an axis through a pivot: seven f32 {angle in degrees, axis x, y, z,
 * pivot x, y, z}. */
QV_API MVoid getMatrixDirectly4R(Matrix_16 *pOut, const MFloat *pAxisRotation);
/* Scales multiplied, rotations and translations added. */
QV_API MVoid MotionAdd(S3DMOTIONDATA *pOut, const S3DMOTIONDATA *pA, const S3DMOTIONDATA *pB);
/* Rewrites m's angles to the equivalent ones nearest the reference's. */
QV_API MVoid NormalizeMotionData(S3DMOTIONDATA *pM, const S3DMOTIONDATA *pRef);

/* ---- camera --------------------------------------------------------------------------------- */
/* eye, eye - second column, minus the third column (not normalized). */
QV_API MVoid GetCameraInfo(const Matrix_16 *pC, MFloat *pEye, MFloat *pSecond, MFloat *pThird);
/* Unit view, up and right (view x up) vectors of a camera matrix. */
QV_API MVoid GetCameraNormal(const Matrix_16 *pC, MFloat *pView, MFloat *pUp, MFloat *pRight);

/* ---- generator functions over an engine object ----------------------------------------------
 * They read the object through the record's engine accessors; an accessor's error is returned
 * as it comes (2 when the record has no accessor). */
QV_API MRESULT QVAG_GetObjCameraInfo(const AnimGenRecord *pRec, MHandle hObject,
                                     AnimGenCameraInfo *pInfo);
/* The object's projected bound; a null object gives the whole screen {0, 1, 1, 0}. */
QV_API MRESULT QVAG_GetObjCameraProj(const AnimGenRecord *pRec, MHandle hObject,
                                     AnimGenProjRect *pRect);
/* The same bound from a given mesh record, world matrix and camera record. */
QV_API MRESULT QVAG_GetObjCameraProj_Ex(const AnimGenRecord *pRec, const MVoid *pMesh,
                                        const Matrix_16 *pWorld, const AnimGenCameraInfo *pCam,
                                        AnimGenProjRect *pRect);
/* One record per bound object, in list order. */
QV_API MRESULT QVAG_GetObjsMoveInfo(const AnimGenRecord *pRec, AnimGenMoveInfo *pInfos);
/* Five world points (15 f32) on the object's mean-depth plane: (left, top), (left, bottom),
 * (right, top), (right, bottom) and the bound's centre. */
QV_API MRESULT QVAG_GetObjProjInfo(const AnimGenRecord *pRec, MHandle hObject,
                                   const AnimGenProjRect *pBound, MFloat *pPoints);
/* The smallest depth of the object's vertices along the view direction; 1e8 without any. */
QV_API MFloat QVAG_GetNearDis(const AnimGenRecord *pRec, MHandle hObject);
/* Camera target distance over the object's mean depth. */
QV_API MFloat QVAG_GetInterValue(const AnimGenRecord *pRec, MHandle hObject);
QV_API MFloat QVAG_GetInterValueEx(const AnimGenRecord *pRec, MHandle hObject,
                                   const AnimGenCameraInfo *pCam);
/* The point on the view axis at the object's mean depth. */
QV_API MRESULT QVAG_GetObjCenter(const AnimGenRecord *pRec, MHandle hObject, MFloat *pCenter);

/* ---- free-form deformation lattice -------------------------------------------------------
 * A box around a set of vertices, a lattice of l x m x n control points over it, and the
 * vertices' local coordinates (s, t, u) in the box. Moving a control point moves each vertex
 * by the displacement times the control point's tensor-product B-spline weight there; the
 * weights of the points at the lattice's ends also carry the basis functions of the virtual
 * points beyond them, so that the weights of every order sum to 1 inside the box. */

/* A vertex to deform: its position and its local coordinates in the box. */
typedef struct _tag_AnimGenFFDVertex {
  MFloat afPos[3];
  MFloat afSTU[3];
} AnimGenFFDVertex;

/* A control point: its place in the unit box plus the displacements given to it. */
typedef struct _tag_AnimGenControlPoint {
  MFloat afPos[3];
  MFloat afUnused[3];
} AnimGenControlPoint;

typedef struct _tag_AnimGenLattice {
  MFloat afOrigin[3];               /* the box's minimum corner */
  MFloat afS[3];                    /* (width, 0, 0) */
  MFloat afT[3];                    /* (0, height, 0) */
  MFloat afU[3];                    /* (0, 0, depth) */
  AnimGenControlPoint ***pppPoints; /* l arrays of m arrays of n points */
  MInt32 lSizeS, lSizeT, lSizeU;    /* l, m, n */
  MInt32 lOrderS, lOrderT, lOrderU; /* B-spline order per direction */
} AnimGenLattice;

/* The highest B-spline order a lattice takes. */
#define QVAG_LATTICE_MAX_ORDER 8

/* Bounds the vertices, lays an l x m x n lattice over the box and places every control point.
 * 0; 2 for a null argument, no vertex, a size below 2 or an order outside
 * 1..QVAG_LATTICE_MAX_ORDER; 4 no memory (nothing is left allocated). */
QV_API MRESULT QVAG_CreateLattice(const AnimGenFFDVertex *pVertices, MInt32 lCount, MInt32 l,
                                  MInt32 m, MInt32 n, MInt32 lOrderS, MInt32 lOrderT,
                                  MInt32 lOrderU, AnimGenLattice *pLattice);
/* Each vertex's local coordinates: d = s S + t T + u U for d = position - origin. Along an axis
 * without extent (a flat box) the coordinate is 0.5. 0; 2 for a null argument. */
QV_API MRESULT QVAG_ComputeSTUs(AnimGenFFDVertex *pVertices, MInt32 lCount,
                                const AnimGenLattice *pLattice);
/* The determinant of the 3 x 3 matrix with the rows a, b, c. */
QV_API MFloat determinate(const MFloat *pA, const MFloat *pB, const MFloat *pC);
/* Knot j of a direction whose last control point is lLast: 0 below 0, j / lLast up to lLast,
 * the float 0x3F800008 (just above 1) past it. The second argument is not read. */
QV_API MFloat CompKnot(MInt32 lIndex, MInt32 lUnused, MInt32 lLast);
/* The B-spline basis N(i, k) of order k at x over those knots (Cox-de Boor); 0 for an order
 * outside 1..QVAG_LATTICE_MAX_ORDER. The order is passed twice; the second is not read. */
QV_API MFloat BSplineBase(MInt32 i, MInt32 k, MInt32 lOrder, MFloat x, MInt32 lLast);
/* Adds the displacement (three floats) to control point (i, j, k); 2 for a null argument or a
 * point outside the lattice. */
QV_API MRESULT moveLatticeControlPoints(AnimGenLattice *pLattice, MInt32 i, MInt32 j, MInt32 k,
                                        const MFloat *pDisplacement);
/* Moves the vertex by control point (i, j, k)'s weight at its (s, t, u) times the displacement;
 * 2 for a null argument or a point outside the lattice. */
QV_API MRESULT moveVerticeLocal(AnimGenFFDVertex *pVertex, const AnimGenLattice *pLattice, MInt32 i,
                                MInt32 j, MInt32 k, const MFloat *pDisplacement);
/* moveLatticeControlPoints, then moveVerticeLocal for every vertex. */
QV_API MRESULT QVAG_FFD_Move(AnimGenLattice *pLattice, AnimGenFFDVertex *pVertices, MInt32 lCount,
                             MInt32 i, MInt32 j, MInt32 k, const MFloat *pDisplacement);
/* Frees the control points; the grid pointer and the sizes become 0. 0 (also without a grid);
 * 2 for a null lattice. */
QV_API MRESULT QVAG_DestroyLattice(AnimGenLattice *pLattice);

QV_END_DECLS

#endif
