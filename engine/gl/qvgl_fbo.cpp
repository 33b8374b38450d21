// Framebuffer objects with a colour texture and a depth buffer, copies of the current
// framebuffer into textures, and the two passes that cover the whole viewport with textures:
// a plain one and one that blends two textures.
#include <GLES2/gl2.h>

#include <cstdlib>
#include <initializer_list>

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_internal.h"

namespace {

// The full-screen quad: two triangles over the corners of normalised device space.
constexpr GLfloat kQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
constexpr GLubyte kQuadIndices[6] = {0, 1, 2, 1, 2, 3};

// Sizes of a rectangle {left, top, right, bottom}; the height is taken as a magnitude so that a
// rectangle given top-down (top below bottom) describes the same area.
inline GLsizei s_Width(const MRECT &r) {
  const MInt64 w = static_cast<MInt64>(r.right) - r.left;
  return w > 0x7FFFFFFF ? 0x7FFFFFFF : w < 0 ? -1 : static_cast<GLsizei>(w);
}
inline GLsizei s_Height(const MRECT &r) {
  const MInt64 h = std::llabs(static_cast<long long>(r.top) - r.bottom);
  return h > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<GLsizei>(h);
}

void s_DrainErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// A new RGBA texture of the size, clamp-to-edge and linear, left bound.
GLuint s_ColorTexture(GLsizei w, GLsizei h) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  QVGL_SetTexturePara(0, 1);
  return name;
}

// The state of a pass over the whole viewport: no depth writes, no culling (the quad's second
// triangle winds the other way), no scissor, client-side arrays.
void s_PassState(const QVGL_Context *ctx) {
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_ALWAYS);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glViewport(0, 0, ctx->viewport[2] - ctx->viewport[0], ctx->viewport[1] - ctx->viewport[3]);
}

void s_DrawQuad(GLint position, GLint texCoord, const GLfloat *uv) {
  if (position >= 0) {
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 0, kQuad);
  }
  if (texCoord >= 0) {
    glEnableVertexAttribArray(static_cast<GLuint>(texCoord));
    glVertexAttribPointer(static_cast<GLuint>(texCoord), 2, GL_FLOAT, GL_FALSE, 0, uv);
  }
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, kQuadIndices);
  if (position >= 0) glDisableVertexAttribArray(static_cast<GLuint>(position));
  if (texCoord >= 0) glDisableVertexAttribArray(static_cast<GLuint>(texCoord));
}

const MChar kBlendVertex[] =
    "precision mediump float;\r\n"
    "precision mediump int;\r\n"
    "\r\n"
    "attribute vec3    a_position;\r\n"
    "\r\n"
    "attribute vec2    a_texCoord;\r\n"
    "varying   vec2    v_texCoord;\r\n"
    "\r\n"
    "void main()\r\n"
    "{\r\n"
    "\tgl_Position    = vec4(a_position, 1.0);\r\n"
    "\tv_texCoord     = a_texCoord;\r\n"
    "}\r\n";

// Texture 1 (flipped vertically) over texture 2; two fully transparent inputs give transparent.
const MChar kBlendFragment[] =
    "precision mediump float;\t\r\n"
    "precision mediump int;\t\r\n"
    "uniform sampler2D s_texture1;\t\r\n"
    "uniform sampler2D s_texture2;\t\r\n"
    "varying vec2 v_texCoord;\t\r\n"
    "void main()\t\r\n"
    "{\t\r\n"
    "\tvec4 oc = texture2D(s_texture1, vec2(v_texCoord.x, 1.0 - v_texCoord.y));\t\r\n"
    "\tvec4 fc = texture2D(s_texture2, v_texCoord);\t\r\n"
    "\tfloat a = oc.a + fc.a - oc.a * fc.a;\t\r\n"
    "\tif (a <= 0.0)\t\r\n"
    "\t{\t\r\n"
    "\t\tgl_FragColor = vec4(0.0);\t\r\n"
    "\t}\t\r\n"
    "\telse\t\r\n"
    "\t{\t\r\n"
    "\t\tvec3 c = oc.a * (oc.rgb - fc.rgb) / a + fc.rgb;\t\r\n"
    "\t\tgl_FragColor = vec4(c, a);\t\r\n"
    "\t}\t\r\n"
    "}\t\r\n";

MRESULT s_BuildBlendProgram(QVGL_Context *ctx) {
  MChar log[256] = {};
  MRESULT code = 0;
  const GLuint program = QVGL_CompileAndLink(kBlendVertex, kBlendFragment, log, sizeof(log), &code);
  if (!program) return code;
  ctx->blendProgram = program;
  return 0;
}

}  // namespace

MRESULT QVGLCreateFBO(QVGL_Context *pContext, const MRECT *pRect, QVGL_FBO *pFBO) {
  if (!pContext || !pRect || !pFBO) return QVGL_ERR_NULL_ARG;
  const GLsizei w = s_Width(*pRect), h = s_Height(*pRect);
  pFBO->colorTexture = s_ColorTexture(w, h);
  glGenRenderbuffers(1, &pFBO->depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, pFBO->depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
  glGenFramebuffers(1, &pFBO->frameBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, pFBO->frameBuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pFBO->colorTexture,
                         0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                            pFBO->depthBuffer);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Drawing goes back to the window either way: an incomplete framebuffer left bound would
  // swallow every later draw. The objects stay in the record for their owner to delete.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return status == GL_FRAMEBUFFER_COMPLETE ? 0 : QVGL_ERR_FBO_INCOMPLETE;
}

MRESULT QVGLDeleteFBO(QVGL_Context *pContext, QVGL_FBO *pFBO) {
  if (!pContext) return QVGL_ERR_NULL_ARG;
  if (pFBO) {
    if (pFBO->frameBuffer) glDeleteFramebuffers(1, &pFBO->frameBuffer);
    if (pFBO->depthBuffer) glDeleteRenderbuffers(1, &pFBO->depthBuffer);
    pFBO->frameBuffer = pFBO->depthBuffer = 0;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return 0;
}

MRESULT QVGLBindFBO(QVGL_Context *pContext, MUInt32 frameBuffer) {
  if (!pContext) return QVGL_ERR_NULL_ARG;
  glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
  return 0;
}

MRESULT QVGLUpdateFBOTexure(QVGL_Context *pContext, QVGL_FBO *pFBO, const MRECT *pRect) {
  if (!pContext || !pFBO || !pRect) return QVGL_ERR_NULL_ARG;
  // The new texture has the framebuffer's own size (that of its depth buffer), whatever way up
  // the caller's rectangle is given; without a depth buffer the rectangle's size.
  GLsizei w = s_Width(*pRect), h = s_Height(*pRect);
  if (pFBO->depthBuffer) {
    GLint rw = 0, rh = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, pFBO->depthBuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &rw);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &rh);
    if (rw > 0 && rh > 0) w = rw, h = rh;
  }
  const GLuint texture = s_ColorTexture(w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, pFBO->frameBuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // Keep the record true: the old texture goes back, the new one would belong to no one.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pFBO->colorTexture,
                           0);
    glDeleteTextures(1, &texture);
    return QVGL_ERR_FBO_INCOMPLETE;
  }
  pFBO->colorTexture = texture;
  return 0;
}

MRESULT QVGLCaptureTexture(QVGL_Context *pContext, const MRECT *pRect, MUInt32 *pTexture) {
  if (!pContext || !pRect || !pTexture) return QVGL_ERR_NULL_ARG;
  if (!pContext->ready) return QVGL_ERR_NOT_READY;
  s_DrainErrors();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const GLint bottom = pRect->top < pRect->bottom ? pRect->top : pRect->bottom;
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pRect->left, bottom, s_Width(*pRect),
                   s_Height(*pRect), 0);
  QVGL_SetTexturePara(2, 1);
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    // A failed copy leaves no texture behind for the caller to forget.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    name = 0;
  }
  *pTexture = name;
  return error;
}

MRESULT QVGLFillScreen(QVGL_Context *pContext, MUInt32 texture) {
  if (!pContext) return QVGL_ERR_NULL_ARG;
  GLSL_ProgramKey key = {};
  key.texType = 1;
  const GLuint program = QVGL_BuildProgram(pContext, GLSL_PRECISION_HIGH, &key);
  if (!program) return QVGL_ERR_PROGRAM;
  glUseProgram(program);
  s_PassState(pContext);
  if (pContext->blending) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  static const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const char *name : {"u_Projection", "u_View", "u_Model"}) {
    const GLint at = glGetUniformLocation(program, name);
    if (at >= 0) glUniformMatrix4fv(at, 1, GL_FALSE, identity);
  }
  const GLint sampler = glGetUniformLocation(program, "sampler2DNormal");
  if (sampler >= 0) glUniform1i(sampler, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The texture's first row lands at the top.
  static const GLfloat uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
  s_DrawQuad(glGetAttribLocation(program, "a_position"), glGetAttribLocation(program, "a_texCoord"),
             uv);
  return 0;
}

MRESULT QVGLComplexBlend(QVGL_Context *pContext, MUInt32 texture1, MUInt32 texture2,
                         QVGL_FBO *pFBO) {
  if (!pContext || !pFBO) return QVGL_ERR_NULL_ARG;
  if (!pContext->blendProgram) {
    const MRESULT r = s_BuildBlendProgram(pContext);
    if (r) return r;
  }
  const GLuint program = pContext->blendProgram;
  glUseProgram(program);
  s_PassState(pContext);
  // The pass writes the composed colour itself; blending it again onto the target would
  // multiply its colour by its alpha a second time.
  glDisable(GL_BLEND);
  const GLint s1 = glGetUniformLocation(program, "s_texture1");
  const GLint s2 = glGetUniformLocation(program, "s_texture2");
  if (s1 >= 0) glUniform1i(s1, 0);
  if (s2 >= 0) glUniform1i(s2, 1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, texture2);
  glActiveTexture(GL_TEXTURE0);
  static const GLfloat uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  s_DrawQuad(glGetAttribLocation(program, "a_position"), glGetAttribLocation(program, "a_texCoord"),
             uv);
  return 0;
}
