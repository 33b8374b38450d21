/*
 * Exercises the component manager through its public calls: class registration, the global data
 * store, failed allocations, the version text and plug-ins found through a registry INI. CmTest
 * gives a test a fresh manager and destroys it afterwards; PlugInTest adds a temporary folder that
 * holds the INI. An ID that is not registered is looked up in that INI, and creating it loads the
 * library named there, which then registers its class.
 */
#include "qvui/qvcm.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "platform/qvcm_mgr.h"
#include "qvui/qverror.h"

namespace {

struct Obj {
  MVoid *vtable;
  MHandle hQvcm;
  int tag;
};

template <int Tag>
MRESULT CreateTagged(MHandle hQvcm, MVoid **object) {
  Obj *o = (Obj *)calloc(1, sizeof(Obj));
  if (!o) return MERR_NO_MEMORY;
  o->hQvcm = hQvcm;
  o->tag = Tag;
  *object = o;
  return 0;
}

class CmTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QVCM_Create(nullptr, &cm_), 0u); }
  void TearDown() override {
    // A test that destroys the manager itself sets cm_ to null, which keeps this from destroying
    // it twice.
    if (cm_) {
      EXPECT_EQ(QVCM_Destroy(cm_), 0u);
    }
  }
  // Collects entries until the next call returns anything but 0. That code goes to end, because it
  // alone tells a list without a registry (5) from one cut short by a broken section (1).
  std::vector<QVCMComponentInfo> Enumerate(MRESULT *end = nullptr) {
    std::vector<QVCMComponentInfo> out;
    MHandle cursor = nullptr;
    EXPECT_EQ(QVCM_EnumComponentStart(cm_, &cursor), 0u);
    QVCMComponentInfo info;
    MRESULT r;
    while ((r = QVCM_EnumComponentNext(cm_, cursor, &info)) == 0) out.push_back(info);
    if (end) *end = r;
    EXPECT_EQ(QVCM_EnumComponentEnd(cm_, cursor), 0u);
    return out;
  }
  std::vector<MDWord> Ids() {
    std::vector<MDWord> ids;
    for (const auto &i : Enumerate()) ids.push_back(i.dwClassID);
    return ids;
  }
  MHandle cm_ = nullptr;
};

// The IDs go in out of order and on both sides of the sign bit: compared as signed numbers,
// 0x81001001 would be negative and come before 1.
TEST_F(CmTest, RegistryIsSortedUnsignedAndFirstRegistrationWins) {
  EXPECT_EQ(QVCM_RegisterEx(cm_, 3, 0, 0, 3, CreateTagged<3>), 0u);
  EXPECT_EQ(QVCM_RegisterEx(cm_, 0x81001001u, 0, 0, 3, CreateTagged<5>), 0u);
  EXPECT_EQ(QVCM_RegisterEx(cm_, 1, 0, 0, 3, CreateTagged<1>), 0u);
  EXPECT_EQ(QVCM_RegisterEx(cm_, 0x7FFFE001u, 0, 0, 3, CreateTagged<4>), 0u);
  EXPECT_EQ(QVCM_RegisterEx(cm_, 2, 0x1000000, 0xFFFF, 9, CreateTagged<2>), 0u);
  // Class 2 again with other values. The refusal must leave the first entry untouched, which the
  // checks on all[1] and the tag 2 instead of 99 confirm.
  EXPECT_EQ(QVCM_RegisterEx(cm_, 2, 0, 0, 0, CreateTagged<99>), 5u);
  EXPECT_EQ(QVCM_RegisterEx(cm_, 7, 0, 0, 0, nullptr), 2u);
  EXPECT_EQ(QVCM_RegisterEx(nullptr, 7, 0, 0, 0, CreateTagged<7>), 2u);
  MRESULT end = 0;
  std::vector<QVCMComponentInfo> all = Enumerate(&end);
  EXPECT_EQ(end, 5u);  // no plug-in registry
  std::vector<MDWord> ids;
  for (const auto &i : all) ids.push_back(i.dwClassID);
  EXPECT_EQ(ids, (std::vector<MDWord>{1, 2, 3, 0x7FFFE001u, QVCM_CLASS_PLUGIN_MGR, 0x81001001u}));
  EXPECT_EQ(all[1].dwMainType, 0x1000000u);
  EXPECT_EQ(all[1].dwSubType, 0xFFFFu);
  EXPECT_EQ(all[1].dwPriority, 9u);
  QVCMComponentInfo info;
  ASSERT_EQ(QVCM_GetComponentInfo(cm_, QVCM_CLASS_PLUGIN_MGR, &info), 0u);
  EXPECT_EQ(info.dwMainType, 0x120u);
  EXPECT_EQ(info.dwSubType, 0x110u);
  EXPECT_EQ(info.dwPriority, 3u);

  MVoid *o = nullptr;
  ASSERT_EQ(QVCM_CreateComponent(cm_, 2, &o), 0u);
  EXPECT_EQ(((Obj *)o)->tag, 2);  // the first create function
  EXPECT_EQ(((Obj *)o)->hQvcm, cm_);
  free(o);
  EXPECT_EQ(QVCM_CMgrUnregister(cm_, 2), 0u);
  EXPECT_EQ(QVCM_CMgrUnregister(cm_, 2), 5u);
}

TEST_F(CmTest, UnknownClassWithoutRegistry) {
  MVoid *o = nullptr;
  EXPECT_EQ(QVCM_CreateComponent(cm_, 0x12345, &o), 1u);
  EXPECT_EQ(o, nullptr);
  QVCMComponentInfo info;
  EXPECT_EQ(QVCM_GetComponentInfo(cm_, 0x12345, &info), 1u);
  // The plug-in manager is kept without a registry; a later path changes nothing.
  EXPECT_EQ(QVCM_SetDynComponentRegPath(cm_, "/nonexistent/reg.ini"), 0u);
  EXPECT_EQ(QVCM_CreateComponent(cm_, 0x12345, &o), 1u);
  EXPECT_EQ(QVCM_CreateComponent(cm_, 0x12345, nullptr), 2u);
  EXPECT_EQ(QVCM_CreateComponent(nullptr, 0x12345, &o), 2u);
}

TEST_F(CmTest, GlobalData) {
  const MByte eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const MByte four[4] = {9, 9, 9, 9};
  MByte buf[16] = {};
  EXPECT_EQ(QVCM_SetGlobalData(cm_, 0x10, eight, 0), 2u);
  EXPECT_EQ(QVCM_SetGlobalData(cm_, 0x10, nullptr, 4), 2u);
  EXPECT_EQ(QVCM_GetGlobalData(cm_, 0x10, buf, 16), 1u);
  ASSERT_EQ(QVCM_SetGlobalData(cm_, 0x10, eight, 8), 0u);
  EXPECT_EQ(QVCM_GetGlobalData(cm_, 0x10, buf, 7), 9u);
  // Shorter data: the new length is recorded, and no stale bytes come back.
  ASSERT_EQ(QVCM_SetGlobalData(cm_, 0x10, four, 4), 0u);
  MByte out[8] = {};
  ASSERT_EQ(QVCM_GetGlobalData(cm_, 0x10, out, 4), 0u);
  EXPECT_EQ(memcmp(out, four, 4), 0);
  MVoid *p = nullptr;
  EXPECT_EQ(QVCM_GetGlobalDataPtr(cm_, 0x10, &p, 3), 9u);  // too short a length
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(QVCM_GetGlobalDataPtr(cm_, 0x10, &p, 0), 2u);
  EXPECT_EQ(QVCM_GetGlobalDataPtr(cm_, 0x10, nullptr, 4), 2u);
  ASSERT_EQ(QVCM_GetGlobalDataPtr(cm_, 0x10, &p, 4), 0u);
  EXPECT_EQ(memcmp(p, four, 4), 0);
  // Longer data replaces the entry; storing from the manager's own copy is safe.
  ASSERT_EQ(QVCM_SetGlobalData(cm_, 0x11, eight, 8), 0u);
  ASSERT_EQ(QVCM_SetGlobalData(cm_, 0x10, eight, 8), 0u);
  // p now points into the entry for 0x10, so the next store reads from the manager's own memory
  // while it adds 0x12.
  ASSERT_EQ(QVCM_GetGlobalDataPtr(cm_, 0x10, &p, 8), 0u);
  ASSERT_EQ(QVCM_SetGlobalData(cm_, 0x12, p, 8), 0u);
  ASSERT_EQ(QVCM_GetGlobalData(cm_, 0x12, out, 8), 0u);
  EXPECT_EQ(memcmp(out, eight, 8), 0);
  // A pointer-sized value keeps its size.
  MVoid *handle = (MVoid *)this;
  // The value to keep is the pointer itself, hence the address of handle; passing handle would
  // store the first bytes of the fixture instead.
  ASSERT_EQ(QVCM_SetGlobalData(cm_, QVCM_GLOBAL_APP, &handle, QVCM_GLOBAL_PTR_SIZE), 0u);
  MVoid *back = nullptr;
  ASSERT_EQ(QVCM_GetGlobalData(cm_, QVCM_GLOBAL_APP, &back, QVCM_GLOBAL_PTR_SIZE), 0u);
  EXPECT_EQ(back, handle);
  EXPECT_EQ(QVCM_RemoveGlobalData(cm_, 0x11), 0u);
  EXPECT_EQ(QVCM_RemoveGlobalData(cm_, 0x11), 1u);
  EXPECT_EQ(QVCM_GetGlobalData(cm_, 0x11, out, 8), 1u);
  EXPECT_EQ(QVCM_GetGlobalData(cm_, 0x12, out, 8), 0u);
}

int g_cleanupCalls = 0;
MByte g_cleanupSeen[4];
// Copies the four bytes during the call, since the comparison runs after QVCM_Destroy has
// returned. It reports through globals because it receives nothing but the data pointer, and its
// fixed size must match the block that the test stores.
MVoid HostCleanup(MVoid *data) {
  g_cleanupCalls++;
  memcpy(g_cleanupSeen, data, 4);
}

TEST(CmDestroy, CallsTheHostCleanupWithTheStoredBlock) {
  // The first pass stores the data without a function, so destroying must cope with a missing
  // callback; the second expects exactly one call.
  for (bool withFunction : {false, true}) {
    MHandle cm = nullptr;
    ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
    const MByte block[4] = {4, 3, 2, 1};
    ASSERT_EQ(QVCM_SetGlobalData(cm, QVCM_GLOBAL_HOST_DATA, block, 4), 0u);
    if (withFunction) {
      QVCM_HostCleanupFunc fn = HostCleanup;
      ASSERT_EQ(QVCM_SetGlobalData(cm, QVCM_GLOBAL_HOST_CLEANUP, &fn, QVCM_GLOBAL_PTR_SIZE), 0u);
    }
    g_cleanupCalls = 0;
    EXPECT_EQ(QVCM_Destroy(cm), 0u);
    EXPECT_EQ(g_cleanupCalls, withFunction ? 1 : 0);
    if (withFunction) {
      EXPECT_EQ(memcmp(g_cleanupSeen, block, 4), 0);
    }
  }
  EXPECT_EQ(QVCM_Destroy(nullptr), 2u);
}

TEST(CmCreate, AllocationFailuresReleaseEverything) {
  EXPECT_EQ(QVCM_Create(nullptr, nullptr), 2u);
  // Each round lets a later allocation fail. Once n exceeds the number that QVCM_Create makes, the
  // call succeeds, so both outcomes are accepted.
  for (int n = 1; n < 12; n++) {
    // The non-null start value shows that a failed create writes null to the handle.
    MHandle cm = (MHandle)1;
    QvTestFailAllocation(n);
    MRESULT r = QVCM_Create(nullptr, &cm);
    QvTestFailAllocation(0);
    if (r == 0) {
      EXPECT_EQ(QVCM_Destroy(cm), 0u);
    } else {
      EXPECT_EQ(r, 4u);
      EXPECT_EQ(cm, nullptr);
    }
  }
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  const MByte data[4] = {1, 2, 3, 4};
  QvTestFailAllocation(1);
  EXPECT_EQ(QVCM_SetGlobalData(cm, 1, data, 4), 4u);
  QvTestFailAllocation(1);
  MHandle cursor = nullptr;
  EXPECT_EQ(QVCM_EnumComponentStart(cm, &cursor), 4u);
  QvTestFailAllocation(0);
  EXPECT_EQ(QVCM_Destroy(cm), 0u);
}

TEST(CmVersion, FormatsTheText) {
  // build starts at 9 because its expected value is 0; starting from 0, a call that never wrote it
  // would pass.
  MDWord major = 0, minor = 0, build = 9;
  char text[32];
  EXPECT_EQ(QVCM_GetVersionInfo(&major, &minor, &build, text, sizeof(text)), 0u);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 2u);
  EXPECT_EQ(build, 0u);
  EXPECT_STREQ(text, "1.2.0.01302007");
  EXPECT_EQ(QVCM_GetVersionInfo(nullptr, nullptr, nullptr, nullptr, 0), 0u);
}

// Plug-ins: a registry INI names the test plug-in library, which registers class 0x81001001.
class PlugInTest : public CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    std::string tmpl = ::testing::TempDir() + "qvplugin_XXXXXX";
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir_ = tmpl + "/";
    reg_ = dir_ + "reg.ini";
  }
  void TearDown() override {
    // The manager goes first, so that it has let go of its libraries before their folder is
    // deleted.
    CmTest::TearDown();
    cm_ = nullptr;
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  void WriteRegistry(const std::string &text) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the manager gets its path.
    std::ofstream(reg_) << text;
    ASSERT_EQ(QVCM_SetDynComponentRegPath(cm_, reg_.c_str()), 0u);
  }
  static bool Loaded(const char *path) {
    // RTLD_NOLOAD yields a handle only when the library is already in the process, so asking does
    // not load it. The handle still counts as a reference and must be closed, or the library would
    // stay loaded and spoil later checks.
    void *h = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }
  static int EntryCalls(const char *path) {
    void *h = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (!h) return -1;
    int (*fn)(void);
    *(void **)&fn = dlsym(h, "TestPlugin_EntryCalls");
    int n = fn ? fn() : -1;
    dlclose(h);
    return n;
  }
  std::string dir_, reg_;
};

// The INI names its sections by decimal class ID: 0x81000000 is 2164260864 and 0x1001 is 4097,
// together 2164264961.
constexpr MDWord kPlugClass = 0x81001001u;  // section 2164264961

// Must match the layout of the objects that the plug-in builds, because the tests call through a
// cast pointer. Init is not called here, but its slot keeps Destroy and GetTypeID in second and
// third place.
struct PlugObject {
  struct VTable {
    MRESULT (*Init)(PlugObject *, MVoid *);
    MRESULT (*Destroy)(PlugObject *);
    MRESULT (*GetTypeID)(PlugObject *, MDWord *);
  } * pVTable;
  MHandle hQvcm;
};

TEST_F(PlugInTest, LoadsTheClassOnDemandAndUnloadsAtDestroy) {
  ASSERT_FALSE(Loaded(QVUI_TEST_PLUGIN));
  WriteRegistry(std::string("[2164264961]\nMAIN_TYPE=16777216\nSUB_TYPE=7\nPRIORITY=5\npath=") +
                QVUI_TEST_PLUGIN + "\n[2164264962]\nMAIN_TYPE=1\nSUB_TYPE=2\nPRIORITY=3\npath=" +
                QVUI_TEST_PLUGIN + "\n");
  QVCMComponentInfo info;
  ASSERT_EQ(QVCM_GetComponentInfo(cm_, kPlugClass, &info), 0u);  // from the registry
  EXPECT_EQ(info.dwMainType, 0x1000000u);
  EXPECT_EQ(info.dwSubType, 7u);
  EXPECT_EQ(info.dwPriority, 5u);
  EXPECT_FALSE(Loaded(QVUI_TEST_PLUGIN));

  std::vector<MDWord> ids = Ids();  // registered classes, then the registry's
  EXPECT_EQ(ids, (std::vector<MDWord>{QVCM_CLASS_PLUGIN_MGR, kPlugClass, kPlugClass + 1}));

  PlugObject *o = nullptr;
  ASSERT_EQ(QVCM_CreateComponent(cm_, kPlugClass, (MVoid **)&o), 0u);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->hQvcm, cm_);
  MDWord type = 0;
  EXPECT_EQ(o->pVTable->GetTypeID(o, &type), 0u);
  EXPECT_EQ(type, kPlugClass);
  // The object's code lives in the library, so it has to be destroyed before the manager unloads
  // that library.
  o->pVTable->Destroy(o);
  EXPECT_TRUE(Loaded(QVUI_TEST_PLUGIN));
  EXPECT_EQ(EntryCalls(QVUI_TEST_PLUGIN), 1);
  // Now registered: listed once, among the registered classes.
  EXPECT_EQ(Ids(), (std::vector<MDWord>{QVCM_CLASS_PLUGIN_MGR, kPlugClass, kPlugClass + 1}));

  // A second class naming the same library loads it again; its registration is refused (5),
  // and the class is still missing.
  EXPECT_EQ(QVCM_CreateComponent(cm_, kPlugClass + 1, (MVoid **)&o), 1u);
  EXPECT_EQ(EntryCalls(QVUI_TEST_PLUGIN), 2);

  // The library was opened for both classes and the loader counts references, so all of them must
  // be released for the check below to hold.
  EXPECT_EQ(QVCM_Destroy(cm_), 0u);
  cm_ = nullptr;
  EXPECT_FALSE(Loaded(QVUI_TEST_PLUGIN));
}

TEST_F(PlugInTest, RelativePathsStartAtTheRegistryFolder) {
  // The copy is a separate file to the loader, so whether it is loaded does not depend on
  // QVUI_TEST_PLUGIN.
  std::string lib = dir_ + "copy.so";
  std::ifstream src(QVUI_TEST_PLUGIN, std::ios::binary);
  std::ofstream(lib, std::ios::binary) << src.rdbuf();
  WriteRegistry(
      "[2164264961]\nMAIN_TYPE=1\nSUB_TYPE=1\nPRIORITY=1\npath=copy.so\n"
      "[100]\nMAIN_TYPE=1\nSUB_TYPE=1\nPRIORITY=1\npath=libc.so.6\n");
  MVoid *o = nullptr;
  // A bare library name is not searched for along the loader's path.
  EXPECT_EQ(QVCM_CreateComponent(cm_, 100, &o), 1u);
  ASSERT_EQ(QVCM_CreateComponent(cm_, kPlugClass, &o), 0u);
  ((PlugObject *)o)->pVTable->Destroy((PlugObject *)o);
  EXPECT_TRUE(Loaded(lib.c_str()));
  EXPECT_EQ(QVCM_Destroy(cm_), 0u);
  cm_ = nullptr;
  EXPECT_FALSE(Loaded(lib.c_str()));
}

TEST_F(PlugInTest, BrokenEntriesAreRefused) {
  std::string longPath(256, 'p');
  WriteRegistry(std::string("[100]\nMAIN_TYPE=1\nSUB_TYPE=2\nPRIORITY=3\npath=") +
                QVUI_TEST_NOENTRY_PLUGIN + "\n[2000]\nMAIN_TYPE=1\nSUB_TYPE=2\nPRIORITY=3\npath=" +
                dir_ + "missing.so\n" + "[3000]\nMAIN_TYPE=1\nSUB_TYPE=2\npath=x\n" +
                "[4000]\nMAIN_TYPE=1\nSUB_TYPE=2\n" + "PRIORITY=3\npath=" + longPath + "\n");
  MVoid *o = nullptr;
  EXPECT_EQ(QVCM_CreateComponent(cm_, 100, &o), 1u);  // no entry point: closed again
  EXPECT_FALSE(Loaded(QVUI_TEST_NOENTRY_PLUGIN));
  EXPECT_EQ(QVCM_CreateComponent(cm_, 2000, &o), 1u);  // missing file
  EXPECT_EQ(QVCM_CreateComponent(cm_, 4000, &o), 1u);  // a path of 256 characters
  EXPECT_EQ(QVCM_CreateComponent(cm_, 5000, &o), 1u);  // no section
  // Zeroed first, so the values below prove that both types are filled in before the missing
  // PRIORITY makes the call fail.
  QVCMComponentInfo info = {};
  EXPECT_EQ(QVCM_GetComponentInfo(cm_, 3000, &info), 1u);  // no PRIORITY
  EXPECT_EQ(info.dwMainType, 1u);
  EXPECT_EQ(info.dwSubType, 2u);
  // The enumeration lists 100 and 2000 in file order and ends with 1 at 3000.
  MRESULT end = 0;
  std::vector<QVCMComponentInfo> all = Enumerate(&end);
  EXPECT_EQ(end, 1u);
  // all[0] is the plug-in manager's own class. Sections 100 and 2000 count although their
  // libraries are unusable, since listing needs only their INI values; 4000 follows 3000 in the
  // file and is not reached.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].dwClassID, 100u);
  EXPECT_EQ(all[2].dwClassID, 2000u);
}

TEST_F(PlugInTest, UnreadableRegistryIsRetriedAtTheNextNeed) {
  std::string bad = "[a]\n" + std::string(3000, 'x') + "\n";
  WriteRegistry(bad);
  MVoid *o = nullptr;
  EXPECT_EQ(QVCM_CreateComponent(cm_, 100, &o), 1u);
  // Replaces the same file with a valid one. The earlier failure must not be remembered, or
  // section 100 would still be missing. It needs no path key, because component info is read from
  // the INI alone.
  WriteRegistry("[100]\nMAIN_TYPE=1\nSUB_TYPE=2\nPRIORITY=3\n");
  QVCMComponentInfo info;
  EXPECT_EQ(QVCM_GetComponentInfo(cm_, 100, &info), 0u);
  EXPECT_EQ(info.dwPriority, 3u);
}

}  // namespace
