// The page-turn loader against a recording component (which file reaches slot 4, which handle
// slot 5) and against the real engine with a package from the test-side model writer.
#include "ui/resources/uiul.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model_fixtures.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvae.h"
#include "qvui/qvcm.h"
#include "qvui/qvstream.h"
#include "string_file_writer.h"

namespace {

// A component with the engine's table whose attach reads the whole stream (so the test sees which
// file it was given) and hands out handles 100, 101, ...; detach records the handle.
struct Recorder {
  const QVAE_Interface *vtp;
  MHandle hQvcm;
  QVAE_Interface vt;
  std::vector<std::string> attached;  // the bytes of each stream given to slot 4
  std::vector<MStream> streams;
  std::vector<MInt32> detached;
  MRESULT attachResult = 0;
  MInt32 next = 100;
  Recorder() : vtp(&vt), hQvcm(nullptr), vt() {
    vt.AttachRes = [](MHandle h, MStream s, MInt32 *id) -> MRESULT {
      Recorder *r = static_cast<Recorder *>(h);
      std::string bytes(size_t(MStreamGetSize(s)), '\0');
      MStreamRead(s, &bytes[0], MInt32(bytes.size()));
      r->attached.push_back(bytes);
      r->streams.push_back(s);
      if (r->attachResult) return r->attachResult;
      *id = r->next++;
      return 0;
    };
    vt.DetachRes = [](MHandle h, MInt32 id) -> MRESULT {
      static_cast<Recorder *>(h)->detached.push_back(id);
      return 0;
    };
  }
};

class PageTurnLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "uiul-XXXXXX").string();
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir_ = tmpl;
    base_ = dir_ + "/turnpage";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void WriteFiles() {
    ASSERT_TRUE(qvtest::WriteFile(base_ + ".ue", {'P'}));
    ASSERT_TRUE(qvtest::WriteFile(base_ + "_l.ue", {'L'}));
  }
  MHandle Create(MHandle component, const std::string &base) {
    const UIUL_CreateParam p = {nullptr, base.c_str(), component};
    MHandle l = nullptr;
    EXPECT_EQ(UIUL_Create(&p, &l), 0u);
    return l;
  }
  std::string dir_, base_;
};

TEST_F(PageTurnLoaderTest, AttachesEachOrientationOnce) {
  WriteFiles();
  Recorder rec;
  MHandle l = Create(&rec, base_);
  MInt32 p = 0, l1 = 0, l2 = 0;
  EXPECT_EQ(UIUL_LoadL(l, &l1), 0u);
  EXPECT_EQ(UIUL_LoadP(l, &p), 0u);
  EXPECT_EQ(rec.attached, (std::vector<std::string>{"L", "P"}));
  EXPECT_EQ(l1, 100);
  EXPECT_EQ(p, 101);
  // Loading again hands out the kept handle and opens nothing.
  EXPECT_EQ(UIUL_LoadL(l, &l2), 0u);
  EXPECT_EQ(l2, 100);
  EXPECT_EQ(rec.attached.size(), 2u);
  EXPECT_EQ(UIUL_UnloadL(l), 0u);
  EXPECT_EQ(rec.detached, std::vector<MInt32>{100});
  EXPECT_EQ(UIUL_UnloadL(l), 0u);  // nothing left to detach
  EXPECT_EQ(rec.detached.size(), 1u);
  EXPECT_EQ(UIUL_LoadL(l, &l2), 0u);  // unloaded: attached anew
  EXPECT_EQ(l2, 102);
  EXPECT_EQ(UIUL_Destroy(l), 0u);
  EXPECT_EQ(rec.detached, (std::vector<MInt32>{100, 101, 102}));
}

TEST_F(PageTurnLoaderTest, DestroyDetachesOnlyWhatWasLoaded) {
  WriteFiles();
  Recorder rec;
  MHandle l = Create(&rec, base_);
  MInt32 h = 0;
  ASSERT_EQ(UIUL_LoadP(l, &h), 0u);
  EXPECT_EQ(UIUL_Destroy(l), 0u);
  EXPECT_EQ(rec.detached, std::vector<MInt32>{100});
}

TEST_F(PageTurnLoaderTest, MissingFilesAndFailedAttaches) {
  ASSERT_TRUE(qvtest::WriteFile(base_ + "_l.ue", {'L'}));
  Recorder rec;
  MHandle l = Create(&rec, base_);
  MInt32 h = -7;
  EXPECT_EQ(UIUL_LoadP(l, &h), 0x1008u);
  EXPECT_EQ(h, -7);
  EXPECT_TRUE(rec.attached.empty());
  // A failed attach is the result; the stream stays until it is unloaded, and a later load tries
  // again with a new stream. No handle was given, so none is detached.
  rec.attachResult = 7;
  EXPECT_EQ(UIUL_LoadL(l, &h), 7u);
  EXPECT_EQ(UIUL_LoadL(l, &h), 7u);
  EXPECT_EQ(rec.attached.size(), 2u);
  rec.attachResult = 0;
  EXPECT_EQ(UIUL_LoadL(l, &h), 0u);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(UIUL_Destroy(l), 0u);
  EXPECT_EQ(rec.detached, std::vector<MInt32>{100});
  // Without a component a load gives 2.
  WriteFiles();
  MHandle bare = Create(nullptr, base_);
  EXPECT_EQ(UIUL_LoadP(bare, &h), 2u);
  EXPECT_EQ(UIUL_LoadP(bare, nullptr), 2u);
  EXPECT_EQ(UIUL_Destroy(bare), 0u);
  EXPECT_EQ(UIUL_LoadP(nullptr, &h), 2u);
  EXPECT_EQ(UIUL_UnloadP(nullptr), 2u);
  EXPECT_EQ(UIUL_Destroy(nullptr), 2u);
}

TEST_F(PageTurnLoaderTest, BasePathsAreBounded) {
  MHandle l = nullptr;
  struct {
    size_t length;
    MRESULT expect;
  } cases[] = {{0, 0}, {UIUL_BASE_PATH_MAX, 0}, {UIUL_BASE_PATH_MAX + 1, 2}, {400, 2}};
  for (const auto &c : cases) {
    const std::string base(c.length, 'b');
    const UIUL_CreateParam p = {nullptr, base.c_str(), nullptr};
    l = nullptr;
    EXPECT_EQ(UIUL_Create(&p, &l), c.expect) << c.length;
    if (l) UIUL_Destroy(l);
  }
  const UIUL_CreateParam none = {nullptr, nullptr, nullptr};
  EXPECT_EQ(UIUL_Create(&none, &l), 2u);
  EXPECT_EQ(UIUL_Create(nullptr, &l), 2u);
  // The longest base path still names both files whole.
  std::string base = dir_ + "/";
  base += std::string(UIUL_BASE_PATH_MAX - base.size(), 't');
  ASSERT_TRUE(qvtest::WriteFile(base + "_l.ue", {'L'}));
  Recorder rec;
  l = Create(&rec, base);
  MInt32 h = 0;
  EXPECT_EQ(UIUL_LoadL(l, &h), 0u);
  UIUL_Destroy(l);
  for (MInt32 n = 1;; ++n) {
    const UIUL_CreateParam p = {nullptr, base_.c_str(), nullptr};
    l = nullptr;
    QvTestFailAllocation(n);
    const MRESULT res = UIUL_Create(&p, &l);
    QvTestFailAllocation(0);
    if (res == 0) {
      UIUL_Destroy(l);
      break;
    }
    EXPECT_EQ(res, 4u);
  }
}

// The real engine parses the package it is given: an object of the attached model can be made,
// and after the unload the resource is gone.
TEST_F(PageTurnLoaderTest, RealEngineAttachesAndDetaches) {
  const qvtest::Bytes package = qvtest::Package({{7, qvtest::Serialize(qvtest::RichModel())}});
  ASSERT_TRUE(qvtest::WriteFile(base_ + ".ue", package));
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  MVoid *engine = nullptr;
  ASSERT_EQ(QVAE_CreateComponent(cm, &engine), 0u);
  const QVAE_Interface *vt = *static_cast<const QVAE_Interface *const *>(engine);
  MHandle l = Create(engine, base_);
  MInt32 res = 0;
  ASSERT_EQ(UIUL_LoadP(l, &res), 0u);
  EXPECT_GT(res, 0);
  QVAE_Object obj = nullptr;
  EXPECT_EQ(vt->CreateObject(engine, res, 7, 31, &obj), 0u);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(vt->DestroyObject(engine, obj), 0u);
  EXPECT_EQ(UIUL_Destroy(l), 0u);
  EXPECT_EQ(vt->DetachRes(engine, res), 2u);  // already detached
  vt->Destroy(engine);
  QVCM_Destroy(cm);
}

}  // namespace
