/* Image effects engine: effect pipelines over one image (create, process in one call or in
 * streamed bands, merge an overlay through a mask, destroy), the pixel-format description the
 * engine works with, and the analyses that compute the parameters of the automatic effects. */
#ifndef QVUI_QVMIP_H
#define QVUI_QVMIP_H

#include "qvbitmap.h"
#include "qvpostprocess.h"
#include "qvtypes.h"

/* Effect IDs. IDs between them that are not listed are refused with 3. */
#define MIP_EFFECT_MERGE 0x1100u           /* overlay through an optional mask; 8 bytes */
#define MIP_EFFECT_FILL_COLOR 0x1200u      /* opacity, then three colour bytes; 8 bytes */
#define MIP_EFFECT_BRIGHT_CONTRAST 0x1300u /* brightness, contrast; 8 bytes */
#define MIP_EFFECT_HUE_SATURATION 0x1400u  /* hue degrees, saturation; 8 bytes */
#define MIP_EFFECT_AUTO_LEVEL 0x1600u      /* level block; 48 bytes */
#define MIP_EFFECT_GREY 0x1700u
#define MIP_EFFECT_NEGATIVE 0x1800u
#define MIP_EFFECT_SHARPEN 0x1A00u /* amount 0..100; 4 bytes */
#define MIP_EFFECT_BLUR 0x1B00u    /* radius; 4 bytes */
#define MIP_EFFECT_DESPECKLE 0x1C00u
#define MIP_EFFECT_EMBOSS 0x1D00u         /* depth, grey mode; 8 bytes */
#define MIP_EFFECT_SKETCH 0x1E00u         /* threshold, mode; 8 bytes */
#define MIP_EFFECT_COLOR_CHANNELS 0x1F00u /* three channel changes; 12 bytes */
#define MIP_EFFECT_DITHER 0x2000u
#define MIP_EFFECT_SOLARIZE 0x2100u
#define MIP_EFFECT_OIL_PAINT 0x2200u /* radius; 4 bytes */
#define MIP_EFFECT_WARP 0x2500u      /* direction, strength; 8 bytes */
#define MIP_EFFECT_NOISE 0x2600u     /* amount 1..32; 4 bytes */
#define MIP_EFFECT_OLD_PHOTO 0x2700u
#define MIP_EFFECT_GREY_NEGATIVE 0x2800u
#define MIP_EFFECT_MIRROR 0x2A00u
#define MIP_EFFECT_SPOTLIGHT 0x2B00u /* radius, centre x, centre y; 12 bytes */
#define MIP_EFFECT_CARTOON 0x2C00u   /* radius, edge; 8 bytes */
#define MIP_EFFECT_POSTERIZE 0x2D00u /* levels; 4 bytes */
#define MIP_EFFECT_HUE_PRESET_VIVID 0x2E00u
#define MIP_EFFECT_MOONLIGHT 0x2F00u
#define MIP_EFFECT_BRIGHTEN 0x3000u
#define MIP_EFFECT_FOCUS 0x3100u /* radius, centre x, centre y; 12 bytes */
#define MIP_EFFECT_HUE_PRESET_MUTED 0x3300u
#define MIP_EFFECT_GLOW 0x3400u
#define MIP_EFFECT_CARTOON_COLOR 0x3500u /* as MIP_EFFECT_CARTOON */
#define MIP_EFFECT_TEXTURE 0x3700u       /* MIPTextureParam */
#define MIP_EFFECT_GRID3D 0x3800u        /* cell size; 4 bytes */
#define MIP_EFFECT_TEXTURE2 0x3900u      /* MIPTextureParam */
#define MIP_EFFECT_NEON 0x3C00u
#define MIP_EFFECT_FIRE_LIGHT 0x3D00u
#define MIP_EFFECT_WATER_COLOR 0x3F00u
#define MIP_EFFECT_MOSAIC 0x4200u        /* block size; 4 bytes */
#define MIP_EFFECT_STRAIGHTEN 0x4400u    /* angle, interpolation; 8 bytes */
#define MIP_EFFECT_AUTO_LEVEL2 0x4500u   /* level block; 48 bytes */
#define MIP_EFFECT_AUTO_COLOR 0x4600u    /* colour block; 48 bytes */
#define MIP_EFFECT_AUTO_EXPOSURE 0x4700u /* exposure block; 48 bytes */
#define MIP_EFFECT_WARM 0x4800u
#define MIP_EFFECT_COOL 0x4900u
#define MIP_EFFECT_HIGHLIGHT_SHADOW 0x4A00u /* four values; 16 bytes */
#define MIP_EFFECT_WHITE_BALANCE 0x4B00u    /* mode, temperature, tint; 12 bytes */
#define MIP_EFFECT_FOCAL_BW 0x4C00u         /* radius, centre x, centre y; 12 bytes */
#define MIP_EFFECT_DYNAMIC_LIGHTING 0x4D00u /* MIPDLightParam; 264 bytes */
#define MIP_EFFECT_MOON_NIGHT 0x4E00u
#define MIP_EFFECT_GPEN 0x4F00u
#define MIP_EFFECT_CONTRAST_STRETCH 0x5000u
#define MIP_EFFECT_CURVE 0x5100u  /* mode byte; 1 byte */
#define MIP_EFFECT_MODULO 0x5200u /* divisor; 4 bytes */
#define MIP_EFFECT_MILKY 0x5300u
#define MIP_EFFECT_AUTO_FIX 0x5400u /* auto-fix block; 120 bytes */

/* One entry of an effect list: ID, parameter block and its size in bytes. */
typedef struct _tag_MIPEffect {
  MUInt32 dwEffectID;
  MVoid *pParam;
  MInt32 lParamSize;
} MIPEffect;

/* An effect list: entries, their count (at least 1) and a CPU mode (2, 3, 4 allow more
 * instructions in generated code; anything else the plain set). */
typedef struct _tag_MIPEffectList {
  MIPEffect *pEffects;
  MInt32 lEffectCount;
  MInt32 lCPUMode;
} MIPEffectList;

/* A pipeline: one pointer per list entry; slot 0 holds the pipeline's context. */
typedef MVoid **MIPHandle;

/* A plane set: three planes (null where the format has none) and their pitches. Source, overlay
 * and mask planes point at the pixel under the rectangle's top-left corner; the destination at
 * the place of the first pixel the call outputs. */
typedef struct _tag_MIPPlanes {
  MByte *plane[3];
  MInt32 pitch[3];
} MIPPlanes;

/* Rectangle to process (destination coordinates, right and bottom exclusive) and where the
 * overlay's and the mask's top-left pixels lie in the destination. On return the rectangle holds
 * what was written. */
typedef struct _tag_MIPPlacement {
  MInt32 left, top, right, bottom;
  MInt32 overlayX, overlayY;
  MInt32 maskX, maskY;
} MIPPlacement;

/* The parameter block of the surface-texture effects: an 8-bit grey texture (plane 0 required)
 * and a mode (0..2, larger values count as 2). */
typedef struct _tag_MIPTextureParam {
  MBITMAP texture;
  MInt32 mode;
} MIPTextureParam;

/* The parameter block of dynamic lighting: two words the kernels read, then the 256-byte curve
 * that MdDL_CreateParam computes. */
typedef struct _tag_MIPDLightParam {
  MInt32 reserved[2];
  MByte curve[256];
} MIPDLightParam;

/* The pixel-format description the engine works with. */
typedef struct _tag_MIPPixelInfo {
  MUInt32 dwColorID;
  MInt32 lClass; /* 1 RGB; 2, 4, 8, 16 the YUV classes (601, YCbCr 601, 709, YCbCr 709);
                    32 grey; 48 luma plus interleaved chroma */
  MInt32 lBytesPerPixel[3];
  MInt32 lHDiv[3];
  MInt32 lVDiv[3];
  MInt32 lPlanes;
  MInt32 lBitsPerPixel;
  MInt32 lChannelWidth[3]; /* RGB: bits of the first, second, third channel */
  MInt32 lChannelPos[3];   /* RGB: lowest bit of each channel */
  MUInt32 dwChannelMask[3];
} MIPPixelInfo;

/* Colour classes of MIPPixelInfo. */
#define MIP_CLASS_RGB 1
#define MIP_CLASS_YUV601 2
#define MIP_CLASS_YCBCR601 4
#define MIP_CLASS_YUV709 8
#define MIP_CLASS_YCBCR709 16
#define MIP_CLASS_GREY 32
#define MIP_CLASS_YUV_SPECIAL 48

/* Histograms of MIP_GetCommonHistogram: components 0, 1, 2 (red, green, blue) and luma, each
 * 256 bins of the caller. */
typedef struct _tag_MIPHistogramSet {
  MInt32 *plHist[4];
} MIPHistogramSet;

/* Options and results of MIP_GetAutoFixPara. */
typedef struct _tag_MIPAutoFixOption {
  MInt32 lLevels;             /* per-channel levels on */
  MInt32 lColorBalance;       /* colour balance on */
  MInt32 lGain[3];            /* result: gain percentages of the channel at pixel byte 2, 1, 0 */
  MInt32 lSaturation;         /* saturation on */
  MInt32 lSaturationValue;    /* result, percent */
  MInt32 lGamma;              /* gamma (brightness) on */
  MInt32 lGammaValue;         /* result, percent */
  MInt32 lWhiteBlack;         /* white and black point on */
  MInt32 lWhite, lBlack;      /* results */
  MInt32 lSharpness;          /* sharpness on */
  MInt32 lSharpnessValue;     /* result */
  MInt32 lShadow, lHighlight; /* shadow and highlight on */
} MIPAutoFixOption;

QV_BEGIN_DECLS

/* Creates a pipeline for the list. Source and destination share one colour ID and one size.
 * 0; 2 bad descriptions, an empty list or a parameter block of the wrong size; 3 an effect or
 * format that is not supported; 4 no memory. On failure *handle is not written. */
QV_API MRESULT MIPCreate(const MImageInfo *src, const MImageInfo *dst, const MIPEffectList *list,
                         MIPHandle *handle);
/* As MIPCreate, with an overlay and an 8-bit grey mask (either may be null). */
QV_API MRESULT MIPCreateMerge(const MImageInfo *src, const MImageInfo *dst,
                              const MImageInfo *overlay, const MImageInfo *mask,
                              const MIPEffectList *list, MIPHandle *handle);
/* Processes a rectangle (null: the whole image) or the next band of a band sequence, and
 * overwrites the rectangle with the one written. Destination first. 0; 2 bad arguments; 4 no
 * memory; 5 after MIPFreeMemory. */
QV_API MRESULT MIPProcess(MIPHandle handle, const MIPPlanes *dst, const MIPPlanes *src,
                          MRECT *rect);
/* The same for merge pipelines, with the overlay and mask sets and the placement. */
QV_API MRESULT MIPMerge(MIPHandle handle, const MIPPlanes *dst, const MIPPlanes *src,
                        const MIPPlanes *overlay, const MIPPlanes *mask, MIPPlacement *placement);
/* Frees the pipeline; null is accepted. 0. */
QV_API MRESULT MIPDestroy(MIPHandle handle);
QV_API MRESULT MIPDestroyMerge(MIPHandle handle);
/* Frees the band buffers and tables early; after it only destruction is valid. 0. */
QV_API MRESULT MIPFreeMemory(MIPHandle handle);
/* Starts a new band sequence with the next call. 0. */
QV_API MRESULT MIPCalcRectReset(MIPHandle handle);
/* Given an output rectangle (not all zero), the input rectangle it needs; given an all-zero
 * output rectangle, the output that the input rectangle yields. 0, or 2 for null arguments. */
QV_API MRESULT MIPCalcRect(MIPHandle handle, MRECT *outRect, MRECT *inRect);
/* Lines plus the lines below that all stages read, at most the source height. 0. */
QV_API MRESULT MIPGetMaxOutLine(MIPHandle handle, MUInt32 lines, MUInt32 *result);
/* 1 when the effect supports the colour's class, else 0. */
QV_API MInt32 MIPIsSupport(MUInt32 colorId, MUInt32 effectId);
/* 1 for effects whose output pixel depends only on the input pixel (in place allowed). */
QV_API MInt32 MIPIsSameInOutArea(MUInt32 effectId);
/* 1 when every entry of a list of two or more could be fused into table stages. */
QV_API MInt32 MIPMergeable(MUInt32 colorId, const MIPEffectList *list);
/* 1 when the second effect's table fuses onto the first's. */
QV_API MInt32 MIPIsSupEffMerge(MUInt32 firstId, MUInt32 secondId);
/* Version 1.0.8; the text "11072008" when the buffer holds more than 8 bytes. 0. */
QV_API MRESULT ImageProcessGetVersionInfo(MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text,
                                          MUInt32 textSize);

/* Pixel-format description. 0, or 2 for a colour ID not described (fields already written
 * stay). */
QV_API MRESULT mbf_GetPixInfo(MUInt32 colorId, MIPPixelInfo *info);
/* Only bits per pixel and class, for the colour ID already set. */
QV_API MRESULT mbf_GetPixFormat(MIPPixelInfo *info);
/* Channel layout of an RGB description (class and bits per pixel set); 2 unless RGB. */
QV_API MRESULT mbf_GetRGBPixelInfo(MIPPixelInfo *info);
/* Three-plane layout of a YUV description (colour ID set), unchecked. 0. */
QV_API MRESULT mbf_GetYUVPixelInfo(MIPPixelInfo *info);
/* The colour matrices (3 x 4 floats, row-major) of the format: 0, 2 for a YUV ID that is not
 * three-plane, 3 for classes without matrices (the BT.601 YCbCr pair is then left). */
QV_API MRESULT mbf_GetMatrix(const MFloat **rgb2yuv, const MFloat **yuv2rgb,
                             const MIPPixelInfo *info);
/* Number of set bits; number of trailing zero bits (0 for 0 or an odd mask). */
QV_API MInt32 mbf_GetMaskSize(MUInt32 mask);
QV_API MInt32 mbf_GetMaskPos(MUInt32 mask);

/* The dynamic-lighting curve of an RGB or 8-bit grey bitmap, 256 bytes to out. a: brightness
 * key, b: shadow lift. 0; 2 null output, empty bitmap or missing plane; 3 other formats; 4 no
 * memory. The output is zeroed first. */
QV_API MRESULT MdDL_CreateParam(const MBITMAP *bitmap, MInt32 a, MInt32 b, MByte *out);

/* Per-component gains (1/1024) that make the near-neutral blocks of an RGB bitmap grey. 2 null
 * or bad bitmap, 3 not RGB, 4 no memory; on failure the gains are not written. */
QV_API MRESULT MIP_GetAutoColorFormula(const MBITMAP *bitmap, MInt32 unused, MInt32 *gains);
/* The colour temperature (kelvin, steps of 50, 2000..12000) and tint (-150..150) of the
 * automatic gains; on failure nothing is written. */
QV_API MRESULT MIP_GetAutoWBPara(const MBITMAP *bitmap, MInt32 *temperature, MInt32 *tint);

/* Component (flags bit 0) and luma (bit 1) histograms of a 16- or 24-bit RGB or 8-bit grey
 * bitmap, scaled so that a bin holding every pixel reads 6553600. 0; 2 bad arguments; 3 other
 * colour IDs. */
QV_API MRESULT MIP_GetCommonHistogram(const MBITMAP *bitmap, MUInt32 flags,
                                      const MIPHistogramSet *set);
QV_API MRESULT MIP_GetHistogramRGB(const MBITMAP *bitmap, const MIPHistogramSet *set);
QV_API MRESULT MIP_GetHistogramGray(const MBITMAP *bitmap, const MIPHistogramSet *set);
/* Adds the histograms of an automatic effect (0x1600, 0x4500: 768 bins; 0x4700: 1024 bins) to
 * the caller's cleared bins. 0; 2 bad arguments; 3 unsupported format; 4 no memory. */
QV_API MRESULT MIP_GetHistogram(const MBITMAP *bitmap, MUInt32 effectId, MInt32 *bins);
/* The parameter block (48 bytes) of the automatic effect from its histograms. 0, or 2. */
QV_API MRESULT MIP_GetAutoProcessFormula(const MInt32 *bins, MUInt32 effectId, MInt32 *block);
/* Estimates the auto-fix block (thirty words) of a 24-bit RGB bitmap for the options on. 0;
 * 2 bad arguments; 3 other formats; 4 no memory. */
QV_API MRESULT MIP_GetAutoFixPara(const MBITMAP *bitmap, MIPAutoFixOption *option, MInt32 *block);
/* The dynamic-lighting block (MIPDLightParam) of a bitmap for strengths 0..100. */
QV_API MRESULT MIP_GetDLightPara(const MBITMAP *bitmap, MInt32 a, MInt32 b, MIPDLightParam *block);

QV_END_DECLS

#endif
