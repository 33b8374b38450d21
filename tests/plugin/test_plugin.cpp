// A plug-in for the component manager's tests: registers class 0x81001001, whose objects answer
// GetTypeID, and counts how often its entry point ran.
#include <stdlib.h>

#include "qvui/qvcm.h"

namespace {

constexpr MDWord kClassID = 0x81001001u;

int s_entryCalls = 0;
MRESULT s_lastRegister = 0;

struct TestObject;
struct TestVTable {
  MRESULT (*Init)(TestObject *self, MVoid *param);
  MRESULT (*Destroy)(TestObject *self);
  MRESULT (*GetTypeID)(TestObject *self, MDWord *classID);
};
struct TestObject {
  TestVTable *pVTable;
  MHandle hQvcm;
  TestVTable vtable;
};

MRESULT s_Init(TestObject *, MVoid *) {
  return 0;
}
MRESULT s_Destroy(TestObject *self) {
  free(self);
  return 0;
}
MRESULT s_GetTypeID(TestObject *, MDWord *classID) {
  if (!classID) return 2;
  *classID = kClassID;
  return 0;
}

MRESULT CreateTestObject(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return 2;
  TestObject *o = (TestObject *)calloc(1, sizeof(TestObject));
  if (!o) return 4;
  o->vtable = {s_Init, s_Destroy, s_GetTypeID};
  o->pVTable = &o->vtable;
  o->hQvcm = hQvcm;
  *object = o;
  return 0;
}

}  // namespace

extern "C" QV_API MRESULT OVN_RegisterComponents(MHandle hQvcm) {
  s_entryCalls++;
  s_lastRegister = QVCM_RegisterEx(hQvcm, kClassID, 0x1000000, 7, 5, CreateTestObject);
  return s_lastRegister;
}

// For the tests: how often the entry point ran in this load of the library.
extern "C" QV_API int TestPlugin_EntryCalls(void) {
  return s_entryCalls;
}
