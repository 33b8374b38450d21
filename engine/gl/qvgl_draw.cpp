// Drawing one render item: the camera step (projection, view and frustum planes, remembered per
// camera for the items that share it), the draw step with the cached generated programs or a
// program built from shader text, and the optional packing of meshes into GL buffers.
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_draw.h"
#include "engine/gl/qvgl_internal.h"
#include "engine/gl/qvgl_records.h"
#include "imaging/bitmap/qvcolor_table.h"
#include "qvui/qvmem.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Locations of the names the draw sets, per program cache entry. An entry is valid while its
// program name equals the cache's; deleting programs forgets the entries.

enum Attrib { A_POSITION, A_NORMAL, A_TEXCOORD, A_COUNT };
// The values index both kUniformNames and Locations::uniform, so a new entry must go in at the
// same place in the enum and in the name table, ahead of U_COUNT.
enum Uniform {
  U_ALPHA,
  U_THRESHOLD,
  U_ANIM_TEX_UV,
  U_DEFAULT_COLOR,
  U_TEX_MATRIX,
  U_TEX_MATRIX1,
  U_TEX_MATRIX2,
  U_TEX_MATRIX3,
  U_SAMPLER_NORMAL,
  U_SAMPLER_MASK,
  U_SAMPLER_BACK,
  U_SAMPLER_EFFECT,
  U_LIGHT_AMBIENT,
  U_LIGHT_DIFFUSE,
  U_LIGHT_SPECULAR,
  U_MATERIAL_AMBIENT,
  U_MATERIAL_DIFFUSE,
  U_MATERIAL_SPECULAR,
  U_MATERIAL_SHININESS,
  U_LIGHT_PARAMETER,
  U_MODEL,
  U_VIEW,
  U_PROJECTION,
  U_S_TEXTURE,
  U_COUNT
};
// Same order as the Attrib enum. A name that a program doesn't use yields location -1, which the
// setters below skip.
constexpr const char *kAttribNames[A_COUNT] = {"a_position", "a_normal", "a_texCoord"};
constexpr const char *kUniformNames[U_COUNT] = {"u_Alpha",
                                                "u_threshold",
                                                "u_AnimTexUV",
                                                "default_color",
                                                "u_TextureMatrix",
                                                "u_TextureMatrix1",
                                                "u_TextureMatrix2",
                                                "u_TextureMatrix3",
                                                "sampler2DNormal",
                                                "sampler2DMask",
                                                "sampler2DBack",
                                                "sampler2DEffect",
                                                "light_ambient",
                                                "light_diffuse",
                                                "light_specular",
                                                "material_ambient",
                                                "material_diffuse",
                                                "material_specular",
                                                "material_shininess",
                                                "light_parameter",
                                                "u_Model",
                                                "u_View",
                                                "u_Projection",
                                                "s_texture"};

// One record per program cache entry. A program of 0 marks a record that hasn't been looked up,
// since GL never hands out 0 as a program name.
struct Locations {
  GLuint program;
  GLint attrib[A_COUNT];
  GLint uniform[U_COUNT];
};

// Returns the locations for a cache entry, looking them up only when the entry's program has
// changed. The entry isn't range checked here, so callers must pass an index below
// QVGL_PROGRAM_CACHE_SIZE. Null is returned only when the table can't be allocated.
const Locations *s_Locations(QVGL_Context *ctx, MInt32 entry) {
  if (!ctx->pProgramLocations) {
    const MDWord bytes = QVGL_PROGRAM_CACHE_SIZE * sizeof(Locations);
    ctx->pProgramLocations = MMemAlloc(nullptr, bytes);
    if (!ctx->pProgramLocations) return nullptr;
    MMemSet(ctx->pProgramLocations, 0, bytes);
  }
  Locations &l = static_cast<Locations *>(ctx->pProgramLocations)[entry];
  const GLuint program = ctx->programs[entry];
  // Only names are compared. GL may reuse the name of a deleted program, and the old locations
  // would then pass as current; that is why QVGL_ForgetLocations and QVGL_ForgetEntryLocations
  // exist.
  if (l.program != program) {
    for (int i = 0; i < A_COUNT; ++i) l.attrib[i] = glGetAttribLocation(program, kAttribNames[i]);
    for (int i = 0; i < U_COUNT; ++i)
      l.uniform[i] = glGetUniformLocation(program, kUniformNames[i]);
    l.program = program;
  }
  return &l;
}

// ---------------------------------------------------------------------------------------------
// Small helpers.

constexpr MFloat kEps = 1e-6f;
// QVGLProcess leaves out items whose opacity is below this value, which is one step of an 8-bit
// alpha channel.
constexpr MFloat kMinOpacity = 0.003921569f;  // 1/255

inline bool s_Near0(MFloat v) {
  return v > -kEps && v < kEps;
}

// A slot counts as filled only when its entry also has a GL texture; an entry with name 0 is
// treated like a missing one. The features in QVGLProcess are derived from this result.
const QVAE_TextureEntry *s_Present(const QVAE_RenderItem *it, int slot) {
  const QVAE_TextureEntry *e = it->textures[slot].pEntry;
  return e && e->dwGLName != 0 ? e : nullptr;
}

// A rectangle selects a sub-rectangle unless its width or height lies at 0 on both sides.
bool s_Selects(const MFloat r[4]) {
  // {0, 0, 0, 0} and {0, 0, 100, 0} don't select, the second because both its vertical sides are
  // 0; {0, 0, 100, 50} does.
  return !((s_Near0(r[2]) && s_Near0(r[0])) || (s_Near0(r[1]) && s_Near0(r[3])));
}

// The texture matrix of a slot: identity unless its rectangle selects (and the texture has a
// size to divide by).
void s_TextureMatrix(const QVAE_TextureSlot &slot, const QVAE_TextureEntry *e, Matrix_16 *m) {
  QVGLU_LoadIdentityf(m);
  if (!e || !s_Selects(slot.rect) || e->lWidth <= 0 || e->lHeight <= 0) return;
  const MFloat w = static_cast<MFloat>(e->lWidth), h = static_cast<MFloat>(e->lHeight);
  // Pixels become fractions of the texture size. For the rectangle {64, 32, 192, 96} in a 256 x
  // 128 texture the offset is 0.25, 0.25 and the scale 0.5, 0.5.
  QVGLU_Translate(m, slot.rect[0] / w, slot.rect[1] / h, 0.0f);
  QVGLU_Scale(m, (slot.rect[2] - slot.rect[0]) / w, (slot.rect[3] - slot.rect[1]) / h, 1.0f);
}

// An offset of 0 stands for no normals. Drawing and packing share this test, so a packed entry
// whose lNormal is -1 belongs to a mesh whose normals the draw never asks for.
inline bool s_HasNormals(const MAnimMesh *m) {
  return m->normals.uOffset != 0;
}

inline void s_Uniform3(GLint loc, MFloat a, MFloat b, MFloat c) {
  if (loc >= 0) glUniform3f(loc, a, b, c);
}

inline void s_Uniform3v(GLint loc, const MFloat *v) {
  if (loc >= 0) glUniform3fv(loc, 1, v);
}

// OpenGL ES 2 accepts only GL_FALSE for the transpose argument, so matrices must be stored column
// by column.
inline void s_Matrix(GLint loc, const Matrix_16 &m) {
  if (loc >= 0) glUniformMatrix4fv(loc, 1, GL_FALSE, m.m);
}

const Matrix_16 &s_Identity() {
  static const Matrix_16 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  return identity;
}

// Binds a texture to a unit and gives it the item's wrap and filter.
void s_BindUnit(MInt32 unit, GLuint name, const QVAE_RenderItem *it, GLint sampler) {
  // The unit has to be selected first and the texture bound before its parameters are set, because
  // both later calls act on the active unit and its bound texture. The sampler receives the unit
  // number, not the texture name.
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, name);
  QVGL_SetTexturePara(it->lWrap, it->lFilter);
  if (sampler >= 0) glUniform1i(sampler, unit);
}

// The packed-buffer entry of a mesh, or null. A table without the mesh is given up: its buffers
// and the table are deleted so that this and every later draw use the meshes' own arrays.
const QVGL_VBOEntry *s_VBOEntry(QVGL_Context *ctx, const MAnimMesh *mesh) {
  if (!ctx->pVBOTable) return nullptr;
  const auto *table = static_cast<const QVGL_VBOEntry *>(ctx->pVBOTable);
  // Meshes are recognised by address, so a copy of a packed mesh counts as a missing one and leads
  // to the release below.
  for (MInt32 i = 0; i < ctx->vboTableCount; ++i)
    if (table[i].pMesh == mesh) return &table[i];
  if (ctx->vertexBuffer) glDeleteBuffers(1, &ctx->vertexBuffer);
  if (ctx->indexBuffer) glDeleteBuffers(1, &ctx->indexBuffer);
  // The names are zeroed along with the table, so a later s_DropVBO doesn't delete them a second
  // time.
  ctx->vertexBuffer = ctx->indexBuffer = 0;
  MMemFree(nullptr, ctx->pVBOTable);
  ctx->pVBOTable = nullptr;
  ctx->vboTableCount = 0;
  return nullptr;
}

// Points an attribute at a descriptor: the packed buffer's offset when given (>= 0), else the
// mesh's interleaved data plus the descriptor's offset, or the descriptor's own data. Returns
// whether the array was enabled; descriptors without data and malformed ones are skipped.
bool s_Attrib(GLint loc, const MAnimMesh *mesh, const MAnimDataDesc &d, MInt32 vboOffset) {
  // GL rejects component counts outside 1 to 4 and negative strides. Returning false also keeps
  // the caller from disabling an array that was never enabled.
  if (loc < 0 || d.lComponentCount < 1 || d.lComponentCount > 4 || d.lStride < 0) return false;
  const MVoid *ptr = nullptr;
  if (vboOffset >= 0) {
    // With a buffer bound to GL_ARRAY_BUFFER, GL reads the pointer argument as a byte offset into
    // it. The caller must therefore have bound the packed vertex buffer before passing an offset.
    ptr = reinterpret_cast<const MVoid *>(static_cast<uintptr_t>(vboOffset));
  } else if (mesh->pInterleaved) {
    ptr = static_cast<const MByte *>(mesh->pInterleaved) + d.uOffset;
  } else {
    if (!d.pData) return false;
    ptr = d.pData;
  }
  glEnableVertexAttribArray(static_cast<GLuint>(loc));
  glVertexAttribPointer(static_cast<GLuint>(loc), d.lComponentCount, d.wComponentType, GL_FALSE,
                        d.lStride, ptr);
  return true;
}

// Applies the same limits as s_Attrib to the separate position data of a bent item; the attribute
// stays disabled when they aren't met.
bool s_BentAttrib(GLint loc, const QVAE_VertexBuffer *b) {
  if (loc < 0 || !b->pData || b->lComponents < 1 || b->lComponents > 4 || b->lStride < 0)
    return false;
  glEnableVertexAttribArray(static_cast<GLuint>(loc));
  glVertexAttribPointer(static_cast<GLuint>(loc), b->lComponents, b->wComponentType, GL_FALSE,
                        b->lStride, b->pData);
  return true;
}

// Both the flag and the data are needed; with only one of them the item is drawn from the mesh's
// positions and its own model matrix.
inline bool s_IsBent(const QVAE_RenderItem *it) {
  return it->lBent && it->pBent;
}

// The index data of the draw and the element buffer it needs bound; false when there is none.
bool s_Indices(QVGL_Context *ctx, const MAnimMesh *mesh, const QVGL_VBOEntry *vbo,
               const MVoid **indices) {
  // For a packed mesh the result is a byte offset in the shape of a pointer, valid only while the
  // index buffer stays bound. The draws unbind it after their last glDrawElements.
  if (vbo && vbo->lIndex >= 0) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ctx->indexBuffer);
    *indices = reinterpret_cast<const MVoid *>(static_cast<uintptr_t>(vbo->lIndex));
    return true;
  }
  // Without this an address in client memory would be taken for an offset into whichever element
  // buffer is bound.
  if (vbo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  *indices = mesh->indices.pData;
  return *indices != nullptr;
}

// Culling by the context's cull mode: 1 front faces, 2 back faces, else none.
void s_ContextCulling(const QVGL_Context *ctx) {
  // The mode names the faces thrown away, so mode 2 leaves the front faces visible.
  if (ctx->cullMode == 1 || ctx->cullMode == 2) {
    glEnable(GL_CULL_FACE);
    glCullFace(ctx->cullMode == 1 ? GL_FRONT : GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
}

// Three indices per triangle: 12 triangles give 36. Zero, negative and overflowing counts (above
// 715827882) give 0, which the callers take as nothing to draw.
GLsizei s_IndexCount(const MAnimMesh *mesh) {
  const MInt32 t = mesh->lTriangleCount;
  return t > 0 && t <= INT32_MAX / 3 ? static_cast<GLsizei>(t * 3) : 0;
}

// Viewport of an item (step 2 of the draw): the context's viewport moved by the item's 2D
// offset; in the side-by-side stereo mode the half of the item's eye.
void s_ItemViewport(const QVGL_Context *ctx, const QVAE_RenderItem *it) {
  // The stored viewport is left, top, right, bottom, with the bottom as the smaller y value. {0,
  // 720, 1280, 0} gives the origin 0, 0 and a size of 1280 x 720.
  GLint x = ctx->viewport[0] + it->lOffsetX;
  const GLint y = ctx->viewport[3] + it->lOffsetY;
  GLsizei w = ctx->viewport[2] - ctx->viewport[0];
  const GLsizei h = ctx->viewport[1] - ctx->viewport[3];
  // With a width of 1280 an item with a negative eye sign gets x 0 to 640 and any other item,
  // including one with sign 0, gets 640 to 1280. An odd width loses its last column.
  if (ctx->stereoMode == 2) {
    const GLsizei half = w / 2;
    if (!(it->fEyeSign < 0.0f)) x += half;
    w = half;
  }
  // GL refuses negative sizes and would keep the viewport of the previous item, so they are
  // clamped to 0.
  glViewport(x, y, w < 0 ? 0 : w, h < 0 ? 0 : h);
}

void s_Crop(const QVAE_RenderItem *it) {
  if (it->lCropEnabled == 1) {
    // The rectangle uses the same left, top, right, bottom order as the viewport. The subtraction
    // is done in 64 bits so that extreme coordinates can't overflow.
    const MInt64 w = static_cast<MInt64>(it->cropRect[2]) - it->cropRect[0];
    const MInt64 h = static_cast<MInt64>(it->cropRect[1]) - it->cropRect[3];
    glEnable(GL_SCISSOR_TEST);
    // An inverted rectangle crops everything away.
    glScissor(it->cropRect[0], it->cropRect[3], w > 0 ? static_cast<GLsizei>(w) : 0,
              h > 0 ? static_cast<GLsizei>(h) : 0);
  } else {
    // The scissor state outlives a draw, so an item without a crop has to switch off what the item
    // before it may have set.
    glDisable(GL_SCISSOR_TEST);
  }
}

// Both variants blend colour alike and differ in the alpha they store. Source alpha 0.5 over
// stored alpha 0.5 gives 0.5 + 0.25 = 0.75 with the separate function, but 0.25 + 0.25 = 0.5 with
// the common one.
void s_BlendFunction(const QVGL_Context *ctx) {
  if (ctx->separateAlphaBlend)
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  else
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// ---------------------------------------------------------------------------------------------
// Programs built from shader text.

// Sets the item's variables in table order; the locations of attribute arrays it enables go
// into enabledLoc (QVAE_GLSL_VARIABLES entries).
void s_SetVariables(GLuint program, QVAE_GLSLVariable *vars, MInt32 count, GLint *enabledLoc,
                    int *enabledCount) {
  // The program must already be in use, since the glUniform calls act on the current program.
  // Entries without a value or with an unusable one are passed over, and the rest are still set.
  if (!vars) return;
  if (count > QVAE_GLSL_VARIABLES) count = QVAE_GLSL_VARIABLES;
  for (MInt32 i = 0; i < count; ++i) {
    QVAE_GLSLVariable &v = vars[i];
    if (!v.pValue) continue;
    // A location of -1 means not yet looked up. The result is kept in the caller's variable, so
    // later draws skip the lookup; a name that isn't found stays at -1 and is tried again at the
    // next draw.
    if (v.lLocation == -1) {
      // GL reads the name up to its terminator, so a name that fills the whole array without one
      // is skipped.
      if (!std::memchr(v.szName, 0, sizeof(v.szName))) continue;
      v.lLocation = v.byType == QVAE_GLSL_ATTRIBUTE ? glGetAttribLocation(program, v.szName)
                                                    : glGetUniformLocation(program, v.szName);
      if (v.lLocation < 0) {
        v.lLocation = -1;
        continue;
      }
    }
    if (v.lLocation < 0) continue;
    const GLint at = v.lLocation;
    switch (v.byType) {
      case QVAE_GLSL_UNIFORM: {
        // lCount counts array elements, not numbers: a count of 2 with 3 components reads six
        // values from pData. The element type decides whether they are read as integers or floats.
        const auto *u = static_cast<const QVAE_GLSLUniformValue *>(v.pValue);
        if (!u->pData || u->lCount < 1) break;
        const auto *f = static_cast<const GLfloat *>(u->pData);
        const auto *n = static_cast<const GLint *>(u->pData);
        const bool isInt = u->byElementType == 1;
        switch (u->byComponents) {
          case 1:
            isInt ? glUniform1iv(at, u->lCount, n) : glUniform1fv(at, u->lCount, f);
            break;
          case 2:
            isInt ? glUniform2iv(at, u->lCount, n) : glUniform2fv(at, u->lCount, f);
            break;
          case 3:
            isInt ? glUniform3iv(at, u->lCount, n) : glUniform3fv(at, u->lCount, f);
            break;
          case 4:
            isInt ? glUniform4iv(at, u->lCount, n) : glUniform4fv(at, u->lCount, f);
            break;
          default:
            break;
        }
        break;
      }
      case QVAE_GLSL_MATRIX: {
        const auto *m = static_cast<const QVAE_GLSLMatrixValue *>(v.pValue);
        if (!m->pData || m->lCount < 1) break;
        const auto *f = static_cast<const GLfloat *>(m->pData);
        // Sizes other than 2, 3 and 4 match none of these lines and set nothing.
        if (m->bySize == 2) glUniformMatrix2fv(at, m->lCount, GL_FALSE, f);
        if (m->bySize == 3) glUniformMatrix3fv(at, m->lCount, GL_FALSE, f);
        if (m->bySize == 4) glUniformMatrix4fv(at, m->lCount, GL_FALSE, f);
        break;
      }
      case QVAE_GLSL_ATTRIBUTE: {
        const auto *a = static_cast<const QVAE_GLSLAttribValue *>(v.pValue);
        if (!a->pData || a->lComponents < 1 || a->lComponents > 4 || a->lStride < 0) break;
        glEnableVertexAttribArray(static_cast<GLuint>(at));
        // The pointer is an address in the caller's memory, so no buffer may be bound to
        // GL_ARRAY_BUFFER at this point; s_CustomRender unbinds the packed one before it calls
        // this function.
        glVertexAttribPointer(static_cast<GLuint>(at), a->lComponents, GL_FLOAT, GL_FALSE,
                              a->lStride, a->pData);
        // The location is noted so that the caller can disable the array after the draw. The loop
        // handles at most QVAE_GLSL_VARIABLES entries and each adds at most one, so the array
        // can't overflow.
        if (*enabledCount < QVAE_GLSL_VARIABLES) enabledLoc[(*enabledCount)++] = at;
        break;
      }
      default:
        break;
    }
  }
}

// Draws the item with the cached program that its key names. Viewport, blend function and crop are
// already set by QVGLProcess, which has also checked that the mesh exists.
MRESULT s_CustomRender(QVGL_Context *ctx, const QVAE_RenderItem *it, const QVGL_VBOEntry *vbo) {
  const MInt32 key = it->lProgramKey;
  // The key is used directly as an index into the program cache, so the range has to be checked
  // before the first access.
  if (key <= 0 || key >= QVGL_PROGRAM_CACHE_SIZE) return QVGL_ERR_PROGRAM;
  // A program built from text whose entry a surface release emptied comes back from its texts.
  if (!ctx->programs[key] && !QVGL_RebuildBuiltProgram(ctx, key)) return QVGL_ERR_PROGRAM;
  const MAnimMesh *mesh = it->pMesh;
  const MVoid *indices = nullptr;
  if (!s_Indices(ctx, mesh, vbo, &indices)) return QVGL_ERR_NO_VERTEX_DATA;
  const Locations *loc = s_Locations(ctx, key);
  if (!loc) return 4;
  if (ctx->blending)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  // Depth testing is switched on here whatever the context's depthTest says; the depth mask and
  // depth function stay as they are.
  glEnable(GL_DEPTH_TEST);
  glUseProgram(loc->program);

  // glVertexAttribPointer records the buffer bound at the time of the call, so the binding has to
  // come before the attributes and can be dropped right after them.
  if (vbo) glBindBuffer(GL_ARRAY_BUFFER, ctx->vertexBuffer);
  bool on[A_COUNT] = {};
  on[A_POSITION] = s_IsBent(it) ? s_BentAttrib(loc->attrib[A_POSITION], it->pBent)
                                : s_Attrib(loc->attrib[A_POSITION], mesh, mesh->positions,
                                           vbo ? vbo->lPosition : -1);
  if (s_HasNormals(mesh))
    on[A_NORMAL] = s_Attrib(loc->attrib[A_NORMAL], mesh, mesh->normals, vbo ? vbo->lNormal : -1);
  if (mesh->lTexCoordSetCount > 0 && mesh->pTexCoords)
    on[A_TEXCOORD] =
        s_Attrib(loc->attrib[A_TEXCOORD], mesh, mesh->pTexCoords[0], vbo ? vbo->alTexCoord[0] : -1);
  if (vbo) glBindBuffer(GL_ARRAY_BUFFER, 0);

  // The slot number is also the unit number here, unlike in QVGLProcess, which packs the units.
  // Wrap and filter aren't touched, so each texture keeps the parameters it has.
  for (int slot = 0; slot < QVAE_TEXTURE_SLOTS; ++slot) {
    const QVAE_TextureEntry *e = s_Present(it, slot);
    if (!e) continue;
    glActiveTexture(GL_TEXTURE0 + slot);
    glBindTexture(GL_TEXTURE_2D, e->dwGLName);
  }
  glActiveTexture(GL_TEXTURE0);
  if (loc->uniform[U_S_TEXTURE] >= 0) {
    // Element i of the sampler array reads unit i, and thus the texture of slot i.
    static const GLint units[5] = {0, 1, 2, 3, 4};
    glUniform1iv(loc->uniform[U_S_TEXTURE], 5, units);
  }
  GLint varLoc[QVAE_GLSL_VARIABLES] = {};
  int varCount = 0;
  // The item's variables come after s_texture and before the three matrices. A variable can
  // therefore replace the sampler units, but one named u_Model, u_View or u_Projection is
  // overwritten below.
  s_SetVariables(loc->program, static_cast<QVAE_GLSLVariable *>(it->pGLSLVars), it->lGLSLVarCount,
                 varLoc, &varCount);
  s_Matrix(loc->uniform[U_MODEL], s_IsBent(it) ? s_Identity() : it->model);
  s_Matrix(loc->uniform[U_VIEW], ctx->viewMatrix);
  s_Matrix(loc->uniform[U_PROJECTION], ctx->projectionMatrix);
  s_ContextCulling(ctx);
  const GLsizei count = s_IndexCount(mesh);
  // The indices are 16 bits wide, so a mesh can address at most 65536 vertices.
  if (count > 0) glDrawElements(ctx->primitiveMode, count, GL_UNSIGNED_SHORT, indices);

  // The arrays point at memory of the mesh and of the caller's variables; leaving them enabled
  // would let a later draw read them after their owners freed them.
  for (int i = 0; i < A_COUNT; ++i)
    if (on[i]) glDisableVertexAttribArray(static_cast<GLuint>(loc->attrib[i]));
  for (int i = 0; i < varCount; ++i) glDisableVertexAttribArray(static_cast<GLuint>(varLoc[i]));
  if (vbo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the other files of the layer.

void QVGL_SetTexturePara(MInt32 wrap, MInt32 filter) {
  // Acts on the texture bound to the active unit, so callers bind first. Wrap values other than 1
  // and 2 clamp to the edge, the one mode OpenGL ES 2 allows for textures whose sizes aren't
  // powers of two.
  const GLint w = wrap == 1 ? GL_MIRRORED_REPEAT : wrap == 2 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  // Neither filter uses mipmaps, so a texture with only its base level can be sampled.
  const GLint f = filter == 1 ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
}

// Gives half the width and height of the view at the near plane, as QVGLSetCamera needs them for
// the frustum. For an unknown projection mode it returns false and leaves both outputs alone.
bool QVGL_HalfExtents(const QVAE_RenderItem *it, MFloat *w, MFloat *h) {
  const MFloat n = it->fNear;
  const MFloat W = static_cast<MFloat>(it->lUIWidth), H = static_cast<MFloat>(it->lUIHeight);
  switch (it->byProjectionMode) {
    case 1:
    case 3:
      // One unit at distance 1000 is one UI pixel.
      *w = W * n / 1000.0f;
      *h = H * n / 1000.0f;
      return true;
    case 0:
    case 2: {
      const MFloat a = W / H;
      // The angle is in radians and is halved because t is measured from the view axis to one
      // side.
      const MFloat t = n * std::tan(it->fFieldOfView / 2.0f);
      // From an aspect of 1.5 on, the angle spans the width; below it the height stays at t / 1.5
      // and the width follows. With t = 1, an aspect of 2 gives 1 x 0.5 and an aspect of 1 gives
      // 0.667 x 0.667. At 1.5 both branches agree, so resizing causes no jump.
      if (a >= 1.5f) {
        *w = t;
        *h = *w / a;
      } else {
        *h = t / 1.5f;
        *w = *h * a;
      }
      return true;
    }
    default:
      return false;
  }
}

// To be called when the cached programs are deleted. It clears the records but keeps the
// allocation, and the next s_Locations call looks everything up again.
void QVGL_ForgetLocations(QVGL_Context *ctx) {
  if (ctx && ctx->pProgramLocations)
    MMemSet(ctx->pProgramLocations, 0, QVGL_PROGRAM_CACHE_SIZE * sizeof(Locations));
}

// Clears the record of one entry, for when a single program is replaced; an index outside the
// cache is ignored.
void QVGL_ForgetEntryLocations(QVGL_Context *ctx, MInt32 entry) {
  if (ctx && ctx->pProgramLocations && entry >= 0 && entry < QVGL_PROGRAM_CACHE_SIZE)
    MMemSet(&static_cast<Locations *>(ctx->pProgramLocations)[entry], 0, sizeof(Locations));
}

// ---------------------------------------------------------------------------------------------
// The camera step.

MRESULT QVGLSetCamera(QVGL_Context *pContext, MVoid *pItem) {
  // Fills the context's projection and view matrices and the item's frustum planes. It has to run
  // before QVGLProcess draws the item, because the draw takes both matrices from the context as it
  // finds them.
  if (!pContext || !pItem) return QVGL_ERR_NULL_ARG;
  auto *it = static_cast<QVAE_RenderItem *>(pItem);
  const MVoid *node = it->hCamera;
  const MFloat s = it->fEyeSign;
  // Only modes 0 and 2, which are built from a field of view, have an eye shift; the other modes
  // ignore the sign.
  const bool stereo = !s_Near0(s) && (it->byProjectionMode == 0 || it->byProjectionMode == 2);

  // Items that share a camera share its matrices and planes, as long as nothing else that
  // enters them differs (eye sign, projection mode, UI size, the camera's values).
  QVGL_CameraKey key;
  // The key is compared with memcmp, so its padding bytes must have a fixed value too, or equal
  // cameras would look different.
  std::memset(&key, 0, sizeof(key));
  key.hNode = const_cast<MVoid *>(node);
  key.fEyeSign = s;
  key.lProjectionMode = it->byProjectionMode;
  key.lUIWidth = it->lUIWidth;
  key.lUIHeight = it->lUIHeight;
  const MFloat cam[12] = {it->fFieldOfView, it->fFar,  it->fNear,    it->eye.x,
                          it->eye.y,        it->eye.z, it->target.x, it->target.y,
                          it->target.z,     it->up.x,  it->up.y,     it->up.z};
  std::memcpy(key.camera, cam, sizeof(cam));
  // These values go into the key only when they affect the result. Otherwise they stay 0, and
  // items that differ only in unused stereo values still share the matrices.
  if (stereo && node) {
    std::memcpy(key.eyeOffset, it->eyeOffset, sizeof(key.eyeOffset));
    key.fFrustumShift = it->fFrustumShift;
  }
  // An item without a camera node never matches and is computed anew each time. On a match only
  // the planes have to be copied, since the matrices are still in the context.
  if (node && pContext->hLastCameraNode == node &&
      std::memcmp(&pContext->cameraKey, &key, sizeof(key)) == 0) {
    std::memcpy(it->frustum, pContext->frustum, sizeof(it->frustum));
    return 0;
  }

  MFloat w = 0, h = 0;
  if (!QVGL_HalfExtents(it, &w, &h)) {
    // Projection modes from 4 on keep the context's matrices and leave the item's planes.
    pContext->hLastCameraNode = nullptr;
    // Clearing the remembered node makes the next item of a known projection mode compute its
    // camera again.
    return 0;
  }
  const MFloat n = it->fNear, farD = it->fFar;
  MFloat left = -w, right = w;
  // The eye of a stereo pass goes into copies: the item stays as the engine built it.
  Vector3 eye = it->eye, target = it->target;
  // The eye and its target move by the same vector, so both eyes look in parallel directions.
  if (stereo && node) {
    eye.x += it->eyeOffset[0] * s, eye.y += it->eyeOffset[1] * s;
    eye.z += it->eyeOffset[2] * s;
    target.x += it->eyeOffset[0] * s, target.y += it->eyeOffset[1] * s;
    target.z += it->eyeOffset[2] * s;
    // Both edges move the same way, which keeps the width and makes the frustum asymmetric. With w
    // = 1, a shift of 0.1 and sign -1 the edges become -0.9 and 1.1.
    left -= s * it->fFrustumShift;
    right -= s * it->fFrustumShift;
  }
  QVGLU_Frustum(left, right, -h, h, n, farD, &pContext->projectionMatrix);
  QVGLU_LookAtf(&eye, &target, &it->up, &pContext->viewMatrix);

  // f is the viewing direction, u the up vector and r the sideways axis built from both. u is
  // normalised but not made perpendicular to f, so planes 2 and 3 presume an up vector at right
  // angles to the view.
  Vector3 f, u = it->up, r;
  VectorMinusVector(&target, &eye, &f);
  QVGLU_Normalizef(&f);
  QVGLU_Normalizef(&u);
  Vector3CrossVector3(&f, &u, &r);
  QVGLU_Normalizef(&r);
  const MFloat ef = VectorDotVector(&eye, &f);
  MFloat(*p)[4] = pContext->frustum;
  // A plane is stored as normal and distance, with the normal pointing inward: a point p is inside
  // when normal · p + d >= 0.
  auto plane = [&](int i, const Vector3 &nrm, MFloat d) {
    p[i][0] = nrm.x, p[i][1] = nrm.y, p[i][2] = nrm.z, p[i][3] = d;
  };
  // The four side planes pass through the eye, so d follows from the eye alone. Dividing by len
  // gives a unit normal, provided f and the axis are perpendicular unit vectors.
  auto side = [&](int i, MFloat kf, const Vector3 &axis, MFloat ka, MFloat len) {
    Vector3 v = {(kf * f.x + ka * axis.x) / len, (kf * f.y + ka * axis.y) / len,
                 (kf * f.z + ka * axis.z) / len};
    plane(i, v, -VectorDotVector(&v, &eye));
  };
  // The near plane: a point n in front of the eye gives (ef + n) - (ef + n) = 0, and points
  // further along f are positive. The far plane after it is the same with the direction reversed.
  plane(0, f, -(ef + n));
  plane(1, Vector3{-f.x, -f.y, -f.z}, ef + farD);
  const MFloat lenH = std::sqrt(n * n + h * h);
  // Plane 2 is the lower side. A point at height -h on the near plane gives h * n + n * (-h) = 0,
  // and points above it are positive. Plane 3 mirrors it for the upper side.
  side(2, h, u, n, lenH);
  side(3, h, u, -n, lenH);
  // The stereo shift can make left and right differ in size, so each needs its own length, while
  // the upper and lower sides share lenH.
  side(4, -left, r, n, std::sqrt(n * n + left * left));
  side(5, right, r, -n, std::sqrt(n * n + right * right));

  // The key is stored together with the results it describes. An item without a node stores null
  // here, and the following item then can't reuse its camera.
  pContext->cameraKey = key;
  pContext->hLastCameraNode = key.hNode;
  std::memcpy(it->frustum, pContext->frustum, sizeof(it->frustum));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The draw step.

MRESULT QVGLProcess(QVGL_Context *pContext, MVoid *pItem) {
  // Sets the state common to both paths, then either hands over to s_CustomRender or turns the
  // item's features into a program key and draws with the matching generated program.
  if (!pContext || !pItem) return QVGL_ERR_NULL_ARG;
  const auto *it = static_cast<const QVAE_RenderItem *>(pItem);
  const MAnimMesh *mesh = it->pMesh;
  if (!mesh) return QVGL_ERR_NULL_ARG;
  // A nearly invisible item counts as success and leaves the GL state untouched.
  if (it->color[3] < kMinOpacity) return 0;
  if (mesh->positions.uOffset == 0 && !mesh->pInterleaved) return QVGL_ERR_NO_VERTEX_DATA;

  s_ItemViewport(pContext, it);
  s_BlendFunction(pContext);
  s_Crop(it);

  // This may release the whole packed table when the mesh isn't in it, so the result has to be
  // fetched once and used for the entire draw.
  const QVGL_VBOEntry *vbo = s_VBOEntry(pContext, mesh);
  if (it->lProgramKey != 0) return s_CustomRender(pContext, it, vbo);

  // Features of the item.
  const QVAE_TextureEntry *tex[QVAE_TEXTURE_SLOTS];
  for (int i = 0; i < QVAE_TEXTURE_SLOTS; ++i) tex[i] = s_Present(it, i);
  // Slot 0 feeds sampler2DNormal, slot 1 sampler2DMask and slot 3 sampler2DBack; slot 2 is the
  // reflection texture, handled separately.
  const bool N = tex[0], M = tex[1], B = tex[3];
  GLSL_ProgramKey key = {};
  // Opacity counts as translucent up to 254/255: 0.99 gives 252.45 and sets the flag, while 0.999
  // gives 254.75 and is drawn as opaque.
  key.alpha = 255.0f * it->color[3] <= 254.0f ? 1 : 0;
  // The back texture counts only along with the one of slot 0. Mask and back without it give type
  // 2, and back alone gives type 0, a plain colour.
  key.texType = N && B ? (M ? 5 : 4) : N && M ? 3 : N ? 1 : M ? 2 : 0;
  const bool normals = s_HasNormals(mesh);
  key.reflection = tex[2] && normals ? 1 : 0;
  // Blending is switched on only when something can be transparent: a mask, the item's opacity, or
  // a slot 0 or back texture in an RGBA format.
  const bool blend =
      pContext->blending && (M || key.alpha || (N && QvColorIsRgba32(tex[0]->dwColorID)) ||
                             (B && QvColorIsRgba32(tex[3]->dwColorID)));
  if (it->lLighting && normals && it->pLight) {
    const bool twoSided = it->lTwoSidedLighting != 0;
    // Light type 0 becomes 1, or 3 when two-sided; type 1 becomes 2 or 4. Any other type leaves
    // the item unlit.
    key.lightType = it->pLight->byLightType == 0   ? (twoSided ? 3 : 1)
                    : it->pLight->byLightType == 1 ? (twoSided ? 4 : 2)
                                                   : 0;
  }
  // One flag covers all slots. If just one rectangle selects, the others get an identity matrix
  // from s_TextureMatrix.
  if ((N && s_Selects(it->textures[0].rect)) || (M && s_Selects(it->textures[1].rect)))
    key.texMatrix = 1;
  else if (B)
    key.texMatrix = s_Selects(it->textures[3].rect) ? 1 : 0;
  // The limits are exclusive, so thresholds of 0 and 1 turn the test off.
  key.alphaTest = it->fAlphaTest > 0.0f && it->fAlphaTest < 1.0f ? 1 : 0;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(it->texOffset[i]) > 1e-4f) key.uvAnimation = 1;

  // The key is passed by address, and its index is used below to find the locations. s_Locations
  // therefore has to come after this call.
  const GLuint program = QVGL_BuildProgram(pContext, pContext->precision, &key);
  if (!program) return QVGL_ERR_PROGRAM;
  const MVoid *indices = nullptr;
  if (!s_Indices(pContext, mesh, vbo, &indices)) return QVGL_ERR_NO_VERTEX_DATA;
  const Locations *loc = s_Locations(pContext, key.index);
  if (!loc) return 4;
  glUseProgram(program);
  if (blend)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);

  if (pContext->depthTest) {
    glEnable(GL_DEPTH_TEST);
    // Modes 1 and 3 pass every depth test and write no depth, so such items cover each other in
    // drawing order. Modes 0 and 2 test and write; other modes keep the mask and function of the
    // previous draw.
    if (it->byProjectionMode == 1 || it->byProjectionMode == 3) {
      glDepthMask(GL_FALSE);
      glDepthFunc(GL_ALWAYS);
    } else if (it->byProjectionMode == 0 || it->byProjectionMode == 2) {
      glDepthMask(GL_TRUE);
      glDepthFunc(GL_LESS);
    }
  } else {
    glDisable(GL_DEPTH_TEST);
  }

  // Attributes.
  if (vbo) glBindBuffer(GL_ARRAY_BUFFER, pContext->vertexBuffer);
  bool on[A_COUNT] = {};
  on[A_POSITION] = s_IsBent(it) ? s_BentAttrib(loc->attrib[A_POSITION], it->pBent)
                                : s_Attrib(loc->attrib[A_POSITION], mesh, mesh->positions,
                                           vbo ? vbo->lPosition : -1);
  // The normal array is enabled only for programs that use normals, that is for lighting or
  // reflection.
  if (normals && (key.lightType != 0 || key.reflection))
    on[A_NORMAL] = s_Attrib(loc->attrib[A_NORMAL], mesh, mesh->normals, vbo ? vbo->lNormal : -1);
  // All textures of the item share the first coordinate set; they differ only through their
  // matrices.
  if (key.texType != 0 && mesh->lTexCoordSetCount > 0 && mesh->pTexCoords)
    on[A_TEXCOORD] =
        s_Attrib(loc->attrib[A_TEXCOORD], mesh, mesh->pTexCoords[0], vbo ? vbo->alTexCoord[0] : -1);
  if (vbo) glBindBuffer(GL_ARRAY_BUFFER, 0);

  // Uniforms of the features.
  const GLint *U = loc->uniform;
  if (key.alpha && U[U_ALPHA] >= 0) glUniform1f(U[U_ALPHA], it->color[3]);
  if (key.alphaTest && U[U_THRESHOLD] >= 0) glUniform1f(U[U_THRESHOLD], it->fAlphaTest);
  if (key.uvAnimation && key.texType != 0) s_Uniform3v(U[U_ANIM_TEX_UV], it->texOffset);

  // Textures, their units and matrices.
  Matrix_16 m;
  const bool texMatrix = key.texMatrix != 0;
  auto matrixOf = [&](GLint at, int slot) {
    // When the program has matrices, each one is set even if it is the identity, because a uniform
    // keeps its value from the previous draw with that program.
    if (!texMatrix || at < 0) return;
    s_TextureMatrix(it->textures[slot], tex[slot], &m);
    s_Matrix(at, m);
  };
  // The first unit left over by the item's other textures, which is where the reflection texture
  // goes.
  MInt32 effectUnit = 0;
  // Units are packed in the order of binding and don't follow the slots: in type 5 the mask from
  // slot 1 sits on unit 2, behind the back texture from slot 3.
  switch (key.texType) {
    case 0:
      s_Uniform3v(U[U_DEFAULT_COLOR], it->color);
      break;
    case 1:
      matrixOf(U[U_TEX_MATRIX], 0);
      s_BindUnit(0, tex[0]->dwGLName, it, U[U_SAMPLER_NORMAL]);
      effectUnit = 1;
      break;
    case 2:
      matrixOf(U[U_TEX_MATRIX], 1);
      s_BindUnit(0, tex[1]->dwGLName, it, U[U_SAMPLER_MASK]);
      s_Uniform3v(U[U_DEFAULT_COLOR], it->color);
      effectUnit = 1;
      break;
    case 3:
      matrixOf(U[U_TEX_MATRIX1], 0);
      matrixOf(U[U_TEX_MATRIX2], 1);
      s_BindUnit(0, tex[0]->dwGLName, it, U[U_SAMPLER_NORMAL]);
      s_BindUnit(1, tex[1]->dwGLName, it, U[U_SAMPLER_MASK]);
      effectUnit = 2;
      break;
    case 4:
      matrixOf(U[U_TEX_MATRIX1], 0);
      matrixOf(U[U_TEX_MATRIX2], 3);
      s_BindUnit(0, tex[0]->dwGLName, it, U[U_SAMPLER_NORMAL]);
      s_BindUnit(1, tex[3]->dwGLName, it, U[U_SAMPLER_BACK]);
      effectUnit = 2;
      break;
    default:
      matrixOf(U[U_TEX_MATRIX1], 0);
      matrixOf(U[U_TEX_MATRIX2], 3);
      matrixOf(U[U_TEX_MATRIX3], 1);
      s_BindUnit(0, tex[0]->dwGLName, it, U[U_SAMPLER_NORMAL]);
      s_BindUnit(1, tex[3]->dwGLName, it, U[U_SAMPLER_BACK]);
      s_BindUnit(2, tex[1]->dwGLName, it, U[U_SAMPLER_MASK]);
      effectUnit = 3;
      break;
  }
  // With texture type 0 the reflection texture is the only one and takes unit 0.
  if (key.reflection) s_BindUnit(effectUnit, tex[2]->dwGLName, it, U[U_SAMPLER_EFFECT]);
  if (effectUnit != 0 || key.reflection) glActiveTexture(GL_TEXTURE0);

  // Lighting.
  if (key.lightType != 0) {
    // The light has a single colour, which serves for ambient, diffuse and specular alike; the
    // material values make the difference.
    s_Uniform3v(U[U_LIGHT_AMBIENT], it->pLight->afColor);
    s_Uniform3v(U[U_LIGHT_DIFFUSE], it->pLight->afColor);
    s_Uniform3v(U[U_LIGHT_SPECULAR], it->pLight->afColor);
    if (const MAnimMaterial *mat = it->pMaterial) {
      s_Uniform3v(U[U_MATERIAL_AMBIENT], mat->afAmbient);
      s_Uniform3v(U[U_MATERIAL_DIFFUSE], mat->afDiffuse);
      s_Uniform3v(U[U_MATERIAL_SPECULAR], mat->afSpecular);
      if (U[U_MATERIAL_SHININESS] >= 0) glUniform1f(U[U_MATERIAL_SHININESS], mat->fShininess);
    } else {
      s_Uniform3(U[U_MATERIAL_AMBIENT], 0.1f, 0.1f, 0.1f);
      s_Uniform3(U[U_MATERIAL_DIFFUSE], 0.7f, 0.7f, 0.7f);
      s_Uniform3(U[U_MATERIAL_SPECULAR], 0.6f, 0.6f, 0.6f);
      if (U[U_MATERIAL_SHININESS] >= 0) glUniform1f(U[U_MATERIAL_SHININESS], 15.0f);
    }
    const bool point = key.lightType == 1 || key.lightType == 3;
    // The parameter is three floats of the column-major matrix: from index 12, its translation,
    // for light types 1 and 3, and from index 4, its second column, for 2 and 4. Without a matrix
    // fixed values are used.
    if (const Matrix_16 *lm = it->pLightMatrix)
      s_Uniform3v(U[U_LIGHT_PARAMETER], point ? &lm->m[12] : &lm->m[4]);
    else if (point)
      s_Uniform3(U[U_LIGHT_PARAMETER], 1.0f, 3.5f, -2.5f);
    else
      s_Uniform3(U[U_LIGHT_PARAMETER], 0.0f, 3.0f, -3.0f);
  }

  // Matrices: a bent item's vertices are already in world space.
  s_Matrix(U[U_MODEL], s_IsBent(it) ? s_Identity() : it->model);
  s_Matrix(U[U_VIEW], pContext->viewMatrix);
  s_Matrix(U[U_PROJECTION], pContext->projectionMatrix);

  const GLsizei count = s_IndexCount(mesh);
  // A bent item is drawn twice, one side per pass, so that its two sides are blended in a fixed
  // order. With lBentDraw at 1 the first pass culls the back faces and thus draws the front ones;
  // otherwise the back faces come first.
  if (s_IsBent(it)) {
    glEnable(GL_CULL_FACE);
    const bool backFirst = it->lBentDraw == 1;
    glCullFace(backFirst ? GL_BACK : GL_FRONT);
    if (count > 0) glDrawElements(pContext->primitiveMode, count, GL_UNSIGNED_SHORT, indices);
    glCullFace(backFirst ? GL_FRONT : GL_BACK);
    if (count > 0) glDrawElements(pContext->primitiveMode, count, GL_UNSIGNED_SHORT, indices);
    glDisable(GL_CULL_FACE);
  } else {
    s_ContextCulling(pContext);
    if (count > 0) glDrawElements(pContext->primitiveMode, count, GL_UNSIGNED_SHORT, indices);
  }

  for (int i = 0; i < A_COUNT; ++i)
    if (on[i]) glDisableVertexAttribArray(static_cast<GLuint>(loc->attrib[i]));
  // Later draws without a packed table pass index addresses in client memory, which GL would take
  // for offsets if this buffer stayed bound.
  if (vbo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Mesh packing.

namespace {

// Performs the same release as s_VBOEntry does for an unknown mesh. Everything is reset to zero or
// null, so draws fall back to the meshes' own arrays.
void s_DropVBO(QVGL_Context *ctx) {
  if (ctx->vertexBuffer) glDeleteBuffers(1, &ctx->vertexBuffer);
  if (ctx->indexBuffer) glDeleteBuffers(1, &ctx->indexBuffer);
  ctx->vertexBuffer = ctx->indexBuffer = 0;
  MMemFree(nullptr, ctx->pVBOTable);
  ctx->pVBOTable = nullptr;
  ctx->vboTableCount = 0;
}

inline MInt32 s_Offset(MInt64 base, uintptr_t field) {
  return static_cast<MInt32>(base + static_cast<MInt64>(field));
}

}  // namespace

// Packs the meshes of all models into one vertex and one index buffer. The result is 0 in every
// case; when packing isn't possible there is simply no table, and s_VBOEntry returns null.
MRESULT QVGLCreateVBO(QVGL_Context *pContext, const MAnim3DModel *pModels, MInt32 modelCount) {
  if (!pContext || !pModels || modelCount <= 0) return 0;
  // These checks come before the old table is dropped, so a call refused here leaves the existing
  // buffers in use. A failure further down leaves none.
  if (pModels[0].lMeshCount <= 0 || !pModels[0].pMeshes || !pModels[0].pMeshes[0].pInterleaved)
    return 0;
  s_DropVBO(pContext);
  MInt64 meshes = 0;
  for (MInt32 i = 0; i < modelCount; ++i)
    if (pModels[i].lMeshCount > 0 && pModels[i].pMeshes) meshes += pModels[i].lMeshCount;
  // The upper limit of 1048576 meshes bounds the size of the table allocation.
  if (meshes <= 0 || meshes > 0x100000) return 0;
  auto *table = static_cast<QVGL_VBOEntry *>(
      MMemAlloc(nullptr, static_cast<MDWord>(meshes * static_cast<MInt64>(sizeof(QVGL_VBOEntry)))));
  if (!table) return 0;

  // Each mesh's interleaved block goes in whole (stride x vertices bytes); its fields keep the
  // offsets their descriptors give inside a vertex.
  MInt64 vertexBytes = 0, indexBytes = 0;
  MInt32 n = 0;
  bool ok = true;
  for (MInt32 i = 0; i < modelCount && ok; ++i) {
    if (pModels[i].lMeshCount <= 0 || !pModels[i].pMeshes) continue;
    for (MInt32 k = 0; k < pModels[i].lMeshCount; ++k) {
      const MAnimMesh &mesh = pModels[i].pMeshes[k];
      const MInt64 block = static_cast<MInt64>(mesh.positions.lStride) * mesh.lVertexCount;
      // Three indices of two bytes per triangle: 12 triangles take 72 bytes.
      const MInt64 idx = static_cast<MInt64>(mesh.lTriangleCount) * 6;
      // One unsuitable mesh abandons the whole packing, since a partial table would be given up
      // anyway at the first draw of a mesh it lacks. The size limits keep both buffers within
      // 32-bit offsets.
      if (!mesh.pInterleaved || !mesh.indices.pData || block <= 0 || idx < 0 ||
          vertexBytes + block > 0x7FFFFFFF || indexBytes + idx > 0x7FFFFFFF) {
        ok = false;
        break;
      }
      QVGL_VBOEntry &e = table[n++];
      // The table refers to the caller's mesh and doesn't copy it, so the model's mesh array has
      // to stay at its address while the table is in use.
      e.pMesh = &mesh;
      e.lPosition = s_Offset(vertexBytes, mesh.positions.uOffset);
      e.lNormal = s_HasNormals(&mesh) ? s_Offset(vertexBytes, mesh.normals.uOffset) : -1;
      for (int t = 0; t < 5; ++t)
        e.alTexCoord[t] = t < mesh.lTexCoordSetCount && mesh.pTexCoords
                              ? s_Offset(vertexBytes, mesh.pTexCoords[t].uOffset)
                              : -1;
      e.lIndex = static_cast<MInt32>(indexBytes);
      // Blocks are rounded up to four bytes so that every mesh starts aligned: a block of 30 bytes
      // moves the next start on by 32.
      vertexBytes += (block + 3) & ~static_cast<MInt64>(3);
      indexBytes += idx;
    }
  }
  if (!ok) {
    MMemFree(nullptr, table);
    return 0;
  }
  glGenBuffers(1, &pContext->vertexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, pContext->vertexBuffer);
  // This only reserves the storage; the loop below fills it mesh by mesh at the offsets already
  // worked out.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes), nullptr, GL_STATIC_DRAW);
  glGenBuffers(1, &pContext->indexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pContext->indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), nullptr,
               GL_STATIC_DRAW);
  for (MInt32 i = 0; i < n; ++i) {
    const QVGL_VBOEntry &e = table[i];
    const MAnimMesh &mesh = *e.pMesh;
    const MInt64 block = static_cast<MInt64>(mesh.positions.lStride) * mesh.lVertexCount;
    // Taking the position offset away again gives the start of the block. For a block at 96 with
    // positions 12 bytes into the vertex, lPosition is 108 and the copy goes to 96.
    glBufferSubData(GL_ARRAY_BUFFER, e.lPosition - static_cast<MInt64>(mesh.positions.uOffset),
                    static_cast<GLsizeiptr>(block), mesh.pInterleaved);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, e.lIndex,
                    static_cast<GLsizeiptr>(mesh.lTriangleCount) * 6, mesh.indices.pData);
  }
  // From here the context owns the table, and s_DropVBO or s_VBOEntry frees it.
  pContext->pVBOTable = table;
  pContext->vboTableCount = n;
  return 0;
}
