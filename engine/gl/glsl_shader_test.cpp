/*
 * Checks the key numbering and the composed shader texts, first as strings and then with a real
 * GLES2 compiler. Key and AllKeys build the inputs, and Vert and Frag run the composers on
 * poisoned buffers and return the texts for comparison. The string tests cover exact output,
 * segment choice, refused arguments, maximum lengths and line endings. The last test makes a
 * surfaceless EGL context current and then compiles and links each key at each vertex precision;
 * on ARM builds it is skipped.
 */
#include "engine/gl/glsl_shader.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Arguments follow the field order of the struct. The index starts at -7, a value
// GLSL_GetPropramIndex cannot return, so a test can tell whether the field was written.
GLSL_ProgramKey Key(int tex, int light, int refl, int mat, int alpha, int test, int uv) {
  GLSL_ProgramKey k{};
  k.texType = static_cast<MUInt8>(tex);
  k.lightType = static_cast<MUInt8>(light);
  k.reflection = static_cast<MUInt8>(refl);
  k.texMatrix = static_cast<MUInt8>(mat);
  k.alpha = static_cast<MUInt8>(alpha);
  k.alphaTest = static_cast<MUInt8>(test);
  k.uvAnimation = static_cast<MUInt8>(uv);
  k.index = -7;
  return k;
}

// Yields 6 * 5 * 32 = 960 keys in the order of their cache index. The low five bits hold the flags
// with the same weights as the index: bits 20 is 10100 in binary, so reflection and alpha are set.
std::vector<GLSL_ProgramKey> AllKeys() {
  std::vector<GLSL_ProgramKey> keys;
  for (int t = 0; t < 6; ++t)
    for (int l = 0; l < 5; ++l)
      for (int bits = 0; bits < 32; ++bits)
        keys.push_back(
            Key(t, l, bits >> 4 & 1, bits >> 3 & 1, bits >> 2 & 1, bits >> 1 & 1, bits & 1));
  return keys;
}

// The buffer has exactly the promised size and is filled with 0xAA, so a missing terminator or a
// wrong returned length shows up as a mismatch with strlen. The result is then cut to the text
// itself.
std::string Vert(const GLSL_ProgramKey &k, int precision) {
  std::string buf(GLSL_VERT_BUFFER_SIZE, '\xAA');
  const MInt32 n = GLSL_ComposeVertCode(&k, precision, &buf[0]);
  EXPECT_EQ(static_cast<size_t>(n), strlen(buf.c_str()));
  buf.resize(static_cast<size_t>(n));
  return buf;
}

// Works like Vert. The odd second argument 12345 shows that its value does not disturb the result.
std::string Frag(const GLSL_ProgramKey &k) {
  std::string buf(GLSL_FRAG_BUFFER_SIZE, '\xAA');
  const MInt32 n = GLSL_ComposeFragCode(&k, 12345, &buf[0]);
  EXPECT_EQ(static_cast<size_t>(n), strlen(buf.c_str()));
  buf.resize(static_cast<size_t>(n));
  return buf;
}

bool Has(const std::string &text, const char *what) {
  return text.find(what) != std::string::npos;
}

// The fixed cases pin single weights, such as 33 = 32 for lighting 1 plus 1 for uvAnimation. The
// sweep then counts hits per slot; exactly one each means no collisions and no gaps.
TEST(ProgramKey, IndicesCoverTheCacheOnce) {
  struct Case {
    GLSL_ProgramKey key;
    int index;
  } cases[] = {{Key(1, 0, 0, 0, 0, 0, 0), 160},
               {Key(3, 0, 0, 0, 0, 0, 0), 480},
               {Key(5, 4, 1, 1, 1, 1, 1), 959},
               {Key(0, 0, 0, 0, 0, 0, 0), 0},
               {Key(0, 1, 0, 0, 0, 0, 1), 33}};
  for (Case &c : cases) {
    EXPECT_EQ(GLSL_GetPropramIndex(&c.key), c.index);
    EXPECT_EQ(c.key.index, c.index);
  }
  std::vector<int> seen(GLSL_PROGRAM_COUNT, 0);
  // Iterates by value because the call writes the index into the key.
  for (GLSL_ProgramKey k : AllKeys()) {
    const int i = GLSL_GetPropramIndex(&k);
    ASSERT_GE(i, 0);
    ASSERT_LT(i, GLSL_PROGRAM_COUNT);
    ++seen[i];
  }
  for (int s : seen) EXPECT_EQ(s, 1);
}

// Each bad key breaks one field only, three of them by the smallest value beyond the range, so a
// missing bound check cannot hide behind another.
TEST(ProgramKey, OutOfRangeKeysAreRefused) {
  const GLSL_ProgramKey bad[] = {Key(6, 0, 0, 0, 0, 0, 0), Key(0, 5, 0, 0, 0, 0, 0),
                                 Key(0, 0, 2, 0, 0, 0, 0), Key(0, 0, 0, 0, 0, 0, 255)};
  for (GLSL_ProgramKey k : bad) {
    EXPECT_EQ(GLSL_GetPropramIndex(&k), -1);
    EXPECT_EQ(k.index, -7);
    // Starting with a nonempty text proves that the composers clear the buffer on refusal.
    char v[GLSL_VERT_BUFFER_SIZE] = "x", f[GLSL_FRAG_BUFFER_SIZE] = "x";
    EXPECT_EQ(GLSL_ComposeVertCode(&k, 1, v), 0);
    EXPECT_EQ(GLSL_ComposeFragCode(&k, 0, f), 0);
    EXPECT_EQ(v[0], '\0');
    EXPECT_EQ(f[0], '\0');
  }
  // The key itself is valid here, so the zeros below can come only from the precision or the null
  // argument.
  const GLSL_ProgramKey ok = Key(1, 1, 1, 1, 1, 1, 1);
  char v[GLSL_VERT_BUFFER_SIZE];
  EXPECT_EQ(GLSL_ComposeVertCode(&ok, 3, v), 0);
  EXPECT_EQ(GLSL_ComposeVertCode(&ok, -1, v), 0);
  EXPECT_EQ(GLSL_ComposeVertCode(nullptr, 1, v), 0);
  EXPECT_EQ(GLSL_ComposeVertCode(&ok, 1, nullptr), 0);
  EXPECT_EQ(GLSL_ComposeFragCode(&ok, 1, nullptr), 0);
  EXPECT_EQ(GLSL_GetPropramIndex(nullptr), -1);
}

TEST(ShaderText, ColourOnlyKeyIsMinimal) {
  const GLSL_ProgramKey k = Key(0, 0, 0, 0, 0, 0, 0);
  const std::string v = Vert(k, 1);
  // Compared as a whole to pin the blank lines between segments. The closing brace follows the
  // last lighting line directly.
  EXPECT_EQ(v,
            "//main_segment1 medium precision\r\nprecision mediump float;\r\n"
            "precision mediump int;\r\n\r\n"
            "//matrix definition\r\nattribute vec3    a_position;\r\n\r\n"
            "uniform   mat4    u_Projection;\r\nuniform   mat4    u_View;\r\n"
            "uniform   mat4    u_Model;\r\n\r\n"
            "//No texCoord definition\r\n\r\n"
            "//No normal definition\r\n\r\n"
            "//No effect\r\n\r\n"
            "//No lighting\r\n\r\n"
            "//main segment2\r\nvoid main()\r\n{\r\n"
            "\tgl_Position    = u_Projection * u_View * u_Model * vec4(a_position, 1.0);\r\n\r\n"
            "//No texCoord definition\r\n\r\n"
            "//No effect\r\n\r\n"
            "//No lighting\r\n}\r\n");
  const std::string f = Frag(k);
  // Here a blank line does precede the brace. The three line ends after default_color are the
  // declaration's own, the blank line inside the segment and the separator added by the format.
  EXPECT_EQ(f,
            "//main segment 1\r\nprecision mediump float;\r\nprecision mediump int;\r\n\r\n"
            "//No alpha\r\n\r\n"
            "//No alpha test\r\n\r\n"
            "//No lighting\r\n\r\n"
            "//No effect\r\n\r\n"
            "//sampler2D need not definition\r\n\r\n"
            "//No sub_texture matrix definition\r\n\r\n"
            "//shading segment 2 color shading\r\nuniform vec3 default_color;\r\n\r\n\r\n"
            "//main segment 2\r\nvoid main()\r\n{\r\n\r\n"
            "\t//shading segment 3 color shading\r\n"
            "\tgl_FragColor.r  = default_color.r;\r\n\tgl_FragColor.g  = default_color.g;\r\n"
            "\tgl_FragColor.b  = default_color.b;\r\n\tgl_FragColor.a  = 1.0;\r\n\r\n"
            "//No alpha\r\n\r\n"
            "//No effect\r\n\r\n"
            "//No lighting\r\n\r\n"
            "//No alpha test\r\n\r\n"
            "}\r\n");
}

TEST(ShaderText, FeaturesSelectTheirSegments) {
  {  // colour with reflection: samplers, normals and the environment coordinate
    const GLSL_ProgramKey k = Key(0, 0, 1, 0, 0, 0, 0);
    const std::string v = Vert(k, 0), f = Frag(k);
    EXPECT_TRUE(Has(v, "attribute vec3    a_normal;"));
    EXPECT_TRUE(Has(v, "\tv_texCoordEnv = 0.5 + (u_View * u_Model * vec4(a_normal, 0.0)).xy"));
    EXPECT_TRUE(Has(f, "uniform lowp sampler2D sampler2DEffect;"));
    // Reflection brings in the normal but no texture coordinate, as the kind is still colour only.
    EXPECT_FALSE(Has(v, "a_texCoord"));
  }
  {  // a texture without lighting or reflection has no normal
    const GLSL_ProgramKey k = Key(3, 0, 0, 1, 0, 0, 0);
    const std::string v = Vert(k, 2), f = Frag(k);
    EXPECT_TRUE(Has(v, "//No normal definition"));
    EXPECT_TRUE(Has(v, "precision highp float;"));
    EXPECT_TRUE(Has(f, "uniform mat4\t\tu_TextureMatrix2;"));
    // Texture plus mask uses two matrices; the third belongs to the two-face mask kind alone.
    EXPECT_FALSE(Has(f, "u_TextureMatrix3"));
  }
  {  // two faces with mask and matrices: the mask uses the third matrix
    const GLSL_ProgramKey k = Key(5, 3, 0, 1, 1, 1, 0);
    const std::string v = Vert(k, 1), f = Frag(k);
    EXPECT_TRUE(Has(f, "\t\tvec2 texCoord3   = vec2(u_TextureMatrix3 * v4_texCoord);"));
    EXPECT_TRUE(Has(f, "\tgl_FragColor.a   *= u_Alpha;"));
    EXPECT_TRUE(Has(f, "\tif ( gl_FragColor.a < u_threshold) discard;"));
    EXPECT_TRUE(Has(v, "\tvec3 vLightDir\t= normalize(light_parameter - vVertex);"));
    EXPECT_TRUE(Has(v, "\t// backface lighting"));
    // Lighting kind 3 is a point light, so the marker of the directional two-sided entry must be
    // absent.
    EXPECT_FALSE(Has(v, "//lighting segment 2 directional"));
  }
  {  // directional two-sided lighting is marked; one-sided directional is not
    EXPECT_TRUE(Has(Vert(Key(1, 4, 0, 0, 0, 0, 0), 1), "\t//lighting segment 2 directional"));
    const std::string v = Vert(Key(1, 2, 0, 0, 0, 0, 0), 1);
    EXPECT_FALSE(Has(v, "//lighting segment 2 directional"));
    EXPECT_TRUE(Has(v, "\tvec3 vLightDir\t= normalize(light_parameter);"));
  }
  {  // texture matrices are ignored for the colour-only kind
    EXPECT_EQ(Frag(Key(0, 0, 0, 1, 0, 0, 0)), Frag(Key(0, 0, 0, 0, 0, 0, 0)));
    // The same holds for uvAnimation in the vertex text: without a texture there is nothing to
    // animate.
    EXPECT_EQ(Vert(Key(0, 0, 0, 0, 0, 0, 1), 1), Vert(Key(0, 0, 0, 0, 0, 0, 0), 1));
  }
}

// Ties the length constants in the header to the real maximum over all keys and precisions. A
// longer segment fails here and reminds the maintainer to raise the constant and to check the
// buffer size.
TEST(ShaderText, LongestTextsAndLineEndings) {
  size_t maxV = 0, maxF = 0;
  for (const GLSL_ProgramKey &k : AllKeys()) {
    const std::string f = Frag(k);
    maxF = std::max(maxF, f.size());
    for (int p = 0; p < 3; ++p) {
      const std::string v = Vert(k, p);
      maxV = std::max(maxV, v.size());
      ASSERT_GE(v.size(), 3u);
      EXPECT_EQ(v.substr(v.size() - 3), "}\r\n");
      // every LF is preceded by CR
      for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\n') {
          ASSERT_EQ(v[i - 1], '\r');
        }
      }
    }
  }
  EXPECT_EQ(maxV, static_cast<size_t>(GLSL_VERT_MAX_LENGTH));
  EXPECT_EQ(maxF, static_cast<size_t>(GLSL_FRAG_MAX_LENGTH));
  // Two keys reach the maximum because the vertex text ignores matrices, alpha and alpha test and
  // treats all textured kinds alike. Precision 1 is the longest, as "medium" has more letters than
  // "low" or "high".
  EXPECT_EQ(Vert(Key(1, 4, 1, 0, 0, 0, 1), 1).size(), 3263u);
  EXPECT_EQ(Vert(Key(5, 4, 1, 1, 1, 1, 1), 1).size(), 3263u);
}

// ---- the real GLES2 compiler ------------------------------------------------------------
#if !defined(__arm__)

class GlesContext {
 public:
  // Each step needs the one before it, and any failure returns early with ok_ still false. The
  // members already set then tell the destructor what to release.
  GlesContext() {
    dpy_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy_ == EGL_NO_DISPLAY || !eglInitialize(dpy_, nullptr, nullptr)) {
      // Resetting the handle makes the destructor skip a display that was never initialised.
      dpy_ = EGL_NO_DISPLAY;
      return;
    }
    const EGLint cfgAttr[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig cfg;
    EGLint n = 0;
    // The count is tested as well, since eglChooseConfig succeeds with n = 0 when no configuration
    // matches.
    if (!eglChooseConfig(dpy_, cfgAttr, &cfg, 1, &n) || n < 1) return;
    // The test draws nothing; the small pbuffer only gives eglMakeCurrent a surface to bind.
    const EGLint pbAttr[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    surf_ = eglCreatePbufferSurface(dpy_, cfg, pbAttr);
    const EGLint ctxAttr[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    ctx_ = eglCreateContext(dpy_, cfg, EGL_NO_CONTEXT, ctxAttr);
    if (surf_ == EGL_NO_SURFACE || ctx_ == EGL_NO_CONTEXT) return;
    ok_ = eglMakeCurrent(dpy_, surf_, surf_, ctx_) == EGL_TRUE;
  }
  ~GlesContext() {
    if (dpy_ == EGL_NO_DISPLAY) return;
    // Unbinds first, because EGL puts off destroying a context or surface while it is current.
    eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (ctx_ != EGL_NO_CONTEXT) eglDestroyContext(dpy_, ctx_);
    if (surf_ != EGL_NO_SURFACE) eglDestroySurface(dpy_, surf_);
    // The display stays initialised: Mesa's terminate path unloads its driver and leaves a
    // small block behind that LeakSanitizer would then report without a stack.
    eglReleaseThread();
  }
  bool ok() const { return ok_; }

 private:
  EGLDisplay dpy_ = EGL_NO_DISPLAY;
  EGLSurface surf_ = EGL_NO_SURFACE;
  EGLContext ctx_ = EGL_NO_CONTEXT;
  bool ok_ = false;
};

std::string ShaderLog(GLuint s) {
  char log[1024] = {0};
  glGetShaderInfoLog(s, sizeof log, nullptr, log);
  return log;
}

// Returns the shader even if compiling failed. The failure is recorded with the log and the full
// text, and the sweep goes on to the other keys.
GLuint Compile(GLenum type, const std::string &text) {
  const GLuint s = glCreateShader(type);
  const char *src = text.c_str();
  // The null length array tells GL that the source ends at its terminating zero.
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  EXPECT_TRUE(ok) << ShaderLog(s) << "\n" << text;
  return s;
}

#endif

TEST(ShaderText, EveryProgramCompilesAndLinksOnGles2) {
#if defined(__arm__)
  GTEST_SKIP() << "GL runs on the host only";
#else
  // Declared before everything that uses GL, so it is destroyed last and stays current through the
  // cleanup below.
  GlesContext gl;
  ASSERT_TRUE(gl.ok()) << "no GLES2 context on the surfaceless EGL platform";
  std::map<std::string, GLuint> shaders;
  // Compiles each distinct text once, since many keys share one; the vertex text, for instance,
  // does not depend on the alpha flags. The text alone works as map key because vertex and
  // fragment texts begin with different comment lines.
  auto shader = [&](GLenum type, const std::string &text) {
    auto it = shaders.find(text);
    if (it != shaders.end()) return it->second;
    const GLuint s = Compile(type, text);
    shaders.emplace(text, s);
    return s;
  };
  int linked = 0;
  for (const GLSL_ProgramKey &k : AllKeys()) {
    const GLuint fs = shader(GL_FRAGMENT_SHADER, Frag(k));
    for (int p = 0; p < 3; ++p) {
      const GLuint vs = shader(GL_VERTEX_SHADER, Vert(k, p));
      const GLuint prog = glCreateProgram();
      glAttachShader(prog, vs);
      glAttachShader(prog, fs);
      // Must come before glLinkProgram, as attribute bindings take effect only at link time.
      glBindAttribLocation(prog, 0, "a_position");
      glLinkProgram(prog);
      GLint ok = 0;
      glGetProgramiv(prog, GL_LINK_STATUS, &ok);
      if (!ok) {
        char log[1024] = {0};
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        // The digits are the key fields in declaration order, enough to rebuild the failing key
        // with Key.
        ADD_FAILURE() << "key " << int(k.texType) << int(k.lightType) << int(k.reflection)
                      << int(k.texMatrix) << int(k.alpha) << int(k.alphaTest) << int(k.uvAnimation)
                      << " precision " << p << ": " << log;
      } else {
        ++linked;
      }
      // Only the program goes; its shaders stay in the map for later keys.
      glDeleteProgram(prog);
    }
  }
  for (auto &s : shaders) glDeleteShader(s.second);
  // Three precisions for each of 960 keys make 2880 linked programs.
  EXPECT_EQ(linked, 3 * GLSL_PROGRAM_COUNT);
  // Catches errors from any earlier GL call in the sweep that its own checks did not report.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
#endif
}

}  // namespace
