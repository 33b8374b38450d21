// Camera and light nodes shared by the objects of a model: finding or making the node of a
// model's camera or light, and the reference counts objects hold on camera nodes.
#ifndef QVUI_ENGINE_QVAE_NODE_H
#define QVUI_ENGINE_QVAE_NODE_H

#include "engine/qvae_engine.h"

// The node of a model camera (made on first use, counted from 0); 0, or 4 when memory runs out.
MRESULT QVAE_GetCameraNode(QVAE_Engine *e, MInt32 resID, MInt32 modelID, MAnimCamera *cam,
                           QVAE_CameraNode **out);
// The node of a model light (made on first use); 0, or 4 when memory runs out.
MRESULT QVAE_GetLightNode(QVAE_Engine *e, MInt32 resID, MInt32 modelID, MAnimLight *light,
                          QVAE_Node **out);
// An object's hold on a camera node; a model camera's node goes with its last hold. Nodes made
// by CreateCamera (count -1) are not counted.
void QVAE_HoldCamera(QVAE_CameraNode *c);
void QVAE_ReleaseCamera(QVAE_Engine *e, QVAE_CameraNode *c);

#endif
