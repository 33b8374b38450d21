// GLSL ES 2.0 program texts of the engine, composed from fixed segments chosen by the key.
// Every line ends with CR LF and every segment is followed by one more CR LF. The texts are
// part of the engine's interface (custom shaders are written against their names and layout):
// keep them byte for byte.
#include "engine/gl/glsl_shader.h"

#include "platform/qv_strutil.h"

namespace {

// clang-format off
static const char *const kVsPrecision[3] = {
    "//main_segment1 low precision\r\n"
    "precision lowp float;\r\n"
    "precision lowp int;\r\n",
    "//main_segment1 medium precision\r\n"
    "precision mediump float;\r\n"
    "precision mediump int;\r\n",
    "//main_segment1 high precision\r\n"
    "precision highp float;\r\n"
    "precision highp int;\r\n"};

// Part of every vertex text. It must come before kVsLightLib, because CalcSpecular there reads
// u_View and GLSL needs a name declared before its use.
static const char kVsMatrices[] =
    "//matrix definition\r\n"
    "attribute vec3    a_position;\r\n"
    "\r\n"
    "uniform   mat4    u_Projection;\r\n"
    "uniform   mat4    u_View;\r\n"
    "uniform   mat4    u_Model;\r\n";

// Indexed by tex in GLSL_ComposeVertCode: 0 untextured, 1 uv animation, 2 plain copy. Entry 1 also
// declares rotMat, texCoord, centerPos and rotAng as globals that kVsTexBody[1] assigns, so both
// arrays must be read with the same index.
static const char *const kVsTexDecl[3] = {
    "//No texCoord definition\r\n",
    "\t//texCoord segment 1 texture uv animation\r\n"
    "\tuniform   vec3 u_AnimTexUV;\r\n"
    "\tattribute vec2 a_texCoord;\r\n"
    "\tvarying   vec2 v_texCoord;\r\n"
    "\tmat2 rotMat;\r\n"
    "\tvec2 texCoord;\r\n"
    "\tvec2 centerPos;\r\n"
    "\tfloat rotAng;\r\n"
    "\t\r\n",
    "//texCoord segment1\r\n"
    "attribute vec2    a_texCoord;\r\n"
    "varying   vec2    v_texCoord;\r\n"
    "\r\n"};

// Entry 1 is needed by lighting and by reflection alike, since kVsLightBody and kVsEffectBody both
// read a_normal. Declaring it here once keeps a key with both features from declaring it twice.
static const char *const kVsNormalDecl[2] = {
    "//No normal definition\r\n",
    "//normal definition\r\n"
    "attribute vec3    a_normal;\r\n"};

// The varying is written by kVsEffectBody[1] and read by the fragment side, so its name and type
// must stay equal to those in kFsEffect[1].
static const char *const kVsEffectDecl[2] = {
    "//No effect\r\n",
    "//effect segment1 reflection\r\n"
    "varying   vec2    v_texCoordEnv;\r\n"};

// One library serves the four lit kinds; only the code in kVsLightBody differs. CalcSpecular takes
// world space vectors and turns them into view space, where the camera sits at the origin and
// -vVertex therefore points to it. Direction vectors use w 0 so that the view translation does not
// shift them. vSpecu is zeroed first because an out parameter is otherwise undefined when the
// surface faces away from the light and the branch is skipped.
static const char *const kVsLightLib[2] = {
    "//No lighting\r\n",
    "varying vec3\tv_Illum;\r\n"
    "varying vec3\tv_Specu;\r\n"
    "\r\n"
    "uniform lowp vec3 light_parameter;\r\n"
    "uniform lowp vec3 light_ambient;\r\n"
    "uniform lowp vec3 light_diffuse;\r\n"
    "uniform lowp vec3 light_specular;\r\n"
    "\r\n"
    "uniform lowp vec3 material_ambient;\r\n"
    "uniform lowp vec3 material_diffuse;\r\n"
    "uniform lowp vec3 material_specular;\r\n"
    "uniform float material_shininess;\r\n"
    "\r\n"
    "void CalcAmbientAndDiffuse(vec3 vNormal, vec3 vLightDir, out vec3 vIllum)\r\n"
    "{\r\n"
    "\t// Ambient\r\n"
    "\tlowp vec3 ambient  = light_ambient * material_ambient;\r\n"
    "\t// Diffuse\r\n"
    "\tlowp vec3 diffuse  = light_diffuse * material_diffuse;\r\n"
    "\tdiffuse *= max(0.0, dot(vNormal, vLightDir));\r\n"
    "\t\r\n"
    "\tvIllum = ambient + diffuse;\r\n"
    "}\r\n"
    "\r\n"
    "void CalcSpecular(vec3 vVertex, vec3 vNormal, vec3 vLightDir, out vec3 vSpecu)\r\n"
    "{\r\n"
    "\tvSpecu = vec3(0.0);\r\n"
    "\tfloat angleCos = dot(vNormal, vLightDir);\r\n"
    "\tif (angleCos > 0.0) {\r\n"
    "\t\tvLightDir\t= vec3(u_View * vec4(vLightDir, 0.0));\r\n"
    "\t\tvNormal\t \t= vec3(u_View * vec4(vNormal, 0.0));\r\n"
    "\t\tvVertex\t\t= vec3(u_View * vec4(vVertex, 1.0));\r\n"
    "\t\t\r\n"
    "\t\tvec3 reflectline = reflect(-vLightDir, vNormal);\r\n"
    "\t\tvec3 VertextoCamara = normalize(-vVertex);\r\n"
    "\t\tfloat specuCoeff = max(0.0, dot(VertextoCamara, reflectline));\r\n"
    "\t\tvSpecu = light_specular * material_specular;\r\n"
    "\t\tvSpecu *= pow(specuCoeff, material_shininess);\r\n"
    "\t\tvSpecu = abs(vSpecu);\r\n"
    "\t}\r\n"
    "}\r\n"
    "\r\n"};

// Opens main() without closing it; the closing brace is in the format string of
// GLSL_ComposeVertCode. All body segments must therefore come after this one, and all declarations
// of functions, attributes and varyings before it.
static const char kVsMain[] =
    "//main segment2\r\n"
    "void main()\r\n"
    "{\r\n"
    "\tgl_Position    = u_Projection * u_View * u_Model * vec4(a_position, 1.0);\r\n";

// Entry 1 turns the coordinate about the texture centre by u_AnimTexUV.z radians, then adds the xy
// offset, which is thus not rotated itself. The turn is skipped while the angle is within -0.5 to
// 0.5. GLSL indexes matrices by column first, so x' = cos*x + sin*y and y' = -sin*x + cos*y. With
// a quarter turn, (1.0, 0.5) becomes (0.5, 0) from the centre, then (0, -0.5), and ends at (0.5,
// 0.0).
static const char *const kVsTexBody[3] = {
    "//No texCoord definition\r\n",
    "\t// texCoord segment 2 texturen uv animation\r\n"
    "\ttexCoord \t= a_texCoord;\r\n"
    "\tcenterPos \t= vec2(0.5, 0.5);\r\n"
    "\trotAng \t= u_AnimTexUV.z;\r\n"
    "\tif(abs(rotAng) > 0.5)\r\n"
    "\t{\r\n"
    "\t\trotMat[0][0] = cos(rotAng);\r\n"
    "\t\trotMat[1][0] = sin(rotAng);\r\n"
    "\t\trotMat[0][1] =-sin(rotAng);\r\n"
    "\t\trotMat[1][1] = cos(rotAng);\r\n"
    "\t\ttexCoord = texCoord - centerPos;\r\n"
    "\t\ttexCoord = rotMat * texCoord;\r\n"
    "\t\ttexCoord = texCoord + centerPos;\r\n"
    "\t}\r\n"
    "\ttexCoord.x = texCoord.x + u_AnimTexUV.x;\r\n"
    "\ttexCoord.y = texCoord.y + u_AnimTexUV.y;\r\n"
    "\tv_texCoord = texCoord;\r\n"
    "\t\r\n",
    "//texCoord segment2\r\n"
    "\tv_texCoord     = a_texCoord;\r\n"
    "\t\r\n"};

// The w of 0 drops translation, and the scale and bias map view space xy from -1..1 to 0..1. A
// unit normal pointing straight at the camera, (0, 0, 1), gives (0.5, 0.5), the middle of the
// effect texture.
static const char *const kVsEffectBody[2] = {
    "//No effect\r\n",
    "\t//effect segment2 reflection\r\n"
    "\tv_texCoordEnv = 0.5 + (u_View * u_Model * vec4(a_normal, 0.0)).xy * 0.5;\r\n"};

// Indexed directly by lightType, so the order must follow the header. Entries 1 and 3 treat
// light_parameter as a position and subtract the vertex; entries 2 and 4 use it as a direction
// towards the light. Entries 3 and 4 light the normal and its negation and add the results. If the
// front dot product is 0.6, the back one is -0.6 and is clamped to 0, so only the side turned to
// the light adds diffuse light.
static const char *const kVsLightBody[5] = {
    "//No lighting\r\n",
    "\tvec3 vVertex\t= vec3(u_Model * vec4(a_position, 1.0));\r\n"
    "\tvec3 vLightDir\t= normalize(light_parameter - vVertex);\r\n"
    "\t\r\n"
    "\tvec3 vNormal = normalize(vec3(u_Model * vec4(a_normal, 0.0)));\r\n"
    "\tCalcAmbientAndDiffuse(vNormal, vLightDir, v_Illum);\r\n"
    "\tCalcSpecular(vVertex, vNormal, vLightDir, v_Specu);\r\n",
    "\tvec3 vVertex\t= vec3(u_Model * vec4(a_position, 1.0));\r\n"
    "\tvec3 vLightDir\t= normalize(light_parameter);\r\n"
    "\t\r\n"
    "\tvec3 vNormal = normalize(vec3(u_Model * vec4(a_normal, 0.0)));\r\n"
    "\tCalcAmbientAndDiffuse(vNormal, vLightDir, v_Illum);\r\n"
    "\tCalcSpecular(vVertex, vNormal, vLightDir, v_Specu);\r\n",
    "\tvec3 vVertex\t= vec3(u_Model * vec4(a_position, 1.0));\r\n"
    "\tvec3 vLightDir\t= normalize(light_parameter - vVertex);\r\n"
    "\t\r\n"
    "\tvec3 v_frontIllum;\r\n"
    "\tvec3 v_frontSpecu;\r\n"
    "\tvec3 vfrontNormal = normalize(vec3(u_Model * vec4(a_normal, 0.0)));\r\n"
    "\tCalcAmbientAndDiffuse(vfrontNormal, vLightDir, v_frontIllum);\r\n"
    "\tCalcSpecular(vVertex, vfrontNormal, vLightDir, v_frontSpecu);\r\n"
    "\t// backface lighting\r\n"
    "\tvec3 v_backIllum;\r\n"
    "\tvec3 v_backSpecu;\r\n"
    "\tvec3 backNormal = normalize(vec3(u_Model * vec4(-a_normal, 0.0)));\r\n"
    "\tCalcAmbientAndDiffuse(backNormal, vLightDir, v_backIllum);\r\n"
    "\tCalcSpecular(vVertex, backNormal, vLightDir, v_backSpecu);\r\n"
    "\tv_Illum = v_frontIllum + v_backIllum;\r\n"
    "\tv_Specu = v_frontSpecu + v_backSpecu;\r\n",
    "\t//lighting segment 2 directional\r\n"
    "\tvec3 vVertex\t= vec3(u_Model * vec4(a_position, 1.0));\r\n"
    "\tvec3 vLightDir\t= normalize(light_parameter);\r\n"
    "\t\r\n"
    "\tvec3 v_frontIllum;\r\n"
    "\tvec3 v_frontSpecu;\r\n"
    "\tvec3 vfrontNormal = normalize(vec3(u_Model * vec4(a_normal, 0.0)));\r\n"
    "\tCalcAmbientAndDiffuse(vfrontNormal, vLightDir, v_frontIllum);\r\n"
    "\tCalcSpecular(vVertex, vfrontNormal, vLightDir, v_frontSpecu);\r\n"
    "\t// backface lighting\r\n"
    "\tvec3 v_backIllum;\r\n"
    "\tvec3 v_backSpecu;\r\n"
    "\tvec3 backNormal = normalize(vec3(u_Model * vec4(-a_normal, 0.0)));\r\n"
    "\tCalcAmbientAndDiffuse(backNormal, vLightDir, v_backIllum);\r\n"
    "\tCalcSpecular(vVertex, backNormal, vLightDir, v_backSpecu);\r\n"
    "\tv_Illum = v_frontIllum + v_backIllum;\r\n"
    "\tv_Specu = v_frontSpecu + v_backSpecu;\r\n"};

// Must stay first in the fragment text: GLSL ES gives floats no default precision in fragment
// shaders, so the float uniforms and varyings declared after it would not compile without this.
static const char kFsHead[] =
    "//main segment 1\r\n"
    "precision mediump float;\r\n"
    "precision mediump int;\r\n";

// Chosen by the same flag as kFsAlphaBody, which reads u_Alpha.
static const char *const kFsAlpha[2] = {
    "//No alpha\r\n",
    "uniform  float  u_Alpha;\r\n"
    "\r\n"};

// Chosen by the same flag as kFsAlphaTestBody, which compares against u_threshold.
static const char *const kFsAlphaTest[2] = {
    "//No alpha test\r\n",
    "//alpha test segment 1 threshold definition\r\n"
    "uniform float\t\tu_threshold;\r\n"};

// Both varyings must match those in kVsLightLib[1] by name and type, or the program will not link.
// The two sides stay in step because each composer picks entry 1 whenever lightType is not 0.
static const char *const kFsLight[2] = {
    "//No lighting\r\n",
    "//lighting segment 1\r\n"
    "varying vec3      v_Illum;\r\n"
    "varying vec3      v_Specu;\r\n"};

// Counterpart of kVsEffectDecl; both are indexed by key->reflection.
static const char *const kFsEffect[2] = {
    "//No effect\r\n",
    "//effect segment 1 reflection\r\n"
    "varying   vec2    v_texCoordEnv;\r\n"};

// All four samplers are declared together as soon as one is needed, even though a plain texture
// key samples only sampler2DNormal. A colour key with reflection needs them too, for
// sampler2DEffect.
static const char *const kFsSamplers[2] = {
    "//sampler2D need not definition\r\n",
    "//sample2D definition\r\n"
    "uniform lowp sampler2D sampler2DNormal;\r\n"
    "uniform lowp sampler2D sampler2DMask;\r\n"
    "uniform lowp sampler2D sampler2DBack;\r\n"
    "uniform lowp sampler2D sampler2DEffect;\r\n"};

// Opens main(); the matching brace ends the format string in GLSL_ComposeFragCode.
static const char kFsMain[] =
    "//main segment 2\r\n"
    "void main()\r\n"
    "{\r\n";

// Scales the alpha already written by the shading segment, so it has to run after kFsShade or
// kFsShadeMatrix.
static const char *const kFsAlphaBody[2] = {
    "//No alpha\r\n",
    "\tgl_FragColor.a   *= u_Alpha;\r\n"};

// Adds to the colour before kFsLightBody runs, so the reflection is dimmed by v_Illum along with
// the surface colour.
static const char *const kFsEffectBody[2] = {
    "//No effect\r\n",
    "\t//effect segment 2 reflection\r\n"
    "\tgl_FragColor.rgb += texture2D( sampler2DEffect, v_texCoordEnv).rgb;\r\n"};

// Multiplies first and adds second, which keeps the highlight independent of the surface colour. A
// channel of 0.5 with illumination 0.8 and specular 0.3 becomes 0.4 and then 0.7.
static const char *const kFsLightBody[2] = {
    "//No lighting\r\n",
    "\t//lighting segment 2\r\n"
    "\tgl_FragColor.rgb *= v_Illum;\r\n"
    "\tgl_FragColor.rgb += v_Specu;\r\n"};

static const char *const kFsAlphaTestBody[2] = {
    "//No alpha test\r\n",
    "\t//alphatest_segment 2 campare and discard\r\n"
    "\tif ( gl_FragColor.a < u_threshold) discard;\r\n"};

// Indexed by texType when matrices are in use; otherwise entry 0 is taken for every kind. The
// uniforms declared in each entry are the ones the same entry of kFsShadeMatrix reads.
static const char *const kFsTexMatrix[6] = {
    "//No sub_texture matrix definition\r\n",
    "//shading segment 1 single texture matrix definition\r\n"
    "uniform mat4\t\tu_TextureMatrix;\r\n",
    "//shading segment 1 single texture matrix definition\r\n"
    "uniform mat4\t\tu_TextureMatrix;\r\n",
    "//shading segment 1 double texture matrix definition\r\n"
    "uniform mat4\t\tu_TextureMatrix1;\r\n"
    "uniform mat4\t\tu_TextureMatrix2;\r\n",
    "//shading segment 1 twoface texture matrix definition\r\n"
    "uniform mat4\t\tu_TextureMatrix1;\r\n"
    "uniform mat4\t\tu_TextureMatrix2;\r\n",
    "//shading segment 1 twoface mask texture matrix definition\r\n"
    "uniform mat4\t\tu_TextureMatrix1;\r\n"
    "uniform mat4\t\tu_TextureMatrix2;\r\n"
    "uniform mat4\t\tu_TextureMatrix3;\r\n"};

// Indexed by texType with or without matrices. Entries 1 to 5 declare v_texCoord, which the vertex
// text provides for the same kinds, and entries 0 and 2 declare default_color, the only colour
// source those kinds have.
static const char *const kFsShadeDecl[6] = {
    "//shading segment 2 color shading\r\n"
    "uniform vec3 default_color;\r\n"
    "\r\n",
    "//shading segment 2 single normal texture shading\r\n"
    "varying vec2\t\tv_texCoord;\r\n"
    "\r\n",
    "//shading segment 2 single mask shading\r\n"
    "varying vec2\t\tv_texCoord;\r\n"
    "uniform vec3\t\tdefault_color;\r\n"
    "\r\n",
    "//shading segment 2 double texture shading\r\n"
    "varying vec2\t\tv_texCoord;\r\n"
    "\r\n",
    "//shading segment 2 two face texture shading\r\n"
    "varying vec2\t\tv_texCoord;\r\n"
    "\r\n",
    "//shading segment 2 two face mask texture shading\r\n"
    "varying vec2\t\tv_texCoord;\r\n"
    "\r\n"};

// Sampling without matrices, indexed by texType. Each entry sets all four channels of
// gl_FragColor, which the later segments then modify in place. A mask contributes only its alpha:
// picture alpha 0.8 with mask alpha 0.5 gives 0.4.
static const char *const kFsShade[6] = {
    "\t//shading segment 3 color shading\r\n"
    "\tgl_FragColor.r  = default_color.r;\r\n"
    "\tgl_FragColor.g  = default_color.g;\r\n"
    "\tgl_FragColor.b  = default_color.b;\r\n"
    "\tgl_FragColor.a  = 1.0;\r\n",
    "\t//shading segment 3 normal texture shading\r\n"
    "\tgl_FragColor    = texture2D( sampler2DNormal, v_texCoord);\r\n",
    "\t//shading segment 3 mask only shading with no sub texture\r\n"
    "\tgl_FragColor    = vec4(default_color, texture2D( sampler2DMask, v_texCoord).a);\r\n",
    "\t//shading segment 3 double texture shading\r\n"
    "\tvec4 Pic  = texture2D( sampler2DNormal, v_texCoord);\r\n"
    "\tvec4 Mask = texture2D( sampler2DMask, v_texCoord);\r\n"
    "\r\n"
    "\tgl_FragColor = vec4( Pic.rgb, Pic.a * Mask.a);\r\n"
    "\r\n",
    "\t//shading segment 3 two face texture shading\r\n"
    "\tif (gl_FrontFacing == true)\r\n"
    "\t\tgl_FragColor = texture2D(sampler2DNormal, v_texCoord);\r\n"
    "\telse\r\n"
    "\t\tgl_FragColor = texture2D(sampler2DBack, v_texCoord);\r\n",
    "\t//shading segment 3 two face texture shading\r\n"
    "\tif (gl_FrontFacing == true)\r\n"
    "\t{\r\n"
    "\t\tvec4 frontTex = texture2D(sampler2DNormal, v_texCoord);\r\n"
    "\t\tvec4 maskTex  = texture2D(sampler2DMask, v_texCoord);\r\n"
    "\t\tgl_FragColor = vec4(frontTex.rgb, frontTex.a * maskTex.a);\r\n"
    "\t}\r\n"
    "\telse\r\n"
    "\t{\r\n"
    "\t\tvec4 backTex  = texture2D(sampler2DBack, v_texCoord);\r\n"
    "\t\tvec4 maskTex  = texture2D(sampler2DMask, v_texCoord);\r\n"
    "\t\tgl_FragColor = vec4(backTex.rgb, backTex.a * maskTex.a);\r\n"
    "\t}\r\n"};

// Same shading as kFsShade, but with coordinates passed through matrices first. The input is (u,
// v, 1, 1), so the third and the fourth matrix column are both added as offsets. The second matrix
// belongs to the mask in entry 3 but to the back texture in entries 4 and 5, where entry 5 gives
// the mask the third matrix. Entry 0 only keeps the indices aligned, as the composer uses matrices
// for nonzero kinds alone.
static const char *const kFsShadeMatrix[6] = {
    "\t//shading segment 3 color shading\r\n"
    "\tgl_FragColor.r  = default_color.r;\r\n"
    "\tgl_FragColor.g  = default_color.g;\r\n"
    "\tgl_FragColor.b  = default_color.b;\r\n"
    "\tgl_FragColor.a  = 1.0;\r\n",
    "\t//shading segment 3 normal texture shading\r\n"
    "\tvec2 texCoord   = vec2(u_TextureMatrix * vec4(v_texCoord, 1.0, 1.0));\r\n"
    "\tgl_FragColor    = texture2D( sampler2DNormal, texCoord);\r\n",
    "\t//shading segment 3 mask only shading\r\n"
    "\tvec2 texCoord   = vec2(u_TextureMatrix * vec4(v_texCoord, 1.0, 1.0));\r\n"
    "\tgl_FragColor    = vec4(default_color, texture2D( sampler2DMask, texCoord).a);\r\n",
    "\t//shading segment 3 double texture shading\r\n"
    "\tvec2 texCoord1 = vec2(u_TextureMatrix1 * vec4(v_texCoord, 1.0, 1.0));\r\n"
    "\tvec2 texCoord2 = vec2(u_TextureMatrix2 * vec4(v_texCoord, 1.0, 1.0));\r\n"
    "\t\r\n"
    "\tvec4 Pic  = texture2D( sampler2DNormal, texCoord1);\r\n"
    "\tvec4 Mask = texture2D( sampler2DMask, texCoord2);\r\n"
    "\r\n"
    "\tgl_FragColor = vec4( Pic.rgb, Pic.a * Mask.a);\r\n"
    "\r\n",
    "\t//shading segment 3 two face texture shading\r\n"
    "\tif (gl_FrontFacing == true)\r\n"
    "{\r\n"
    "\t\tvec2 texCoord1   = vec2(u_TextureMatrix1 * vec4(v_texCoord, 1.0, 1.0));\r\n"
    "\t\tgl_FragColor = texture2D(sampler2DNormal, texCoord1);\r\n"
    "}\r\n"
    "\telse\r\n"
    "{\r\n"
    "\t\tvec2 texCoord2   = vec2(u_TextureMatrix2 * vec4(v_texCoord, 1.0, 1.0));\r\n"
    "\t\tgl_FragColor = texture2D(sampler2DBack, texCoord2);\r\n"
    "}\r\n"
    "\r\n",
    "\t//shading segment 3 two face texture shading\r\n"
    "\tvec4 v4_texCoord = vec4(v_texCoord, 1.0, 1.0);\r\n"
    "\tif (gl_FrontFacing == true)\r\n"
    "\t{\r\n"
    "\t\tvec2 texCoord1   = vec2(u_TextureMatrix1 * v4_texCoord);\r\n"
    "\t\tvec2 texCoord3   = vec2(u_TextureMatrix3 * v4_texCoord);\r\n"
    "\t\tvec4 frontTex = texture2D(sampler2DNormal, texCoord1);\r\n"
    "\t\tvec4 maskTex  = texture2D(sampler2DMask, texCoord3);\r\n"
    "\t\tgl_FragColor = vec4(frontTex.rgb, frontTex.a * maskTex.a);\r\n"
    "\t}\r\n"
    "\telse\r\n"
    "\t{\r\n"
    "\t\tvec2 texCoord2   = vec2(u_TextureMatrix2 * v4_texCoord);\r\n"
    "\t\tvec2 texCoord3   = vec2(u_TextureMatrix3 * v4_texCoord);\r\n"
    "\t\tvec4 backTex  = texture2D(sampler2DBack, texCoord2);\r\n"
    "\t\tvec4 maskTex  = texture2D(sampler2DMask, texCoord3);\r\n"
    "\t\tgl_FragColor = vec4(backTex.rgb, backTex.a * maskTex.a);\r\n"
    "\t}\r\n"};

// clang-format on

bool KeyInRange(const GLSL_ProgramKey *key) {
  // These bounds guard every array lookup in the composers and keep cache indices distinct; a flag
  // of 2, for example, would spill into the next weight. The key is dereferenced here, so callers
  // test it for null first.
  return key->texType < GLSL_TEXTURE_KINDS && key->lightType < GLSL_LIGHTING_KINDS &&
         key->reflection <= 1 && key->texMatrix <= 1 && key->alpha <= 1 && key->alphaTest <= 1 &&
         key->uvAnimation <= 1;
}

}  // namespace

// Takes a non-const key because the index is also stored in it. The composers do not read that
// field, so they can be called before or after this.
MInt32 GLSL_GetPropramIndex(GLSL_ProgramKey *key) {
  if (!key || !KeyInRange(key)) return -1;
  // The fields act as digits of a mixed number: five flags make 32 values, and five lighting kinds
  // times 32 make 160. Texture kind 3, lighting 2, reflection and alpha give 480 + 64 + 16 + 4 =
  // 564. The top key gives 800 + 128 + 31 = 959.
  key->index = key->texType * 160 + key->lightType * 32 + key->reflection * 16 +
               key->texMatrix * 8 + key->alpha * 4 + key->alphaTest * 2 + key->uvAnimation;
  return key->index;
}

MInt32 GLSL_ComposeVertCode(const GLSL_ProgramKey *key, MInt32 precision, MChar *buffer) {
  if (!buffer) return 0;
  // Done before the other checks so that a refused call leaves an empty string rather than the
  // caller's old content.
  buffer[0] = '\0';
  if (!key || !KeyInRange(key) || precision < 0 || precision > 2) return 0;
  const bool textured = key->texType != 0;
  // uvAnimation is ignored for an untextured key, so two keys that differ only there have
  // different cache indices but the same vertex text.
  const int tex = !textured ? 0 : (key->uvAnimation ? 1 : 2);
  const bool normals = key->lightType != 0 || key->reflection != 0;
  // Declarations come first, then main() and its bodies in the order texture, effect, lighting.
  // The first nine segments are followed by a blank line; the last is followed directly by the
  // closing brace. A new segment needs its own %s in the matching place.
  const MInt32 n = QvSNPrintf(buffer, GLSL_VERT_BUFFER_SIZE,
                              "%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s}\r\n",
                              kVsPrecision[precision], kVsMatrices, kVsTexDecl[tex],
                              kVsNormalDecl[normals ? 1 : 0], kVsEffectDecl[key->reflection],
                              kVsLightLib[key->lightType != 0 ? 1 : 0], kVsMain, kVsTexBody[tex],
                              kVsEffectBody[key->reflection], kVsLightBody[key->lightType]);
  // A failed format is reported like a refused key, so callers need to test only for 0.
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return n;
}

MInt32 GLSL_ComposeFragCode(const GLSL_ProgramKey *key, MInt32 unused, MChar *buffer) {
  (void)unused;
  if (!buffer) return 0;
  buffer[0] = '\0';
  if (!key || !KeyInRange(key)) return 0;
  const int kind = key->texType;
  // The colour kind samples no picture, so texMatrix has no effect on it, and it takes entry 0 of
  // kFsTexMatrix and kFsShade.
  const bool matrices = key->texMatrix != 0 && kind != 0;
  const bool lit = key->lightType != 0;
  // The body order matters: shading writes gl_FragColor, then alpha, reflection and lighting
  // change it, and the alpha test reads the result. Unlike the vertex text, the last segment here
  // is also followed by a blank line before the brace.
  const MInt32 n = QvSNPrintf(
      buffer, GLSL_FRAG_BUFFER_SIZE,
      "%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n}\r\n",
      kFsHead, kFsAlpha[key->alpha], kFsAlphaTest[key->alphaTest], kFsLight[lit ? 1 : 0],
      kFsEffect[key->reflection], kFsSamplers[(kind != 0 || key->reflection != 0) ? 1 : 0],
      kFsTexMatrix[matrices ? kind : 0], kFsShadeDecl[kind], kFsMain,
      matrices ? kFsShadeMatrix[kind] : kFsShade[kind], kFsAlphaBody[key->alpha],
      kFsEffectBody[key->reflection], kFsLightBody[lit ? 1 : 0], kFsAlphaTestBody[key->alphaTest]);
  // Drops whatever was partly written, as in GLSL_ComposeVertCode.
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return n;
}
