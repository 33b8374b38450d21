// The shading manager over the recording engine: the build reads both files whole, refuses
// missing and empty texts without calling the engine or keeping a buffer, and the variable
// records reach the engine repacked field by field.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "ui/core/dmshadingmgr.h"
#include "ui/core/uiapp_testutil.h"

namespace {

// These tests drive the manager through real files and an engine that records its calls, then
// compare what arrived with what was sent. TempFile supplies the shader files: its name joins the
// process id and a running number, so parallel runs and several files in one test do not collide,
// and its destructor removes the file. Fixture pairs an application with the recording engine,
// while a bare instance stands for an application without one. Results are injected per engine
// slot to check that they come back unchanged.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string &text) {
    static int n = 0;
    path = testing::TempDir() + "shading_" + std::to_string(getpid()) + "_" + std::to_string(n++);
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
    }
  }
  ~TempFile() { remove(path.c_str()); }
};

// The manager is fetched from the application, not created here, so the tests use the same one
// that other callers get.
struct Fixture {
  uiapptest::Instance in;
  qvtest::RecordingEngine *eng = nullptr;
  DMShadingMgr *sm = nullptr;
  Fixture() {
    eng = in.WithEngine();
    sm = (DMShadingMgr *)UIAPP_GetShadingMgr(in.app);
  }
};

TEST(ShadingManager, TheApplicationMakesOne) {
  uiapptest::Instance in;
  ASSERT_NE(UIAPP_GetShadingMgr(in.app), nullptr);
  // The manager reaches its allocator and its engine through this handle, so it must be the very
  // application that was asked.
  EXPECT_EQ(((DMShadingMgr *)UIAPP_GetShadingMgr(in.app))->app, in.app);
}

TEST(ShadingManager, BuildHandsBothTextsToTheEngine) {
  Fixture f;
  // The vertex text is larger than the pool serves, so that a kept buffer would leak visibly.
  const std::string vs = "void main(){}\n" + std::string(12000, ' ');
  const std::string fs = "precision mediump float; void main(){}";
  // The empty file does exist: it opens with size 0, which takes a different path through the
  // reader than the missing file below.
  TempFile v(vs), fr(fs), empty("");
  f.eng->buildLog = "compiled";
  MInt32 program = 0;
  char log[DMSHADING_LOG_SIZE] = {};
  DMShading_Paths paths = {v.path.c_str(), fr.path.c_str()};
  ASSERT_EQ(DMShading_BuildGLSL(f.sm, &paths, &program, log), 0u);
  EXPECT_EQ(program, 1);
  EXPECT_EQ(f.eng->lastVertex, vs);
  EXPECT_EQ(f.eng->lastFragment, fs);
  EXPECT_STREQ(log, "compiled");

  // The engine's refusal passes through.
  f.eng->queuedResults[50].push_back(0x8010);
  EXPECT_EQ(DMShading_BuildGLSL(f.sm, &paths, &program, log), 0x8010u);

  // A missing or empty text gives 2 without a call.
  const std::string missing = testing::TempDir() + "no_such_shader";
  // Each row spoils one side and keeps the other good, so that a failure on either side is seen by
  // itself, also when the good text has already been loaded.
  struct {
    const char *vertex, *fragment;
  } bad[] = {{v.path.c_str(), empty.path.c_str()},
             {empty.path.c_str(), fr.path.c_str()},
             {v.path.c_str(), missing.c_str()},
             {nullptr, fr.path.c_str()},
             {v.path.c_str(), nullptr}};
  // Taken after the two builds above, so that the comparison behind the loop sees just the calls
  // the bad rows would add.
  const size_t calls = f.eng->Calls(50).size();
  for (const auto &b : bad) {
    DMShading_Paths p = {b.vertex, b.fragment};
    EXPECT_EQ(DMShading_BuildGLSL(f.sm, &p, &program, log), (MRESULT)MERR_INVALID_PARAM);
  }
  EXPECT_EQ(f.eng->Calls(50).size(), calls);
  EXPECT_EQ(DMShading_BuildGLSL(nullptr, &paths, &program, log), (MRESULT)MERR_INVALID_PARAM);

  // Without engine: 5.
  uiapptest::Instance bare;
  // The paths are good here, so the code can come from the missing engine alone.
  EXPECT_EQ(
      DMShading_BuildGLSL((DMShadingMgr *)UIAPP_GetShadingMgr(bare.app), &paths, &program, log),
      (MRESULT)MERR_BAD_STATE);
}

TEST(ShadingManager, BuildFailsCleanlyWithEveryAllocationFailed) {
  Fixture f;
  TempFile v("void main(){}"), fr("void main(){}");
  DMShading_Paths paths = {v.path.c_str(), fr.path.c_str()};
  MInt32 program = 0;
  // Round n makes the n-th allocation fail. If a build makes two allocations, rounds 1 and 2 hit
  // one, and round 3 counts two, which is less than 3, so it must succeed and ends the test.
  for (MInt32 n = 1; n < 20; n++) {
    QvTestFailAllocation(n);
    const MRESULT r = DMShading_BuildGLSL(f.sm, &paths, &program, nullptr);
    // The count is read before the hook is reset in the next line.
    const bool hit = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (!hit) {
      EXPECT_EQ(r, 0u);
      return;
    }
    // The UI allocator falls back to the heap when its pool refuses, so a failure may pass.
    EXPECT_TRUE(r == 0 || r == MERR_INVALID_PARAM) << r;
  }
  // Reached when all 19 rounds still hit an allocation, so the loop never saw an undisturbed
  // build.
  ADD_FAILURE() << "never ran through";
}

TEST(ShadingManager, AttachSetsTheProgramProperty) {
  Fixture f;
  // Just the address matters, as a non-null object handle; the test never gives the variable a
  // value.
  int obj;
  const MInt32 program = 7;
  ASSERT_EQ(DMShading_AttachGLSL(f.sm, (QVAE_Object)&obj, &program), 0u);
  const std::vector<qvtest::EngineCall> c = f.eng->Calls(23);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].prop, (MDWord)DMSHADING_PROP_PROGRAM);
  EXPECT_EQ(c[0].size, 4);
  // The recorder's bytes are read back as an integer, which shows that the key itself was sent and
  // not its address.
  EXPECT_EQ(*(const MInt32 *)c[0].value.data(), 7);
  f.eng->slotResults[23] = 2;
  EXPECT_EQ(DMShading_AttachGLSL(f.sm, (QVAE_Object)&obj, &program), 2u);
  EXPECT_EQ(DMShading_AttachGLSL(nullptr, (QVAE_Object)&obj, &program),
            (MRESULT)MERR_INVALID_PARAM);
  // Attaching without an engine gives MERR_INVALID_PARAM, where building gives MERR_BAD_STATE.
  uiapptest::Instance bare;
  EXPECT_EQ(DMShading_AttachGLSL((DMShadingMgr *)UIAPP_GetShadingMgr(bare.app), (QVAE_Object)&obj,
                                 &program),
            (MRESULT)MERR_INVALID_PARAM);
}

TEST(ShadingManager, VariablesAreRepackedFieldByField) {
  Fixture f;
  int obj;
  const QVAE_Object o = (QVAE_Object)&obj;
  const float values[16] = {1, 2, 3, 4};
  // The third row is above both ranges and the fourth below them: type 7 and dimension 5 arrive as
  // 0, as do -1 and 0, while the call itself still succeeds.
  struct {
    MInt32 type, dimension;
    MUInt8 wantType, wantComponents;
  } uniforms[] = {{0, 4, 0, 4}, {1, 1, 1, 1}, {7, 5, 0, 0}, {-1, 0, 0, 0}};
  for (const auto &u : uniforms) {
    const DMShading_Uniform rec = {u.type, u.dimension, 3, values};
    ASSERT_EQ(DMShading_SendVariable(f.sm, o, DMSHADING_UNIFORM, "u_colour", &rec), 0u);
    const qvtest::VariableCall &c = f.eng->variableCalls.back();
    EXPECT_EQ(c.type, 0);
    EXPECT_EQ(c.name, "u_colour");
    EXPECT_EQ(c.object, o);
    EXPECT_EQ(c.uniform.elementType, u.wantType);
    EXPECT_EQ(c.uniform.components, u.wantComponents);
    EXPECT_EQ(c.uniform.count, 3);
    // Comparing addresses shows that the manager passes the caller's pointer on and makes no copy.
    EXPECT_EQ(c.uniform.data, values);
  }
  // 2 and 4 are the ends of the accepted range, 1 and 5 their nearest neighbours outside it.
  struct {
    MInt32 dimension;
    MUInt8 want;
  } matrices[] = {{2, 2}, {3, 3}, {4, 4}, {1, 0}, {5, 0}};
  for (const auto &m : matrices) {
    const DMShading_Matrix rec = {m.dimension, 2, values};
    ASSERT_EQ(DMShading_SendVariable(f.sm, o, DMSHADING_MATRIX, "u_m", &rec), 0u);
    const qvtest::VariableCall &c = f.eng->variableCalls.back();
    EXPECT_EQ(c.type, 1);
    EXPECT_EQ(c.matrix.size, m.want);
    EXPECT_EQ(c.matrix.count, 2);
    EXPECT_EQ(c.matrix.data, values);
  }
  // Attribute fields are passed on without a range check; the stride 12 is three floats of four
  // bytes.
  const DMShading_Vector vec = {3, 12, values};
  ASSERT_EQ(DMShading_SendVariable(f.sm, o, DMSHADING_VECTOR, "a_pos", &vec), 0u);
  EXPECT_EQ(f.eng->variableCalls.back().attrib.components, 3);
  EXPECT_EQ(f.eng->variableCalls.back().attrib.stride, 12);
  EXPECT_EQ(f.eng->variableCalls.back().attrib.data, values);

  const size_t calls = f.eng->variableCalls.size();
  // 3 is the first number past the known kinds, so it is refused before an engine call.
  EXPECT_EQ(DMShading_SendVariable(f.sm, o, 3, "x", &vec), (MRESULT)MERR_INVALID_PARAM);
  EXPECT_EQ(DMShading_SendVariable(f.sm, nullptr, 0, "x", &vec), (MRESULT)MERR_INVALID_PARAM);
  EXPECT_EQ(DMShading_SendVariable(nullptr, o, 0, "x", &vec), (MRESULT)MERR_INVALID_PARAM);
  EXPECT_EQ(f.eng->variableCalls.size(), calls);
  f.eng->slotResults[40] = 4;
  EXPECT_EQ(DMShading_SendVariable(f.sm, o, DMSHADING_VECTOR, "a_pos", &vec), 4u);
}

}  // namespace
