// Tests of the EGL / OpenGL ES layer's pure parts, which run on every target: the granted
// configuration table, the built attribute lists, the version text and log line and the slot order
// of the procedure table.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_window.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvglinfo.h"
#include "qvui/qvmem.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Pure parts.

struct GrantCase {
  MUInt8 format;
  MUInt8 samples;
  // The sizes are in the order red, green, blue, alpha, samples, as the rows of the table below
  // use them.
  QVGL_ConfigSizes granted;
  bool expected;
};

// Each row pairs a requested format and sample count with the sizes a configuration really has.
// For formats 0 to 4 the rows want both the colour sizes and the sample count to fit, so four
// samples fail a request for none as well as one for two.
TEST(QvglConfig, GrantedTable) {
  const GrantCase cases[] = {
      {0, 0, {8, 8, 8, 0, 0}, true},
      {0, 0, {8, 8, 8, 8, 0}, false},  // format 0 is granted only without alpha
      {1, 0, {8, 8, 8, 8, 0}, true},
      {1, 0, {8, 8, 8, 0, 0}, false},
      {2, 0, {5, 6, 5, 0, 0}, true},  // asks 5-5-5, a 5-6-5 configuration serves it
      {2, 0, {5, 5, 5, 0, 0}, false},
      {2, 0, {5, 6, 5, 1, 0}, false},
      {3, 0, {5, 6, 5, 1, 0}, true},
      {3, 0, {5, 6, 5, 0, 0}, false},
      {4, 0, {4, 4, 4, 4, 0}, true},
      {4, 0, {8, 8, 8, 8, 0}, false},
      {1, 2, {8, 8, 8, 8, 4}, false},  // two samples asked, four given
      {1, 4, {8, 8, 8, 8, 4}, true},
      {1, 0, {8, 8, 8, 8, 4}, false},
      {5, 0, {1, 2, 3, 4, 9}, true},  // any
      {5, 4, {8, 8, 8, 8, 0}, true},
      {6, 0, {8, 8, 8, 8, 0}, false},  // unknown formats are never granted
      {255, 0, {0, 0, 0, 0, 0}, false},
  };
  for (const GrantCase &c : cases) {
    // The casts matter: an MUInt8 may be a character type, which would be streamed as an
    // unprintable character and not as a number.
    SCOPED_TRACE(::testing::Message()
                 << "format " << int(c.format) << " samples " << int(c.samples));
    EXPECT_EQ(QVGL_IsConfigGranted(c.format, c.samples, &c.granted) != MFALSE, c.expected);
  }
  // A null configuration is refused for format 0, but format 5 accepts it, because that format
  // asks nothing of the sizes.
  EXPECT_EQ(QVGL_IsConfigGranted(0, 0, nullptr), MFALSE);
  EXPECT_EQ(QVGL_IsConfigGranted(5, 0, nullptr), MTRUE);
}

// The returned count includes the closing EGL_NONE: seven name and value pairs give 15 words, and
// the two multisample pairs of the third case raise that to 19.
TEST(QvglConfig, BuiltAttributeLists) {
  struct Case {
    MUInt8 format, pixmap, samples;
    std::vector<MInt32> expected;
  };
  const MInt32 any = EGL_DONT_CARE;
  const std::vector<Case> cases = {
      {0,
       0,
       0,
       {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, any, EGL_SURFACE_TYPE,
        EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_DEPTH_SIZE, 16, EGL_NONE}},
      {2,
       1,
       0,
       {EGL_RED_SIZE, 5, EGL_GREEN_SIZE, 5, EGL_BLUE_SIZE, 5, EGL_ALPHA_SIZE, any, EGL_SURFACE_TYPE,
        EGL_PIXMAP_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_DEPTH_SIZE, 16, EGL_NONE}},
      {3,
       0,
       4,
       {EGL_RED_SIZE, 5, EGL_GREEN_SIZE, 6, EGL_BLUE_SIZE, 5, EGL_ALPHA_SIZE, 1, EGL_SURFACE_TYPE,
        EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_DEPTH_SIZE, 16,
        EGL_SAMPLE_BUFFERS, 1, EGL_SAMPLES, 4, EGL_NONE}},
      {5,
       0,
       0,
       {EGL_RED_SIZE, any, EGL_GREEN_SIZE, any, EGL_BLUE_SIZE, any, EGL_ALPHA_SIZE, any,
        EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_DEPTH_SIZE,
        16, EGL_NONE}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.format));
    // Four spare words and a fill pattern make a write past the returned count show up in the last
    // check of the loop.
    MInt32 list[QVGL_ATTRIB_LIST_MAX_WORDS + 4];
    std::fill(std::begin(list), std::end(list), 0x5A5A5A5A);
    const MInt32 n = QVGL_BuildAttribList(c.format, c.pixmap, c.samples, list);
    // This has to be an ASSERT, since the next line copies n words and a wrong count could read
    // beyond the array.
    ASSERT_EQ(n, static_cast<MInt32>(c.expected.size()));
    EXPECT_EQ(std::vector<MInt32>(list, list + n), c.expected);
    EXPECT_EQ(list[n], 0x5A5A5A5A);
  }
}

TEST(QvglConfig, WindowBitBecomesPbufferBit) {
  EGLint list[] = {EGL_RED_SIZE,     EGL_SURFACE_TYPE,  // a value equal to the name is no name
                   EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_PIXMAP_BIT,
                   EGL_DEPTH_SIZE,   16,
                   EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                   EGL_NONE};
  // The nine words are four pairs and EGL_NONE. Names stand at even positions, so the scan has to
  // step by pairs to leave the value at index 1 alone.
  QVGLW_MapSurfaceType(list, 9);
  EXPECT_EQ(list[1], EGL_SURFACE_TYPE);
  // Only the window bit is exchanged; other bits of the same value, here the pixmap bit, have to
  // survive.
  EXPECT_EQ(list[3], EGL_PBUFFER_BIT | EGL_PIXMAP_BIT);
  EXPECT_EQ(list[5], 16);
  EXPECT_EQ(list[7], EGL_PBUFFER_BIT);
  EXPECT_EQ(list[8], EGL_NONE);
  QVGLW_MapSurfaceType(nullptr, 0);

  // Without the attribute a list asks for windows: it gets the pbuffer bit when there is room.
  EGLint roomy[] = {EGL_RED_SIZE, 8, EGL_NONE, 0x55, 0x55};
  // Adding the pair takes two words and moves EGL_NONE behind it: 2 + 2 + 1 = 5, which is exactly
  // this capacity.
  QVGLW_MapSurfaceType(roomy, 5);
  EXPECT_EQ(roomy[2], EGL_SURFACE_TYPE);
  EXPECT_EQ(roomy[3], EGL_PBUFFER_BIT);
  EXPECT_EQ(roomy[4], EGL_NONE);
  EGLint tight[] = {EGL_RED_SIZE, 8, EGL_NONE, 0x55};
  // With a capacity of 4 the added pair would leave no place for EGL_NONE, so the list must stay
  // as it was.
  QVGLW_MapSurfaceType(tight, 4);
  EXPECT_EQ(tight[2], EGL_NONE);
  EXPECT_EQ(tight[3], 0x55);
  // A list without EGL_NONE inside its capacity is never read past it.
  EGLint open[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE};
  QVGLW_MapSurfaceType(open, 2);
  EXPECT_EQ(open[1], EGL_PBUFFER_BIT);
}

TEST(QvglInfo, VersionAndLogLine) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(QVGL_GetVersion(buffer), 0u);
  EXPECT_STREQ(buffer, "SVN:29027");
  // The text has nine characters and its terminator is at index 9, so index 10 is the first byte
  // that must stay untouched.
  EXPECT_EQ(buffer[10], 'x');
  EXPECT_EQ(QVGL_GetVersion(nullptr), 2u);
  EXPECT_EQ(QVGLLogWrite(0, "label", 0x1234), 0u);
  EXPECT_EQ(QVGLLogWrite(0, nullptr, 0), 0u);
}

TEST(QvglInfo, ProcsAreFilledInSlotOrder) {
  QVGL_PROCS procs;
  std::memset(&procs, 0, sizeof(procs));
  QVGL_GetProcs(&procs);
  // Reading the structure as an array of pointers relies on it holding nothing but pointers,
  // without padding. The memset above makes an unfilled slot read as null.
  void *const *slots = reinterpret_cast<void *const *>(&procs);
  for (int i = 0; i < 24; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
  // The loop above only proves that the slots are filled; these comparisons prove that the named
  // members hold the function of the same name.
  EXPECT_EQ(procs.QVGLCreate, &QVGLCreate);
  EXPECT_EQ(procs.QVGLDraw, &QVGLDraw);
  EXPECT_EQ(procs.QVGLOpenglesState, &QVGLOpenglesState);
  EXPECT_EQ(procs.QVGLMakeCurrent, &QVGLMakeCurrent);
  EXPECT_EQ(procs.QVGLProcess, &QVGLProcess);
  EXPECT_EQ(procs.QVGLSetCamera, &QVGLSetCamera);
  EXPECT_EQ(procs.QVGLHitTest, &QVGLHitTest);
  EXPECT_EQ(procs.QVGLHitProcess, &QVGLHitProcess);
  EXPECT_EQ(procs.QVGLHitSetCamera, &QVGLHitSetCamera);
  EXPECT_EQ(procs.QVGLCreateFBO, &QVGLCreateFBO);
  EXPECT_EQ(procs.QVGLDeleteFBO, &QVGLDeleteFBO);
  EXPECT_EQ(procs.QVGLBindFBO, &QVGLBindFBO);
  EXPECT_EQ(procs.QVGLCaptureTexture, &QVGLCaptureTexture);
  EXPECT_EQ(procs.QVGLComplexBlend, &QVGLComplexBlend);
  EXPECT_EQ(procs.QVGLUpdateFBOTexure, &QVGLUpdateFBOTexure);
}

}  // namespace
