// The shading manager on Mesa: a program built from two shader files and attached to an object
// draws in the colour of its uniform, which changes the read-back when sent again; a syntax error
// gives the engine's code with its log inside the 1024-byte buffer, and an empty file gives 2.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "engine/gl/qvgl.h"
#include "qvui/qverror.h"
#include "ui/core/dmshadingmgr.h"
#include "ui/core/gl/uigl_testutil.h"

using namespace uigltest;

namespace {

const char kVertex[] =
    "attribute vec3 a_position;\n"
    "uniform mat4 u_Projection;\n"
    "uniform mat4 u_View;\n"
    "uniform mat4 u_Model;\n"
    "void main() { gl_Position = u_Projection * u_View * u_Model * vec4(a_position, 1.0); }\n";
const char kFragment[] =
    "precision mediump float;\n"
    "uniform vec4 u_color;\n"
    "void main() { gl_FragColor = u_color; }\n";

struct TempFile {
  std::string path;
  explicit TempFile(const std::string &text) {
    static int n = 0;
    path =
        testing::TempDir() + "shading_gl_" + std::to_string(getpid()) + "_" + std::to_string(n++);
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
    }
  }
  ~TempFile() { remove(path.c_str()); }
};

class ShadingOnMesa : public UIOnMesa {};

TEST_F(ShadingOnMesa, ABuiltProgramDrawsInTheColourOfItsUniform) {
#if !defined(__arm__)
  Start({{-200, -200, 200, 200}});
  QVAE_Object quad = Make(10);
  DMShadingMgr *sm = (DMShadingMgr *)UIAPP_GetShadingMgr(app_);
  TempFile v(kVertex), f(kFragment), broken("void main() { gl_FragColor = vec4(1.0) }"), empty("");
  DMShading_Paths paths = {v.path.c_str(), f.path.c_str()};
  MInt32 program = 0;
  char log[DMSHADING_LOG_SIZE + 16];
  ASSERT_EQ(DMShading_BuildGLSL(sm, &paths, &program, log), 0u) << log;
  ASSERT_EQ(DMShading_AttachGLSL(sm, quad, &program), 0u);
  const MFloat red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  const DMShading_Uniform colour = {0, 4, 1, red};
  ASSERT_EQ(DMShading_SendVariable(sm, quad, DMSHADING_UNIFORM, "u_color", &colour), 0u);
  Draw();
  EXPECT_TRUE(qvgltest::Near(At(kW / 2, kH / 2), kRed));
  EXPECT_TRUE(qvgltest::Near(At(2, 2), kBlack));
  const DMShading_Uniform colour2 = {0, 4, 1, blue};
  ASSERT_EQ(DMShading_SendVariable(sm, quad, DMSHADING_UNIFORM, "u_color", &colour2), 0u);
  Draw();
  EXPECT_TRUE(qvgltest::Near(At(kW / 2, kH / 2), kBlue));

  // A syntax error: the engine's code, and its log terminated within the 1024 bytes.
  memset(log, 0x7F, sizeof(log));
  DMShading_Paths bad = {v.path.c_str(), broken.path.c_str()};
  EXPECT_EQ(DMShading_BuildGLSL(sm, &bad, &program, log), (MRESULT)QVGL_ERR_FRAGMENT_SHADER);
  EXPECT_NE(memchr(log, 0, DMSHADING_LOG_SIZE), nullptr);
  EXPECT_GT(strlen(log), 0u);
  for (size_t i = DMSHADING_LOG_SIZE; i < sizeof(log); i++) EXPECT_EQ(log[i], 0x7F);
  DMShading_Paths none = {v.path.c_str(), empty.path.c_str()};
  EXPECT_EQ(DMShading_BuildGLSL(sm, &none, &program, log), (MRESULT)MERR_INVALID_PARAM);
#endif
}

}  // namespace
