// UI subsystems: library folders, resource paths, the language table and the choice of the
// string file, libraries opened on first use, language switches.
#include "ui/core/uisubsystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qvui/qverror.h"
#include "ui/core/uisystem_testutil.h"

namespace {

using uisystest::Display;
using uisystest::kUID;
using uisystest::kUID2;

TEST(UISubSystem, LanguageTable) {
  // Language numbers run from 1 to 69 without gaps, and UISUB_FindLanguage is the way back from
  // file name to number. A row added to the table moves the edges checked below.
  EXPECT_STREQ(UISUB_LanguageFile(1), "text_af.dat");
  EXPECT_STREQ(UISUB_LanguageFile(17), "text_en.dat");
  EXPECT_STREQ(UISUB_LanguageFile(25), "text_de.dat");
  EXPECT_STREQ(UISUB_LanguageFile(53), "text_sr-SP-Cyrl.dat");
  EXPECT_STREQ(UISUB_LanguageFile(69), "text_vi.dat");
  // 0 and 70 are the first numbers outside the table on either side. The answer there is an empty
  // string rather than null, so a caller can compare it or print it without a check.
  for (MInt32 bad : {0, 70, -1, 71, 1000}) EXPECT_STREQ(UISUB_LanguageFile(bad), "") << bad;
  // The round trip also proves that no two languages share a file name: with a duplicate, the
  // search could give back only one of the two numbers.
  for (MInt32 i = 1; i <= 69; i++) EXPECT_EQ(UISUB_FindLanguage(UISUB_LanguageFile(i)), i);
  EXPECT_EQ(UISUB_FindLanguage("text_xx.dat"), 0);
  EXPECT_EQ(UISUB_FindLanguage(""), 0);
}

TEST(UISubSystem, UIDFolderNames) {
  // Four words of eight hex digits and three dashes make 35 characters, so 36 is the exact size
  // with the terminator.
  MChar name[36];
  UISUB_UIDFolderName(&kUID, name);
  EXPECT_STREQ(name, "00000001-000000AB-00000000-FFFFFFFF");
  // The test helper builds folder names by itself, so it has to agree with the code, or the
  // libraries that tests write would not be found.
  EXPECT_EQ(qvtest::UIDFolderName(kUID), name);
}

TEST(UISubSystem, ResourcePaths) {
  // A bare name lands beside the XUL file, while a name with a separator or a drive colon is taken
  // as it stands: "sub/res.dat" does not get "/ui/lib/" in front. Only a whole ".." component is
  // refused, with either kind of slash, so "..res.dat" and "a/.../b" pass.
  const struct {
    const char *xul, *name, *out;
    MRESULT res;
  } rows[] = {
      {"/ui/lib/xul.xbl", "res.dat", "/ui/lib/res.dat", 0},
      {"/ui/lib/xul.xbl", "", "/ui/lib/", 0},
      {"C:\\ui\\xul.xbl", "res.dat", "C:\\ui\\res.dat", 0},
      {"xul.xbl", "res.dat", "res.dat", 0},
      {"/ui/lib/xul.xbl", "/abs/res.dat", "/abs/res.dat", 0},
      {"/ui/lib/xul.xbl", "d:res.dat", "d:res.dat", 0},
      {"/ui/lib/xul.xbl", "sub/res.dat", "sub/res.dat", 0},
      {"/ui/lib/xul.xbl", "..", "", MERR_INVALID_PARAM},
      {"/ui/lib/xul.xbl", "../res.dat", "", MERR_INVALID_PARAM},
      {"/ui/lib/xul.xbl", "a\\..\\b", "", MERR_INVALID_PARAM},
      {"/ui/lib/xul.xbl", "/x/..", "", MERR_INVALID_PARAM},
      {"/ui/lib/xul.xbl", "..res.dat", "/ui/lib/..res.dat", 0},
      {"/ui/lib/xul.xbl", "a/.../b", "a/.../b", 0},
  };
  for (const auto &r : rows) {
    // The start text shows that an accepted name really writes the buffer. For refused names only
    // the result code is checked.
    MChar out[UISUB_PATH_SIZE] = "unchanged";
    EXPECT_EQ(UISUB_ResolveResource(r.xul, r.name, out), r.res) << r.name;
    if (r.res == 0) {
      EXPECT_STREQ(out, r.out) << r.name;
    }
  }
  // A path one byte too long is refused, not cut.
  const std::string folder = "/" + std::string(240, 'f') + "/";
  // The folder has 242 characters with its two slashes, so 13 more give a path of exactly 255, the
  // longest that fits with its terminator.
  const std::string fits(255 - folder.size(), 'n');
  MChar out[UISUB_PATH_SIZE];
  EXPECT_EQ(UISUB_ResolveResource((folder + "xul.xbl").c_str(), fits.c_str(), out), 0u);
  EXPECT_EQ(strlen(out), 255u);
  EXPECT_EQ(UISUB_ResolveResource((folder + "xul.xbl").c_str(), (fits + "n").c_str(), out),
            MERR_INVALID_PARAM);
  EXPECT_EQ(UISUB_ResolveResource(nullptr, "a", out), MERR_INVALID_PARAM);
}

TEST(UISubSystem, LibraryFolderUnderTheFolderThatHoldsIt) {
  Display d;
  qvtest::UIFolder second;
  ASSERT_TRUE(second.Write(kUID2, "xul.xbl", {1}));
  // This folder is registered after the one Display brings, so finding kUID2 shows that the search
  // goes on past the first folder.
  ASSERT_EQ(QVUI_RegisterUIFolder(d.inst.app, second.Path().c_str()), 0u);
  MChar out[UISUB_PATH_SIZE];
  ASSERT_EQ(s_GetUIDPath(d.inst.app, &kUID2, out), 0u);
  EXPECT_EQ(std::string(out), second.Path() + "/00000002-00000003-00000004-00000005");
  ASSERT_EQ(s_GetUIDPath(d.inst.app, &kUID, out), 0u);
  EXPECT_EQ(std::string(out), d.Dir());
  // Without a UID the answer is the first registered folder itself, with no UID name added.
  ASSERT_EQ(s_GetUIDPath(d.inst.app, nullptr, out), 0u);
  EXPECT_EQ(std::string(out), d.folder.Path());
  const QVUI_UID none = {{7, 7, 7, 7}};
  EXPECT_EQ(s_GetUIDPath(d.inst.app, &none, out), MERR_BAD_STATE);
  EXPECT_EQ(s_GetUIDPath(nullptr, &kUID, out), MERR_INVALID_PARAM);
  // A UI folder too long to hold a UID's folder cannot hold the library.
  uiapptest::Instance in;
  // The path, a slash and the filler add up to 250 characters. A slash and the 35 characters of a
  // UID name would make 286, more than a path buffer holds. Registering such a folder still
  // succeeds; only the lookup fails.
  const std::string longFolder =
      d.folder.Path() + "/" + std::string(249 - d.folder.Path().size(), 'x');
  ASSERT_EQ(longFolder.size(), 250u);
  ASSERT_EQ(QVUI_RegisterUIFolder(in.app, longFolder.c_str()), 0u);
  EXPECT_EQ(s_GetUIDPath(in.app, &kUID, out), MERR_BAD_STATE);
}

TEST(UISubSystem, WithoutUIDTheFirstFolderIsTheLibraryOrItsXulFile) {
  {
    // A folder: its "xul.xbl" and its page-turn files.
    Display d;
    // The fresh application knows just the one folder registered here, while the loader calls it
    // makes are still recorded in d.res. That is why the checks below look at the last record.
    uiapptest::Instance fresh;
    ASSERT_EQ(QVUI_RegisterUIFolder(fresh.app, d.Dir().c_str()), 0u);
    MRECT view = {0, 0, 640, 480};
    ASSERT_EQ(QVUI_InitDisplayParam(fresh.app, nullptr, 2, nullptr, nullptr, &view), 0u);
    UISystem *sys = (UISystem *)UIAPP_GetUISystem(fresh.app);
    EXPECT_EQ(std::string(sys->xulPath), d.Dir() + "/xul.xbl");
    EXPECT_EQ(d.res.ueBases.back(), d.Dir() + "/turnpage");
  }
  {
    // A file: the XUL file itself, no page-turn base path.
    Display d;
    uiapptest::Instance fresh;
    // The path registered as a UI folder is here a file, so start-up takes it as the XUL path
    // unchanged.
    const std::string file = d.Dir() + "/xul.xbl";
    ASSERT_EQ(QVUI_RegisterUIFolder(fresh.app, file.c_str()), 0u);
    MRECT view = {0, 0, 640, 480};
    ASSERT_EQ(QVUI_InitDisplayParam(fresh.app, nullptr, 2, nullptr, nullptr, &view), 0u);
    UISystem *sys = (UISystem *)UIAPP_GetUISystem(fresh.app);
    EXPECT_EQ(std::string(sys->xulPath), file);
    EXPECT_EQ(d.res.ueBases.back(), "");
    // The resource file is still looked for in the folder of the XUL file, although no folder was
    // registered.
    EXPECT_EQ(d.res.rcFiles.back(), d.Dir() + "/res.dat");
  }
}

TEST(UISubSystem, StringFileOfTheLanguage) {
  // A number from 1 to 69 wins over the device's code, so 17 with "de" opens the English file. Any
  // other number leaves the choice to the code, and an empty code falls back to English. The last
  // column is the language stored afterwards: "fr" turns -3 into 22, while "xx" is not in the
  // table and leaves 0.
  const struct {
    MInt32 language;
    const char *code;
    const char *file;
    MInt32 after;
  } rows[] = {
      {17, "de", "text_en.dat", 17},        {25, "", "text_de.dat", 25},
      {0, "de", "text_de.dat", 25},         {0, "xx", "text_xx.dat", 0},
      {0, "", "text_en.dat", 17},           {-3, "fr", "text_fr.dat", 22},
      {70, "it", "text_it.dat", 33},        {1000, "", "text_en.dat", 17},
      {0, "zh-CHT", "text_zh-CHT.dat", 11},
  };
  for (const auto &r : rows) {
    Display d;
    d.res.code = r.code;
    // The language must be set before Bind, because the string file is chosen while the first
    // library opens.
    QVUI_SetProp(d.inst.app, QVUI_PROP_LANGUAGE, (MVoid *)&r.language, 4);
    ASSERT_EQ(d.Bind(2), 0u) << r.language << r.code;
    ASSERT_EQ(d.res.textFiles.size(), 1u);
    EXPECT_EQ(d.res.textFiles[0], d.Dir() + "/" + r.file) << r.language << r.code;
    EXPECT_EQ(UIAPP_GetLanguage(d.inst.app), r.after) << r.language << r.code;
  }
}

TEST(UISubSystem, MissingStringFileIsTolerated) {
  Display d;
  // The loader reports a missing string file, yet the display must still start.
  d.res.setText = QVUI_ERR_TEXT_NOT_EXIST;
  EXPECT_EQ(d.Bind(2), 0u);
}

TEST(UISubSystem, LibrariesOpenOnFirstUseAndOnce) {
  Display d;
  d.Library(kUID2);
  ASSERT_EQ(d.Bind(2), 0u);
  UISystem *sys = d.Sys();
  UISubSystem *first = QVUISystemGetSubsystemByUID(sys, &kUID);
  EXPECT_EQ(first, QVUISystemGetActiveSubSystem(sys));
  EXPECT_EQ(QVUISystemGetSubsystemByUID(sys, nullptr), first);
  // Counting the resource files opened so far lets the test see that the second library opens one
  // more and that a repeated request opens none.
  const size_t opened = d.res.rcFiles.size();
  UISubSystem *second = QVUISystemGetSubsystemByUID(sys, &kUID2);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(d.res.rcFiles.size(), opened + 1);
  EXPECT_EQ(d.res.rcFiles.back(), d.Dir(kUID2) + "/res.dat");
  EXPECT_EQ(QVUISystemGetSubsystemByUID(sys, &kUID2), second);
  EXPECT_EQ(d.res.rcFiles.size(), opened + 1);
  // Each library answers with its own ID: 2 here for the second, while the first one gives 1 in
  // the Accessors test.
  EXPECT_EQ(QVUI_GetModelID(d.inst.app, &kUID2), 2);
  MInt32 w = 0, h = 0;
  EXPECT_EQ(QVUI_GetSurfaceSize(d.inst.app, &kUID2, &w, &h), 0u);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  // A library that cannot be opened answers every request and is tried again.
  const QVUI_UID absent = {{8, 8, 8, 8}};
  EXPECT_EQ(QVUISystemGetSubsystemByUID(sys, &absent), nullptr);
  // The ID and the error share one signed return value, hence the cast. The size request reports
  // the same failure with a different code.
  EXPECT_EQ(QVUI_GetModelID(d.inst.app, &absent), (MInt32)MERR_BAD_STATE);
  EXPECT_EQ(QVUI_GetSurfaceSize(d.inst.app, &absent, &w, &h), MERR_INVALID_PARAM);
  // A failed open leaves nothing behind in the list, so once the files exist the same UID opens.
  d.Library(absent);
  EXPECT_NE(QVUISystemGetSubsystemByUID(sys, &absent), nullptr);
  EXPECT_EQ(QVUISystemGetXulLoaderByUID(sys, &absent),
            QVUISubSystemGetXulloader(QVUISystemGetSubsystemByUID(sys, &absent)));
}

TEST(UISubSystem, LanguageSwitchesEveryLibrary) {
  Display d;
  d.Library(kUID2);
  ASSERT_EQ(d.Bind(2), 0u);
  ASSERT_NE(QVUISystemGetSubsystemByUID(d.Sys(), &kUID2), nullptr);
  // Clearing the record leaves just the files loaded by the switch, which come in the order the
  // libraries were opened.
  d.res.textFiles.clear();
  MInt32 de = 25;
  EXPECT_EQ(QVUI_SetProp(d.inst.app, QVUI_PROP_LANGUAGE, &de, 4), 0u);
  EXPECT_EQ(d.res.textFiles,
            (std::vector<std::string>{d.Dir() + "/text_de.dat", d.Dir(kUID2) + "/text_de.dat"}));
  // The current language again does nothing; one outside the table is stored, no file changes.
  EXPECT_EQ(QVUI_SetProp(d.inst.app, QVUI_PROP_LANGUAGE, &de, 4), 0u);
  EXPECT_EQ(d.res.textFiles.size(), 2u);
  for (MInt32 bad : {70, 0, -5}) {
    EXPECT_EQ(QVUI_SetProp(d.inst.app, QVUI_PROP_LANGUAGE, &bad, 4), 0u);
    EXPECT_EQ(d.res.textFiles.size(), 2u) << bad;
    MInt32 got = 0;
    EXPECT_EQ(QVUI_GetProp(d.inst.app, QVUI_PROP_LANGUAGE, &got, 4), 0u);
    EXPECT_EQ(got, bad);
  }
  // Called directly, the library refuses a number outside the table, whereas the property above
  // stores it and reports success.
  EXPECT_EQ(QVUISubSystemSetLanguage(QVUISystemGetActiveSubSystem(d.Sys()), 70),
            MERR_INVALID_PARAM);
  EXPECT_EQ(QVUISubSystemSetLanguage(nullptr, 17), MERR_INVALID_PARAM);
}

TEST(UISubSystem, Accessors) {
  Display d;
  ASSERT_EQ(d.Bind(2), 0u);
  UISubSystem *sub = QVUISystemGetActiveSubSystem(d.Sys());
  ASSERT_NE(sub, nullptr);
  EXPECT_NE(QVUISubSystemGetResloader(sub), nullptr);
  EXPECT_NE(QVUISubSystemGetStrloader(sub), nullptr);
  EXPECT_NE(QVUISubSystemGetUeloader(sub), nullptr);
  EXPECT_EQ(QVUISubSystemGetBinID(sub), 1);
  EXPECT_EQ(QVUISubSystemIsInUse(sub), 0);
  EXPECT_EQ(QVUISubSystemDuplicate(sub, nullptr), MERR_UNSUPPORTED);
  MInt32 w = 0;
  // Either size may be left out by passing null.
  EXPECT_EQ(QVUISubSystemGetSurfaceSize(sub, &w, nullptr), 0u);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(QVUISubSystemGetResloader(nullptr), nullptr);
  EXPECT_EQ(QVUISubSystemGetBinID(nullptr), -1);
  EXPECT_EQ(QVUISubSystemGetWTType(nullptr), -1);
  EXPECT_EQ(QVUISubSystemSetWTType(nullptr, 1), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUISubSystemGetSurfaceSize(nullptr, &w, &w), MERR_INVALID_PARAM);
  // The loaders of an open library already exist, so asking for them again is refused.
  EXPECT_EQ(QVUISubSystemCreateLoader(sub), MERR_BAD_STATE);
  EXPECT_EQ(QVUISubSystemCreateLoader(nullptr), MERR_INVALID_PARAM);
  QVUISubSystemDestroy(nullptr);
}

}  // namespace
