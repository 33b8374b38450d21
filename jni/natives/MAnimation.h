// What the animation natives share with the core-call table.
#ifndef QVUI_JNI_NATIVES_MANIMATION_H
#define QVUI_JNI_NATIVES_MANIMATION_H

#include "qvui/qvtypes.h"

// Whether `binding` (made by binding an element to animation `animId` of `owner`) is still in
// that animation's list of bindings; compares addresses only, so a freed binding is never read.
// False for a null owner or an unknown animation.
MBool QVJNI_AnimBindingLive(MHandle owner, MDWord animId, MHandle binding);

#endif
