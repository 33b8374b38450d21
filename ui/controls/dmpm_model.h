// Physical motion models: one-dimensional motions over time behind one handle. Given the time
// of a query, a model reports the whole units to advance since the previous query, whether it
// still moves, and how fast. Nine types: friction, FTF, elastic, Elas2, uniform motion, FTF2,
// FPF, viscous fluid and uniform deceleration.
#ifndef QVUI_UI_CONTROLS_DMPM_MODEL_H
#define QVUI_UI_CONTROLS_DMPM_MODEL_H

#include "qvui/qvtypes.h"

#define DMPM_TYPE_FRICTION 1
#define DMPM_TYPE_FTF 2
#define DMPM_TYPE_ELASTIC 3
#define DMPM_TYPE_ELAS2 4
#define DMPM_TYPE_UM 5
#define DMPM_TYPE_FTF2 6
#define DMPM_TYPE_FPF 7
#define DMPM_TYPE_VISCOUS 8
#define DMPM_TYPE_UNIDEC 9

// Words 2 to 9 of the create parameter: what each model's creator reads. Speeds are units per
// second, decelerations units per second squared, durations milliseconds.
//
// | type | w[0]            | w[1]           | w[2]     | w[3]           | w[4]  | w[5]  |
// | 1    | distance limit  | limit on       | duration | duration given | speed | decel |
// | 2    | duration        | speed          |          |                |       |       |
// | 3    | speed           | displacement   |          |                |       |       |
// | 4    | duration        | distance       |          |                |       |       |
// | 5    | speed           | (not read)     | limit    |                |       |       |
// | 6    | duration        | speed          |          |                |       |       |
// | 7    | duration        | speed          | position | step           |       |       |
// | 8    | duration        | first speed    | distance |                |       |       |
// | 9    | deceleration    | speed          | position | step           |       |       |
typedef struct _tag_DMPM_MODELPARAM {
  MHandle hApp;        // owner of the memory (word 2: set by DMPM_Create)
  MDWord dwStartTime;  // word 3
  MLong w[6];          // words 4 to 9
} DMPM_MODELPARAM;

typedef struct _tag_DMPM_PARAM {
  MHandle hApp;  // word 0
  MLong lType;   // word 1
  DMPM_MODELPARAM model;
} DMPM_PARAM;

// The slots of a model, each over the model's own record.
typedef MVoid (*DMPM_DestroyFn)(MHandle hRecord);
typedef MRESULT (*DMPM_GetPositionFn)(MHandle hRecord, MDWord dwTime, MLong *plDisplacement);
typedef MBool (*DMPM_IsMovingFn)(MHandle hRecord, MLong *plSpeed);
typedef MLong (*DMPM_GetSpeedFn)(MHandle hRecord);

typedef struct _tag_DMPM_MODEL {
  MHandle hApp;
  MLong lType;
  DMPM_DestroyFn fnDestroy;
  DMPM_GetPositionFn fnGetPosition;
  DMPM_IsMovingFn fnIsMoving;
  DMPM_GetSpeedFn fnGetSpeed;  // null for the elastic model
  MHandle hRecord;
} DMPM_MODEL;

QV_BEGIN_DECLS

// Overwrites pParam->model.hApp with pParam->hApp. 0; 2 for a null argument or a duration of 0
// or less where the type divides by it; 3 for an unknown type; 4 when memory is short.
MRESULT DMPM_Create(DMPM_PARAM *pParam, DMPM_MODEL **ppModel);
MVoid DMPM_Destroy(DMPM_MODEL *pModel);
// The displacement since the previous query. 0 once the model ran; 2 for a null argument; 5
// for an empty slot.
MRESULT DMPM_GetPosition(DMPM_MODEL *pModel, MDWord dwTime, MLong *plDisplacement);
// The moving flag; 2 for a null model; 5 for an empty slot.
MBool DMPM_IsMoving(DMPM_MODEL *pModel, MLong *plSpeed);
// Units per second, truncated; 0 for a null model; 5 without a speed function.
MLong DMPM_GetSpeed(DMPM_MODEL *pModel);
MLong DMPM_GetModelType(DMPM_MODEL *pModel);
// Superposition of models is not supported: 3 when both arguments are non-zero, else 2.
MRESULT DMPM_Superpose(DMPM_MODEL *pModel, MLong lFlag);
MRESULT DMPM_SuperposeFriction(void);

// The friction and elastic models reached directly, over their own records.
MRESULT DMPM_CreateFrictionModel(DMPM_MODELPARAM *pParam, MHandle *phRecord);
MVoid DMPM_DestroyFrictionModel(MHandle hRecord);
MRESULT DMPM_FrictionGetPosition(MHandle hRecord, MDWord dwTime, MLong *plDisplacement);
MBool DMPM_FrictionIsMoving(MHandle hRecord, MLong *plSpeed);
MLong DMPM_FrictionGetSpeed(MHandle hRecord);
MRESULT DMPM_CreateElasticModel(DMPM_MODELPARAM *pParam, MHandle *phRecord);
MVoid DMPM_DestroyElasticModel(MHandle hRecord);
MRESULT DMPM_ElasticGetPosition(MHandle hRecord, MDWord dwTime, MLong *plDisplacement);
MBool DMPM_ElasticIsMoving(MHandle hRecord, MLong *plSpeed);

QV_END_DECLS

#endif
