// The engine's frame against a minimal hand-written GLES2 loop, both on Mesa into a 320 x 240
// pbuffer window: N textured quads (N = 10, 100, 1000) laid out on a grid that covers the view,
// so that the pixels filled stay the same and the per-object cost shows. A frame is a forced
// refresh followed by the synchronous DoStep (animation step, render list build, drawing,
// present); the hand-written loop clears, draws the same quads with one program and presents
// through the same window. Both present with the host window's read-back, and the CPU time is the
// whole process's (Mesa's rasteriser threads included). Also measured: DoStep on an unchanged
// scene, which returns 0x10001 in a time that must not grow with N.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <math.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/gl/qvgl.h"
#include "engine/qvae_engine.h"
#include "engine/qvae_model.h"
#include "engine/qvae_prop.h"
#include "engine/qvae_step.h"
#include "host/gl/qvgl_window_host.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"
#include "qvui/qvstream.h"
#include "engine_package.h"

namespace {

// Draws one grid of textured quads through two renderers and times a frame of each. GridCell,
// Texels and the vertex arrays feed both EngineScene and RawScene, and the camera is set up
// separately in each, so the two must stay equal for their times to compare. A scene is built and
// drawn once in its constructor, checked by reading the window back, and timed only if ok() is
// true. SummaryReporter collects the times by benchmark name, and main looks the same names up
// again to print ratios and per-quad costs.
constexpr MInt32 kW = 320, kH = 240;
constexpr int kTexSize = 16;
// The camera at (0, 0, 1000) looks at the origin with tan(fov / 2) = 0.5: at z = 0 the view
// spans -666.7 .. 666.7 by -500 .. 500 units.
constexpr float kHalfW = 1000.0f * kW / kH / 2.0f, kHalfH = 500.0f;

// The centre and side of quad i of n on a grid that covers the view.
struct Cell {
  // Units at z = 0; the side doubles as the scale applied to the unit quad.
  float x, y, side;
};
// Picks a column count that makes the cells about square in the 4:3 view, then as many rows as n
// needs. For n = 10, sqrt(10 * 320 / 240) = 3.65 gives 4 columns and (10 + 3) / 4 = 3 rows, so a
// cell is 333.3 units each way and a quad 300. For n = 1000 it is 37 by 28 cells with a side of
// about 32. n must be positive, or there are no rows to divide the height by.
Cell GridCell(int i, int n) {
  int cols = static_cast<int>(ceil(sqrt(n * static_cast<double>(kW) / kH)));
  if (cols < 1) cols = 1;
  const int rows = (n + cols - 1) / cols;
  const float cw = 2.0f * kHalfW / cols, ch = 2.0f * kHalfH / rows;
  const int c = i % cols, r = i / cols;
  // The 0.5 centres the quad in its cell, and 0.9 of the shorter cell side keeps neighbours apart,
  // so no quad is drawn over another. Quad 0 of 10 has its centre at (-500, -333.3).
  return {-kHalfW + (c + 0.5f) * cw, -kHalfH + (r + 0.5f) * ch, 0.9f * (cw < ch ? cw : ch)};
}

// A 16 x 16 RGBA checker, opaque.
std::vector<MByte> Texels() {
  std::vector<MByte> t(kTexSize * kTexSize * 4);
  for (int y = 0; y < kTexSize; ++y)
    for (int x = 0; x < kTexSize; ++x) {
      MByte *p = &t[(y * kTexSize + x) * 4];
      // Squares of 4 x 4 texels alternate. An off texel has x or y of at least 4, so its colour
      // sums to at least 40 + 64 = 104, well above the 30 that FrameShowsQuads takes as lit.
      const bool on = ((x / 4) + (y / 4)) % 2 == 0;
      p[0] = on ? 240 : 40;
      p[1] = static_cast<MByte>(x * 16);
      p[2] = static_cast<MByte>(y * 16);
      p[3] = 255;
    }
  return t;
}

// The unit quad, -0.5 .. 0.5, with texture coordinates.
const float kPositions[12] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
// The v coordinate runs down while y runs up, so the first row of texels lands on the top edge.
// The pairs follow the corner order of kPositions.
const float kTexCoords[8] = {0, 1, 1, 1, 1, 0, 0, 0};
// Two triangles that share the diagonal from corner 0 to corner 2.
const MUInt16 kIndices[6] = {0, 1, 2, 0, 2, 3};

// Whether a presented frame shows the quads: at least a quarter of its pixels are not black.
bool FrameShowsQuads(const QVGL_HostWindow *win) {
  std::vector<MByte> px(static_cast<size_t>(kW) * kH * 4);
  MBITMAP bmp = {QVCOLOR_ARGB8888, kW, kH, {kW * 4, 0, 0}, {px.data(), nullptr, nullptr}};
  // A failed read-back counts as a frame without quads, which makes the scene's ok() false.
  if (QVGLW_ReadHostFrame(win, &bmp) != 0) return false;
  size_t lit = 0;
  for (size_t i = 0; i < px.size(); i += 4)
    if (px[i] + px[i + 1] + px[i + 2] > 30) ++lit;
  // The bar is 19200 of the 76800 pixels. Ten quads of side 300 already cover about two thirds of
  // the view, so a correct frame passes with room to spare.
  return lit * 4 >= static_cast<size_t>(kW) * kH;
}

// ---------------------------------------------------------------------------------------------
// The engine's side.

// A package of one model: the camera, the quad mesh, a white material and object 10.
std::vector<MByte> QuadPackage() {
  // The structs point at one another and at the shared vertex arrays, so they must all be alive
  // when WritePackage follows the pointers at the end.
  static MAnimCamera cam = {};
  cam.lCameraID = 1;
  // The full angle is twice the arctangent of 0.5. This angle, the near and far planes and the
  // distance of 1000 have to match the matrices in RawScene, or the two sides would fill different
  // numbers of pixels.
  cam.fFieldOfView = 2.0f * atanf(0.5f);
  cam.fFar = 5000;
  cam.fNear = 1;
  cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
  // Two floats per vertex, 8 bytes apart; the positions below take three floats and 12 bytes.
  static MAnimDataDesc tex = {GL_FLOAT, 2, 8, {const_cast<float *>(kTexCoords)}};
  static MAnimMesh mesh = {};
  mesh.lVertexCount = 4;
  mesh.lTriangleCount = 2;
  mesh.indices = {GL_UNSIGNED_SHORT, 1, 2, {const_cast<MUInt16 *>(kIndices)}};
  mesh.positions = {GL_FLOAT, 3, 12, {const_cast<float *>(kPositions)}};
  mesh.lTexCoordSetCount = 1;
  mesh.pTexCoords = &tex;
  static MAnimMaterial mat = {};
  mat.lMaterialID = 1;
  mat.fOpacity = 1.0f;
  mat.afDiffuse[0] = mat.afDiffuse[1] = mat.afDiffuse[2] = 1.0f;
  static MAnimObject obj = {};
  // EngineScene passes this id, 10, to CreateObject.
  obj.lObjectID = 10;
  obj.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
  obj.lDesignWidth = kW;
  obj.lDesignHeight = kH;
  static MAnim3DModel model = {};
  model.lHead = 1500;
  model.lCameraCount = 1;
  model.pCameras = &cam;
  model.lMeshCount = 1;
  model.pMeshes = &mesh;
  model.lObjectCount = 1;
  model.pObjects = &obj;
  model.lMaterialCount = 1;
  model.pMaterials = &mat;

  return qvtest::WritePackage(&model, 1);
}

// A synchronous engine on Mesa with n textured quads, one frame drawn.
class EngineScene {
 public:
  // Every failing step returns early with ok_ still false, so a half-built scene is not timed, and
  // the handles set so far tell the destructor what there is to release.
  explicit EngineScene(int n) : texels_(Texels()) {
    pkg_ = QuadPackage();
    win_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    if (pkg_.empty() || !win_ || QVCM_Create(nullptr, &cm_) != 0) return;
    MVoid *obj = nullptr;
    if (QVAE_CreateComponent(cm_, &obj) != 0) return;
    e_ = static_cast<QVAE_Engine *>(obj);
    vt_ = e_->pVTable;
    QVAE_INIT_PARAM p = {};
    p.hNativeWindow = win_;
    p.viewport[2] = kW;
    p.viewport[3] = kH;
    p.fXRatio = p.fYRatio = 1.0f;
    p.pixelFormat = 1;
    p.lEGLEnable = 1;
    if (vt_->Init(e_, &p) != 0) return;
    const MRESULT r = QVGL_QVAE_RegisterES(e_);
    // A differing config is only a warning here; any other nonzero result ends the set-up.
    if (r != 0 && r != QVGL_WARN_CONFIG_DIFFERS) return;
    QVAE_FramePacingParam pacing = {0, 0};  // a fixed target of 0 ms: never sleeps
    if (vt_->SetProp(e_, QVAE_PROP_FRAME_PACING, &pacing, sizeof(pacing)) != 0) return;
    // The stream reads from pkg_, which is a member so that its bytes outlive the stream.
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), static_cast<MInt32>(pkg_.size()));
    MInt32 res = 0;
    if (vt_->AttachRes(e_, stream_, &res) != 0) return;
    bmp_ = {QVCOLOR_ARGB8888,
            kTexSize,
            kTexSize,
            {kTexSize * 4, 0, 0},
            {texels_.data(), nullptr, nullptr}};
    QVAE_TextureKey key = 0;
    // A zero key is treated as a failure even when the call reports success.
    if (vt_->LoadTexture(e_, &bmp_, &key, nullptr) != 0 || key == 0) return;
    for (int i = 0; i < n; ++i) {
      QVAE_Object o = nullptr;
      if (vt_->CreateObject(e_, res, 1, 10, &o) != 0) return;
      const Cell c = GridCell(i, n);
      // The mesh is one unit wide, so the scale is the side in world units. Depth keeps its scale,
      // as the quad is flat.
      o->base.fScaleX = o->base.fScaleY = c.side;
      o->base.fTransX = c.x;
      o->base.fTransY = c.y;
      // The transform fields are written directly rather than through a call, so the dirty flag
      // has to be set by hand for the engine to pick them up.
      o->lTransformDirty = 1;
      if (vt_->ObjectBindTexture(e_, o, key, nullptr, 0) != 0) return;
    }
    // This first step also uses up the changes made by creating the objects; BM_UnchangedStep
    // relies on that to find nothing left to do. The window is read only if the step returned 0.
    ok_ = vt_->DoStep(e_) == 0 && FrameShowsQuads(win_);
  }
  ~EngineScene() {
    // The engine goes first, while the component manager, stream and window it was given still
    // exist. The texel and package buffers are members, so they are freed only after this body has
    // run.
    if (e_) vt_->Destroy(e_);
    if (cm_) QVCM_Destroy(cm_);
    if (stream_) MStreamClose(stream_);
    QVGLW_DestroyHostWindow(win_);
  }
  bool ok() const { return ok_; }
  // One frame: a forced refresh, then the step that builds and draws it.
  MRESULT Frame() {
    MInt32 one = 1;
    // Without the refresh, a step on the unchanged scene would return QVAE_STEP_NOTHING, and Frame
    // would measure an idle step instead of a drawn frame.
    vt_->SetProp(e_, QVAE_PROP_REFRESH, &one, sizeof(one));
    return vt_->DoStep(e_);
  }
  MRESULT Step() { return vt_->DoStep(e_); }

 private:
  // The pixels behind bmp_, held for as long as the engine lives.
  std::vector<MByte> texels_;
  std::vector<MByte> pkg_;
  MBITMAP bmp_ = {};
  QVGL_HostWindow *win_ = nullptr;
  MHandle cm_ = nullptr;
  QVAE_Engine *e_ = nullptr;
  const QVAE_Interface *vt_ = nullptr;
  MStream stream_ = nullptr;
  bool ok_ = false;
};

// ---------------------------------------------------------------------------------------------
// The hand-written loop: one program, client-side arrays, a matrix and a draw per quad.

const char *kVS =
    "attribute vec3 aPos;\n"
    "attribute vec2 aUV;\n"
    "uniform mat4 uMVP;\n"
    "varying vec2 vUV;\n"
    "void main() {\n"
    "  vUV = aUV;\n"
    "  gl_Position = uMVP * vec4(aPos, 1.0);\n"
    "}\n";
// GLES2 fragment shaders have no default precision for floats, so the first line is required. The
// colour uniform is set to white and leaves the texel as it is, like the white material on the
// engine's side.
const char *kFS =
    "precision mediump float;\n"
    "varying vec2 vUV;\n"
    "uniform sampler2D uTex;\n"
    "uniform vec4 uColor;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(uTex, vUV) * uColor;\n"
    "}\n";

// Column-major 4 x 4 product r = a * b.
void Mul(const float *a, const float *b, float *r) {
  // Element k of column c is row k of a times column c of b. The result is written while a and b
  // are still being read, so r must not be the same array as either.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) {
      float s = 0;
      for (int j = 0; j < 4; ++j) s += a[j * 4 + k] * b[c * 4 + j];
      r[c * 4 + k] = s;
    }
}

// Holds its own display, surface and context and draws with plain GL calls. The constructor makes
// the context current and leaves it so, because Frame and the destructor issue GL calls without
// binding it again; they must therefore run on the same thread. As in EngineScene, a failed step
// returns early and leaves ok_ false.
class RawScene {
 public:
  explicit RawScene(int n) {
    win_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    dpy_ = QVGLW_GetDisplay(nullptr);
    if (!win_ || dpy_ == EGL_NO_DISPLAY || !eglInitialize(dpy_, nullptr, nullptr)) return;
    // The colour and depth sizes are minimums, so the config chosen may have more bits.
    const EGLint attribs[] = {EGL_SURFACE_TYPE,
                              EGL_PBUFFER_BIT,
                              EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_ES2_BIT,
                              EGL_RED_SIZE,
                              8,
                              EGL_GREEN_SIZE,
                              8,
                              EGL_BLUE_SIZE,
                              8,
                              EGL_ALPHA_SIZE,
                              8,
                              EGL_DEPTH_SIZE,
                              16,
                              EGL_NONE};
    EGLConfig cfg;
    EGLint count = 0;
    // The call can succeed and still match nothing, hence the test of count.
    if (!eglChooseConfig(dpy_, attribs, &cfg, 1, &count) || count < 1) return;
    const EGLint pb[] = {EGL_WIDTH, kW, EGL_HEIGHT, kH, EGL_NONE};
    surf_ = eglCreatePbufferSurface(dpy_, cfg, pb);
    // Without this attribute EGL would create an ES 1 context, which has no shaders.
    const EGLint ca[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    eglBindAPI(EGL_OPENGL_ES_API);
    ctx_ = eglCreateContext(dpy_, cfg, EGL_NO_CONTEXT, ca);
    if (surf_ == EGL_NO_SURFACE || ctx_ == EGL_NO_CONTEXT) return;
    if (!eglMakeCurrent(dpy_, surf_, surf_, ctx_)) return;
    prog_ = Program();
    if (!prog_) return;
    aPos_ = glGetAttribLocation(prog_, "aPos");
    aUV_ = glGetAttribLocation(prog_, "aUV");
    uMVP_ = glGetUniformLocation(prog_, "uMVP");
    uColor_ = glGetUniformLocation(prog_, "uColor");
    // Sets a uniform of the program in use, which is this one because Program() ends with
    // glUseProgram.
    glUniform1i(glGetUniformLocation(prog_, "uTex"), 0);
    const std::vector<MByte> texels = Texels();
    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    // Only level 0 is uploaded. The default minifying filter expects mipmaps and would leave the
    // texture incomplete, which samples as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTexSize, kTexSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    glViewport(0, 0, kW, kH);
    // Projection (fov with tan = 0.5, near 1, far 5000) times the view from z = 1000.
    const float f = 2.0f, nearZ = 1.0f, farZ = 5000.0f, aspect = static_cast<float>(kW) / kH;
    // Stored by columns, and the -1 makes w equal to minus the view-space z. At the right edge of
    // the view x is 666.7 and the distance 1000: f / aspect = 1.5, 1.5 * 666.7 = 1000, and
    // division by w = 1000 gives exactly the clip edge, 1.
    const float proj[16] = {f / aspect,
                            0,
                            0,
                            0,
                            0,
                            f,
                            0,
                            0,
                            0,
                            0,
                            (farZ + nearZ) / (nearZ - farZ),
                            -1,
                            0,
                            0,
                            2 * farZ * nearZ / (nearZ - farZ),
                            0};
    // The last column moves the world by -1000 in z, which places the camera at z = 1000.
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1000, 1};
    Mul(proj, view, viewProj_);
    cells_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) cells_[static_cast<size_t>(i)] = GridCell(i, n);
    // One frame before any timing, so that drawing errors and a blank window show up in the check
    // below.
    Frame();
    ok_ = glGetError() == GL_NO_ERROR && FrameShowsQuads(win_);
  }
  ~RawScene() {
    // The texture and program are deleted while their context is still current. The context is
    // then released before it is destroyed, since EGL puts off destroying one that is current.
    if (ctx_ != EGL_NO_CONTEXT) {
      if (tex_) glDeleteTextures(1, &tex_);
      if (prog_) glDeleteProgram(prog_);
      eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(dpy_, ctx_);
    }
    if (surf_ != EGL_NO_SURFACE) eglDestroySurface(dpy_, surf_);
    if (dpy_ != EGL_NO_DISPLAY) eglTerminate(dpy_);
    QVGLW_DestroyHostWindow(win_);
  }
  bool ok() const { return ok_; }
  // Sets all its state anew on each call, and repeats the colour and texture binding for each quad
  // although they never change. A quad so costs one matrix product and four GL calls, and that is
  // the price the engine is compared with.
  void Frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    // The quads all lie at z = 0 and the depth buffer was just cleared to the far value, so every
    // quad passes the test.
    glDepthFunc(GL_LEQUAL);
    glUseProgram(prog_);
    glEnableVertexAttribArray(static_cast<GLuint>(aPos_));
    glEnableVertexAttribArray(static_cast<GLuint>(aUV_));
    // No buffer object is bound, so the last argument is a plain memory address that GL reads at
    // draw time. The arrays are global and stay valid; stride 0 means tightly packed.
    glVertexAttribPointer(static_cast<GLuint>(aPos_), 3, GL_FLOAT, GL_FALSE, 0, kPositions);
    glVertexAttribPointer(static_cast<GLuint>(aUV_), 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
    glActiveTexture(GL_TEXTURE0);
    for (const Cell &c : cells_) {
      // Scale on the diagonal and the cell's centre in the last column, so the quad is scaled
      // first and then moved.
      const float model[16] = {c.side, 0, 0, 0, 0, c.side, 0, 0, 0, 0, 1, 0, c.x, c.y, 0, 1};
      float mvp[16];
      Mul(viewProj_, model, mvp);
      // GLES2 accepts only GL_FALSE for the transpose argument, so the matrix must already be in
      // column order.
      glUniformMatrix4fv(uMVP_, 1, GL_FALSE, mvp);
      glUniform4f(uColor_, 1, 1, 1, 1);
      glBindTexture(GL_TEXTURE_2D, tex_);
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
    }
    // Presents through the host window, so the read-back is part of the timed frame as it is for
    // the engine.
    QVGLW_SwapBuffers(dpy_, surf_, win_);
  }

 private:
  // Returns 0 if compilation fails, which Program() passes on and the constructor treats as a
  // failed scene.
  static GLuint Shader(GLenum kind, const char *src) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      glDeleteShader(s);
      return 0;
    }
    return s;
  }
  static GLuint Program() {
    const GLuint vs = Shader(GL_VERTEX_SHADER, kVS), fs = Shader(GL_FRAGMENT_SHADER, kFS);
    if (!vs || !fs) return 0;
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // The shaders are only marked for deletion here; GL frees them when the program they are
    // attached to goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(p);
      return 0;
    }
    glUseProgram(p);
    return p;
  }
  QVGL_HostWindow *win_ = nullptr;
  // The null values mark what was never created, so the destructor can skip it.
  EGLDisplay dpy_ = EGL_NO_DISPLAY;
  EGLSurface surf_ = EGL_NO_SURFACE;
  EGLContext ctx_ = EGL_NO_CONTEXT;
  GLuint prog_ = 0, tex_ = 0;
  GLint aPos_ = -1, aUV_ = -1, uMVP_ = -1, uColor_ = -1;
  float viewProj_[16] = {};
  std::vector<Cell> cells_;
  bool ok_ = false;
};

// ---------------------------------------------------------------------------------------------
// The benchmarks.

void BM_EngineFrame(benchmark::State &state) {
  // The scene is made before the timed loop, so its set-up does not count.
  const int n = static_cast<int>(state.range(0));
  EngineScene s(n);
  if (!s.ok()) {
    state.SkipWithError("the engine's scene could not be made or drawn");
    return;
  }
  for (auto _ : state) {
    // Any nonzero result stops the run, including QVAE_STEP_NOTHING, so a frame that drew nothing
    // cannot pass as a fast one. Leaving the loop after SkipWithError is the benchmark library's
    // rule.
    if (s.Frame() != 0) {
      state.SkipWithError("DoStep failed");
      break;
    }
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["objects"] = n;
}

void BM_HandWrittenFrame(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  RawScene s(n);
  if (!s.ok()) {
    state.SkipWithError("the hand-written scene could not be made or drawn");
    return;
  }
  // Frame returns nothing, so only the check in the constructor guards this run.
  for (auto _ : state) s.Frame();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["objects"] = n;
}

void BM_UnchangedStep(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  EngineScene s(n);
  // The extra step makes sure the scene has settled before timing; an engine that still had work
  // would give a meaningless idle time.
  if (!s.ok() || s.Step() != QVAE_STEP_NOTHING) {
    state.SkipWithError("the unchanged scene does not report nothing to do");
    return;
  }
  for (auto _ : state) {
    const MRESULT r = s.Step();
    // Keeps the result in use, so the compiler cannot drop work whose outcome is ignored.
    benchmark::DoNotOptimize(r);
    if (r != QVAE_STEP_NOTHING) {
      state.SkipWithError("an unchanged scene stepped");
      break;
    }
  }
  state.counters["objects"] = n;
}

// Keeps each run's real and CPU time per iteration (ns) for the summary after the table.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  struct Times {
    double real = 0, cpu = 0;
  };
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      // Runs that were skipped with an error are left out, so main finds no entry and omits the
      // line.
      if (r.error_occurred) continue;
      // The adjusted times are in the run's unit; the multiplier is that unit per second.
      const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      // A later run with the same name overwrites the earlier one.
      Times &t = times[r.benchmark_name()];
      // For a run in microseconds the multiplier is 1e6, so toNs is 1000 and 250 us is stored as
      // 250000 ns.
      t.real = r.GetAdjustedRealTime() * toNs;
      t.cpu = r.GetAdjustedCPUTime() * toNs;
    }
    // The base class still prints the usual table.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Times> times;
};

// Must stay in ascending order with at least two values, because main takes the first and last as
// the ends of the cost-per-quad slope.
const int kSizes[] = {10, 100, 1000};

}  // namespace

int main(int argc, char **argv) {
  for (int n : kSizes) {
    // The options add to the name: with 10 quads it is engine_frame/10/process_time/real_time. The
    // lookup in main spells out that suffix, so a change here needs one there.
    benchmark::RegisterBenchmark("engine_frame", BM_EngineFrame)
        ->Arg(n)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("gles2_frame", BM_HandWrittenFrame)
        ->Arg(n)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMicrosecond);
  }
  for (int n : kSizes)
    benchmark::RegisterBenchmark("unchanged_step", BM_UnchangedStep)
        ->Arg(n)
        ->Unit(benchmark::kNanosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Gives null for a benchmark that was filtered out on the command line or skipped.
  auto find = [&](const std::string &name, int n) -> const SummaryReporter::Times * {
    const auto it =
        reporter.times.find(name + "/" + std::to_string(n) +
                            (name == "unchanged_step" ? "" : "/process_time/real_time"));
    return it == reporter.times.end() ? nullptr : &it->second;
  };
  std::printf("\n%6s  %10s  %10s  %12s  %14s  %14s\n", "quads", "engine fps", "gles2 fps",
              "time ratio", "engine CPU/obj", "gles2 CPU/obj");
  for (int n : kSizes) {
    const SummaryReporter::Times *e = find("engine_frame", n), *g = find("gles2_frame", n);
    if (!e || !g) continue;
    // Times are in ns per frame: 2000000 ns is 1e9 / 2000000 = 500 fps, and 3000000 ns of CPU over
    // 100 quads prints as 30 us each.
    std::printf("%6d  %10.1f  %10.1f  %12.2f  %11.2f us  %11.2f us\n", n, 1e9 / e->real,
                1e9 / g->real, e->real / g->real, e->cpu / n / 1e3, g->cpu / n / 1e3);
  }
  std::printf(
      "  (time ratio = engine frame time / hand-written frame time; CPU is the whole\n"
      "   process's per frame, divided by the number of quads)\n");
  // What one more quad costs, from the smallest to the largest scene: the fixed cost of a frame
  // (clear, present, read-back) drops out.
  const int lo = kSizes[0], hi = kSizes[sizeof(kSizes) / sizeof(kSizes[0]) - 1];
  const SummaryReporter::Times *el = find("engine_frame", lo), *eh = find("engine_frame", hi);
  const SummaryReporter::Times *gl = find("gles2_frame", lo), *gh = find("gles2_frame", hi);
  if (el && eh && gl && gh) {
    // The sizes differ by 990 quads, so 1980000 ns more CPU time per frame comes to 2000 ns, or 2
    // us, per added quad.
    const double ec = (eh->cpu - el->cpu) / (hi - lo) / 1e3;
    const double gc = (gh->cpu - gl->cpu) / (hi - lo) / 1e3;
    // Noise can make the difference zero or negative; the ratio is then printed as 0.
    std::printf("CPU per added quad (%d to %d): engine %.2f us, hand-written %.2f us, ratio %.2f\n",
                lo, hi, ec, gc, gc > 0 ? ec / gc : 0.0);
  }
  std::printf("\nunchanged scene, DoStep (returns 0x10001):");
  for (int n : kSizes)
    if (const SummaryReporter::Times *u = find("unchanged_step", n))
      std::printf("  N=%d %.1f ns", n, u->real);
  std::printf("\n");
  return 0;
}
