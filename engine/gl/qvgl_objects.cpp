// The GL layer's programs and textures: shader texts compiled and linked, the program cache of
// generated programs and of programs built from host texts (kept to be built again after a
// surface loss), and texture uploads of plain and compressed bitmaps.
#include <GLES2/gl2.h>

#include <cstddef>
#include <cstring>

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_internal.h"
#include "imaging/bitmap/qvcolor_table.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Upload formats.

// GL format and type of an uploadable colour ID; false for a compressed one.
bool s_GLPixmapType(MUInt32 colorId, GLenum *format, GLenum *type, MInt32 *bytes) {
  switch (colorId) {
    case QVCOLOR_RGB565:
    case QVCOLOR_BGR565:
      *format = GL_RGB, *type = GL_UNSIGNED_SHORT_5_6_5;
      break;
    case QVCOLOR_RGB888:
    case QVCOLOR_BGR888:
      *format = GL_RGB, *type = GL_UNSIGNED_BYTE;
      break;
    case QVCOLOR_GRAY8:
      *format = GL_ALPHA, *type = GL_UNSIGNED_BYTE;
      break;
    default:
      if (!QvColorIsRgba32(colorId)) return false;
      *format = GL_RGBA, *type = GL_UNSIGNED_BYTE;
      break;
  }
  *bytes = QvColorBytesPerPixel(colorId);
  return true;
}

// Any other ID names a GL compressed format itself; the texture payload holds ETC1 blocks.
inline GLenum s_CompressedFormat(MUInt32 colorId) {
  return colorId == QVCOLOR_TEXTURE_PAYLOAD ? 0x8D64 /* GL_ETC1_RGB8_OES */
                                            : static_cast<GLenum>(colorId);
}

// Bytes of one level of a compressed format whose block layout is known; -1 for a format the
// layer cannot size (the driver then judges the payload alone).
MInt64 s_CompressedImageBytes(GLenum format, MInt64 w, MInt64 h) {
  const MInt64 blocks4x4 = ((w + 3) / 4) * ((h + 3) / 4);
  switch (format) {
    case 0x8D64:  // ETC1
    case 0x83F0:
    case 0x83F1:  // DXT1 RGB, RGBA
    case 0x9270:
    case 0x9271:  // EAC R11, signed R11
    case 0x9274:
    case 0x9275:  // ETC2 RGB8, sRGB8
    case 0x9276:
    case 0x9277:  // ETC2 punch-through alpha
    case 0x8C92:  // ATC RGB
      return blocks4x4 * 8;
    case 0x83F2:
    case 0x83F3:  // DXT3, DXT5
    case 0x9272:
    case 0x9273:  // EAC RG11, signed RG11
    case 0x9278:
    case 0x9279:  // ETC2 RGBA8 EAC, sRGB8 alpha8
    case 0x8C93:
    case 0x87EE:  // ATC explicit, interpolated alpha
      return blocks4x4 * 16;
    case 0x8C00:
    case 0x8C02:  // PVRTC 4 bits per pixel
      return ((w > 8 ? w : 8) * (h > 8 ? h : 8) * 4 + 7) / 8;
    case 0x8C01:
    case 0x8C03:  // PVRTC 2 bits per pixel
      return ((w > 16 ? w : 16) * (h > 8 ? h : 8) * 2 + 7) / 8;
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------------------------
// Programs.

GLuint s_LoadShader(GLenum kind, const MChar *text, MChar *log, MDWord logSize) {
  GLuint shader = glCreateShader(kind);
  if (!shader) return 0;
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    if (log && logSize > 0) {
      log[0] = 0;
      glGetShaderInfoLog(shader, static_cast<GLsizei>(logSize > 0x7FFFFFFF ? 0x7FFFFFFF : logSize),
                         nullptr, log);
    }
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Compiles both texts and links them; 0 and the layer's code in *code on failure (the compile
// log, or the link log, in log).
GLuint s_CompileAndLink(const MChar *vertText, const MChar *fragText, MChar *log, MDWord logSize,
                        MRESULT *code) {
  const GLuint vert = s_LoadShader(GL_VERTEX_SHADER, vertText, log, logSize);
  if (!vert) {
    *code = QVGL_ERR_VERTEX_SHADER;
    return 0;
  }
  const GLuint frag = s_LoadShader(GL_FRAGMENT_SHADER, fragText, log, logSize);
  if (!frag) {
    glDeleteShader(vert);
    *code = QVGL_ERR_FRAGMENT_SHADER;
    return 0;
  }
  const GLuint program = glCreateProgram();
  if (!program) {
    glDeleteShader(vert);
    glDeleteShader(frag);
    *code = QVGL_ERR_CREATE_PROGRAM;
    return 0;
  }
  glAttachShader(program, vert);
  glAttachShader(program, frag);
  glLinkProgram(program);
  glDeleteShader(vert);
  glDeleteShader(frag);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    if (log && logSize > 0) {
      log[0] = 0;
      glGetProgramInfoLog(
          program, static_cast<GLsizei>(logSize > 0x7FFFFFFF ? 0x7FFFFFFF : logSize), nullptr, log);
    }
    glDeleteProgram(program);
    *code = QVGL_ERR_PROGRAM;
    return 0;
  }
  *code = 0;
  return program;
}

void s_FreeBuiltTexts(QVGL_Context *ctx, MInt32 entry) {
  if (entry < QVGL_BUILT_PROGRAM_FIRST || entry >= QVGL_PROGRAM_CACHE_SIZE) return;
  MChar *&texts = ctx->builtTexts[entry - QVGL_BUILT_PROGRAM_FIRST];
  MMemFree(nullptr, texts);
  texts = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Program cache.

MUInt32 QVGL_BuildProgram(QVGL_Context *pContext, MInt32 precision, GLSL_ProgramKey *pKey) {
  if (!pContext || !pKey) return 0;
  const MInt32 index = GLSL_GetPropramIndex(pKey);
  if (index < 0 || index >= QVGL_GENERATED_PROGRAMS) return 0;
  if (pContext->programs[index]) return pContext->programs[index];

  MChar vertText[GLSL_VERT_BUFFER_SIZE] = {};
  MChar fragText[GLSL_FRAG_BUFFER_SIZE] = {};
  if (GLSL_ComposeVertCode(pKey, precision, vertText) <= 0) return 0;
  if (GLSL_ComposeFragCode(pKey, 0, fragText) <= 0) return 0;
  MRESULT code = 0;
  const GLuint program = s_CompileAndLink(vertText, fragText, nullptr, 0, &code);
  if (!program) return 0;
  pContext->programs[index] = program;
  return program;
}

void QVGL_DeleteAllPrograms(QVGL_Context *pContext) {
  if (!pContext) return;
  for (MUInt32 &name : pContext->programs) QVGL_DeleteProgramName(&name);
  QVGL_ForgetLocations(pContext);
}

GLuint QVGL_CompileAndLink(const MChar *vertText, const MChar *fragText, MChar *log, MDWord logSize,
                           MRESULT *code) {
  return s_CompileAndLink(vertText, fragText, log, logSize, code);
}

MRESULT QVGLBuildGLSL(QVGL_Context *pContext, const QVGL_ShaderTexts *pTexts, MInt32 *pSlot,
                      MChar *pLog, MDWord logSize) {
  if (!pContext || !pContext->ready || !pTexts || !pTexts->pVertex || !pTexts->pFragment || !pSlot)
    return QVGL_ERR_NULL_ARG;
  MInt32 slot = -1;
  for (MInt32 i = QVGL_BUILT_PROGRAM_FIRST; i < QVGL_PROGRAM_CACHE_SIZE; ++i)
    if (!pContext->programs[i] && !pContext->builtTexts[i - QVGL_BUILT_PROGRAM_FIRST]) {
      slot = i;
      break;
    }
  if (slot < 0) return QVGL_ERR_NO_PROGRAM_SLOT;
  // The texts are kept with the slot (one block: vertex text, zero, fragment text, zero).
  const size_t vertBytes = std::strlen(pTexts->pVertex) + 1;
  const size_t fragBytes = std::strlen(pTexts->pFragment) + 1;
  if (vertBytes + fragBytes > 0x7FFFFFFFu) return QVGL_ERR_INVALID_PARAM;
  auto *texts =
      static_cast<MChar *>(MMemAlloc(nullptr, static_cast<MDWord>(vertBytes + fragBytes)));
  if (!texts) return 4;
  MMemCpy(texts, pTexts->pVertex, static_cast<MDWord>(vertBytes));
  MMemCpy(texts + vertBytes, pTexts->pFragment, static_cast<MDWord>(fragBytes));
  MRESULT code = 0;
  const GLuint program = s_CompileAndLink(pTexts->pVertex, pTexts->pFragment, pLog, logSize, &code);
  if (!program) {
    MMemFree(nullptr, texts);
    return code;
  }
  pContext->programs[slot] = program;
  pContext->builtTexts[slot - QVGL_BUILT_PROGRAM_FIRST] = texts;
  *pSlot = slot;
  return 0;
}

GLuint QVGL_RebuildBuiltProgram(QVGL_Context *ctx, MInt32 entry) {
  if (!ctx || entry < QVGL_BUILT_PROGRAM_FIRST || entry >= QVGL_PROGRAM_CACHE_SIZE) return 0;
  if (ctx->programs[entry]) return ctx->programs[entry];
  const MChar *texts = ctx->builtTexts[entry - QVGL_BUILT_PROGRAM_FIRST];
  if (!texts) return 0;
  MRESULT code = 0;
  const GLuint program = s_CompileAndLink(texts, texts + std::strlen(texts) + 1, nullptr, 0, &code);
  ctx->programs[entry] = program;
  QVGL_ForgetEntryLocations(ctx, entry);
  return program;
}

MRESULT QVGLDeleteGLSL(QVGL_Context *pContext, MInt32 slot) {
  if (!pContext || slot == 0) return QVGL_ERR_NULL_ARG;
  if (slot < 0 || slot >= QVGL_PROGRAM_CACHE_SIZE) return QVGL_ERR_INVALID_PARAM;
  QVGL_DeleteProgramName(&pContext->programs[slot]);
  s_FreeBuiltTexts(pContext, slot);
  QVGL_ForgetEntryLocations(pContext, slot);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Textures.

MRESULT QVGLInsertTexture(QVGL_Context *pContext, const MBITMAP *pBitmap, MUInt32 *pTexture,
                          const MByte *pUploadOption) {
  if (!pContext || !pBitmap || !pTexture) return QVGL_ERR_NULL_ARG;
  if (!pContext->ready) return QVGL_ERR_NOT_READY;
  GLenum format = 0, type = 0;
  MInt32 bpp = 0;
  const bool plain = s_GLPixmapType(pBitmap->colorId, &format, &type, &bpp);
  const GLint alignment = pUploadOption ? *pUploadOption : 4;
  // Rows that GL would read past the end of the bitmap's lines are refused.
  const MInt64 rowBytes = static_cast<MInt64>(pBitmap->width) * bpp;
  if (plain && pBitmap->plane[0] && pBitmap->height > 0 && pBitmap->pitch[0] < rowBytes)
    return QVGL_ERR_INVALID_PARAM;
  MInt64 compressedNeed = -1;
  if (!plain) {
    if (!pBitmap->plane[0] || pBitmap->width <= 0 || pBitmap->height <= 0 || pBitmap->pitch[0] <= 0)
      return QVGL_ERR_INVALID_PARAM;
    compressedNeed = s_CompressedImageBytes(s_CompressedFormat(pBitmap->colorId), pBitmap->width,
                                            pBitmap->height);
    if (compressedNeed > pBitmap->pitch[0]) return QVGL_ERR_INVALID_PARAM;
  }
  QVGL_DrainErrors();
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  GLuint name = 0;
  glGenTextures(1, &name);
  *pTexture = name;
  glBindTexture(GL_TEXTURE_2D, name);
  if (plain) {
    const MInt64 glRow =
        alignment > 0 ? (rowBytes + alignment - 1) / alignment * alignment : rowBytes;
    if (!pBitmap->plane[0] || glRow == pBitmap->pitch[0] || pBitmap->height <= 0) {
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), pBitmap->width, pBitmap->height, 0,
                   format, type, pBitmap->plane[0]);
    } else {
      // The bitmap's pitch is not the row length GL assumes: upload it line by line.
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), pBitmap->width, pBitmap->height, 0,
                   format, type, nullptr);
      for (MInt32 row = 0; row < pBitmap->height; ++row)
        glTexSubImage2D(
            GL_TEXTURE_2D, 0, 0, row, pBitmap->width, 1, format, type,
            pBitmap->plane[0] + static_cast<size_t>(row) * static_cast<size_t>(pBitmap->pitch[0]));
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) return error;
  } else {
    // The payload (first plane, its size in the first pitch) must hold what the dimensions
    // need; GL then reads exactly that many bytes and never past a short buffer.
    const GLenum internal = s_CompressedFormat(pBitmap->colorId);
    GLsizei size = pBitmap->pitch[0];
    if (compressedNeed >= 0) size = static_cast<GLsizei>(compressedNeed);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, internal, pBitmap->width, pBitmap->height, 0, size,
                           pBitmap->plane[0]);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
      glDeleteTextures(1, &name);
      *pTexture = 0;
      return error;
    }
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return glGetError();
}

MRESULT QVGLUpdateSubTexture(QVGL_Context *pContext, MUInt32 texture, MInt32 x, MInt32 y,
                             const MBITMAP *pBitmap) {
  if (!pContext || !pBitmap) return QVGL_ERR_NULL_ARG;
  if (!pContext->ready) return QVGL_ERR_NOT_READY;
  GLenum format = 0, type = 0;
  MInt32 bpp = 0;
  if (!s_GLPixmapType(pBitmap->colorId, &format, &type, &bpp)) return QVGL_ERR_SUBIMAGE_FORMAT;
  const MInt64 rowBytes = static_cast<MInt64>(pBitmap->width) * bpp;
  if (!pBitmap->plane[0] || (pBitmap->height > 0 && pBitmap->pitch[0] < rowBytes))
    return QVGL_ERR_INVALID_PARAM;
  QVGL_DrainErrors();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  const MInt64 glRow =
      alignment > 0 ? (rowBytes + alignment - 1) / alignment * alignment : rowBytes;
  if (pContext->rowUpload || (pBitmap->height > 1 && glRow != pBitmap->pitch[0])) {
    // Row by row (also whenever the bitmap's pitch is not the row length GL would assume).
    for (MInt32 row = 0; row < pBitmap->height; ++row)
      glTexSubImage2D(
          GL_TEXTURE_2D, 0, x, y + row, pBitmap->width, 1, format, type,
          pBitmap->plane[0] + static_cast<size_t>(row) * static_cast<size_t>(pBitmap->pitch[0]));
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, pBitmap->width, pBitmap->height, format, type,
                    pBitmap->plane[0]);
  }
  return glGetError();
}

MRESULT QVGLDelTexture(QVGL_Context *pContext, MUInt32 texture) {
  if (!pContext) return QVGL_ERR_NULL_ARG;
  const GLenum pending = glGetError();
  glBindTexture(GL_TEXTURE_2D, 0);
  const GLuint name = texture;
  glDeleteTextures(1, &name);
  return pending;
}
