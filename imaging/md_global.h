// Reading the component manager's global data the way the imaging framework does: the first
// 32-bit word of the block, 0 when nothing is stored (or no manager is given).
#ifndef QVUI_IMAGING_MD_GLOBAL_H
#define QVUI_IMAGING_MD_GLOBAL_H

#include <cstdint>
#include <cstring>

#include "qvui/qvcm.h"

inline MUInt32 MdGetGlobalWord(MHandle mgr, MDWord id) {
  MVoid *block = nullptr;
  if (mgr == nullptr || QVCM_GetGlobalDataPtr(mgr, id, &block, INT32_MAX) != 0 ||
      block == nullptr) {
    return 0;
  }
  MUInt32 v = 0;
  std::memcpy(&v, block, sizeof(v));
  return v;
}

// A pointer-sized datum (QVCM_GLOBAL_PTR_SIZE bytes), null when absent.
inline MVoid *MdGetGlobalPtr(MHandle mgr, MDWord id) {
  MVoid *p = nullptr;
  if (mgr == nullptr || QVCM_GetGlobalData(mgr, id, &p, QVCM_GLOBAL_PTR_SIZE) != 0) return nullptr;
  return p;
}

#endif
