// The engine registers the generator classes: after QVAE_CreateComponent every generator class
// is created through the component manager by its ID, except 0xFE0001, which is the engine's.
#include <gtest/gtest.h>

#include "engine/qvae_anim.h"
#include "qvui/qvcm.h"

namespace {

TEST(GeneratorRegistration, EveryBuiltClassIsCreatedByItsID) {
  // As the application does: the engine registered under its ID, then created by it.
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  ASSERT_EQ(QVCM_RegisterEx(cm, ANIMGEN_CLASS_MOVE_OUT, 0, 0, 0, QVAE_CreateComponent), 0u);
  MVoid *first = nullptr;
  ASSERT_EQ(QVCM_CreateComponent(cm, ANIMGEN_CLASS_MOVE_OUT, &first), 0u);
  QVAE_Engine *e = static_cast<QVAE_Engine *>(first);
  const MDWord classes[] = {
      ANIMGEN_CLASS_MOVE_IN,     ANIMGEN_CLASS_ZOOM_OUT,      ANIMGEN_CLASS_ZOOM_IN,
      ANIMGEN_CLASS_ROTATE,      ANIMGEN_CLASS_FLY_OUT,       ANIMGEN_CLASS_FLY_IN,
      ANIMGEN_CLASS_HIT,         ANIMGEN_CLASS_SHAKE,         ANIMGEN_CLASS_PARTICLE,
      ANIMGEN_CLASS_ZOOM,        ANIMGEN_CLASS_ROTATE2,       ANIMGEN_CLASS_ZOOMEX,
      ANIMGEN_CLASS_ZOOMQVPV,    ANIMGEN_CLASS_DEFORMER_BEND, ANIMGEN_CLASS_TRANSFORM,
      ANIMGEN_CLASS_TRANSFORM_EX};
  for (MDWord id : classes) {
    MVoid *gen = nullptr;
    ASSERT_EQ(QVCM_CreateComponent(cm, id, &gen), 0u) << std::hex << id;
    ASSERT_NE(gen, nullptr);
    const AnimGenerator *t = *static_cast<AnimGenerator *const *>(gen);
    MDWord type = 0;
    EXPECT_EQ(t->GetTypeID(gen, &type), 0u);
    EXPECT_EQ(type, id);
    EXPECT_EQ(t->Destroy(gen), 0u);
  }
  // The engine's own ID was registered first and stands.
  MVoid *engine = nullptr;
  ASSERT_EQ(QVCM_CreateComponent(cm, ANIMGEN_CLASS_MOVE_OUT, &engine), 0u);
  ASSERT_NE(engine, nullptr);
  const QVAE_Interface *vt = static_cast<QVAE_Engine *>(engine)->pVTable;
  EXPECT_EQ(vt->Init, e->pVTable->Init);
  vt->Destroy(engine);
  // There is no 0xFE1004.
  MVoid *none = nullptr;
  EXPECT_EQ(ANIMGEN_CreateComponent(cm, 0xFE1004u, &none), 0u);
  EXPECT_EQ(none, nullptr);
  e->pVTable->Destroy(e);
  QVCM_Destroy(cm);
}

}  // namespace
