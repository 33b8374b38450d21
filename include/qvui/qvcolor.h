/* Colour format identifiers shared by every subsystem: the bitmap record, the codecs, the
 * post-processor, the effects engine, the GL layer and the UI.
 *
 * An ID is a 32-bit word of bit fields (class in bits 28-31, storage depth in 24-27, then the
 * matrix or channel order and the layout). Every ID the code uses has one name here; what an ID
 * means (bytes per pixel, planes, channel order, chroma divisors) is described once, in the
 * format table of the bitmap library.
 *
 * RGB names list the channels from the most significant bits to the least, as the packed 16-bit
 * formats are usually named. 24- and 32-bit pixels are stored little-endian, so in memory the
 * order is reversed: QVCOLOR_RGB888 is the bytes blue, green, red; QVCOLOR_ARGB8888 is blue,
 * green, red, alpha. */
#ifndef QVUI_QVCOLOR_H
#define QVUI_QVCOLOR_H

/* RGB, 16 bits per pixel. */
#define QVCOLOR_RGB565 0x15000454u /* red in the high bits */
#define QVCOLOR_BGR565 0x15001454u /* red in the low bits */
#define QVCOLOR_RGB555 0x15000444u
#define QVCOLOR_BGR555 0x15001444u
#define QVCOLOR_RGB444 0x15000333u
#define QVCOLOR_BGR444 0x15001333u
/* RGB, 24 bits per pixel. */
#define QVCOLOR_RGB666 0x16000555u
#define QVCOLOR_BGR666 0x16001555u
#define QVCOLOR_RGB888 0x16000777u /* bytes B, G, R */
#define QVCOLOR_BGR888 0x16001777u /* bytes R, G, B */
/* RGB in 32 bits; the fourth byte carries nothing. */
#define QVCOLOR_XRGB8888 0x17000777u /* bytes B, G, R, x */
#define QVCOLOR_XBGR8888 0x17001777u /* bytes R, G, B, x */
/* RGB with 8-bit alpha in the fourth byte. The _EX IDs (bit 14) are stored like the plain ones. */
#define QVCOLOR_ARGB8888 0x37000777u /* bytes B, G, R, A */
#define QVCOLOR_ABGR8888 0x37001777u /* bytes R, G, B, A */
#define QVCOLOR_ARGB8888_EX 0x37004777u
#define QVCOLOR_ABGR8888_EX 0x37005777u
/* Class 2: three 5-bit channels in 16 or 24 bits of storage. */
#define QVCOLOR_C2_RGB555_16 0x25000444u
#define QVCOLOR_C2_RGB555_24 0x26000444u

/* Palette indices. */
#define QVCOLOR_PAL1 0x41000000u
#define QVCOLOR_PAL2 0x42000000u
#define QVCOLOR_PAL4 0x43000000u
#define QVCOLOR_PAL8 0x44000000u

/* Grey. QVCOLOR_GRAY8_YCBCR is the luma plane of full-range YCbCr. */
#define QVCOLOR_GRAY1 0x61000000u
#define QVCOLOR_GRAY2 0x62000000u
#define QVCOLOR_GRAY4 0x63000000u
#define QVCOLOR_GRAY8 0x64000000u
#define QVCOLOR_GRAY16 0x65000000u
#define QVCOLOR_GRAY8_YCBCR 0x64001000u

/* YUV. Bits 12-13 select the colour matrix; OR one of these into a YUV ID. */
#define QVCOLOR_MATRIX_MASK 0x3000u
#define QVCOLOR_MATRIX_YUV601 0x0000u
#define QVCOLOR_MATRIX_YCBCR601 0x1000u
#define QVCOLOR_MATRIX_YUV709 0x2000u
#define QVCOLOR_MATRIX_YCBCR709 0x3000u

/* Planar YUV, planes Y, U, V (the YVU names: chroma planes in the opposite order). The suffix
 * gives the chroma size: 444 full, 422 half width, 420 half width and height, 440 half height,
 * 411 quarter width, 441 quarter height. */
#define QVCOLOR_YUV444P 0x50000800u
#define QVCOLOR_YUV440P 0x50000801u
#define QVCOLOR_YUV441P 0x50000803u
#define QVCOLOR_YUV422P 0x50000810u
#define QVCOLOR_YUV420P 0x50000811u /* I420 */
#define QVCOLOR_YUV411P 0x50000830u
#define QVCOLOR_YVU444P 0x50000A00u
#define QVCOLOR_YVU440P 0x50000A01u
#define QVCOLOR_YVU422P 0x50000A10u
#define QVCOLOR_YVU420P 0x50000A11u /* YV12 */
/* The same planar layouts with the YCbCr BT.601 matrix, as the codecs deliver them. */
#define QVCOLOR_YCBCR444P (QVCOLOR_YUV444P | QVCOLOR_MATRIX_YCBCR601)
#define QVCOLOR_YCBCR440P (QVCOLOR_YUV440P | QVCOLOR_MATRIX_YCBCR601)
#define QVCOLOR_YCBCR422P (QVCOLOR_YUV422P | QVCOLOR_MATRIX_YCBCR601)
#define QVCOLOR_YCBCR420P (QVCOLOR_YUV420P | QVCOLOR_MATRIX_YCBCR601)

/* Packed YUV: 4:2:2 in eight component orders (0..7), 4:4:4 in four (0, 2, 4, 6). */
#define QVCOLOR_YUV422_PACKED(order) (0x50000010u | ((unsigned)(order) << 8))
#define QVCOLOR_YUV444_PACKED(order) (0x50000000u | ((unsigned)(order) << 8))
#define QVCOLOR_YUYV 0x50000010u /* Y0 U Y1 V */
#define QVCOLOR_YVYU 0x50000210u /* Y0 V Y1 U */
#define QVCOLOR_UYVY 0x50000410u /* U Y0 V Y1 */
#define QVCOLOR_VYUY 0x50000610u /* V Y0 U Y1 */

/* Special layouts (class 7). */
#define QVCOLOR_NV21 0x70000002u     /* luma, then one plane of V, U pairs at half height */
#define QVCOLOR_NV12 0x70000003u     /* luma, then U, V pairs at half height */
#define QVCOLOR_NV16 0x70000004u     /* luma, then U, V pairs at full height */
#define QVCOLOR_NV61 0x70000005u     /* luma, then V, U pairs at full height */
#define QVCOLOR_PACKED16 0x70000008u /* packed 16-bit 4:2:2 of the post-processor */
/* How the effects engine describes QVCOLOR_NV21: luma plus chroma at half width and height. */
#define QVCOLOR_EFFECTS_NV21 0x70020011u
/* A pre-encoded texture payload (ETC1 blocks); pitch 0 holds the payload's byte count. */
#define QVCOLOR_TEXTURE_PAYLOAD 0x70010000u

/* Old colour IDs: the small numbers the codec interface speaks (the pair table of the bitmap
 * library maps them to the IDs above). Names give the memory order of 24- and 32-bit pixels
 * and the fields of 16-bit ones from the most significant bits down. */
#define QVOLDCOLOR_R8G8B8 1u /* bytes R, G, B */
#define QVOLDCOLOR_B8G8R8 2u /* bytes B, G, R */
#define QVOLDCOLOR_R6G6B6 3u
#define QVOLDCOLOR_B6G6R6 4u
#define QVOLDCOLOR_R5G6B5 5u       /* red in bits 11-15 */
#define QVOLDCOLOR_B5G6R5 6u       /* blue in bits 11-15 */
#define QVOLDCOLOR_YUV422_FIRST 7u /* 7 to 14: packed 4:2:2 */
#define QVOLDCOLOR_YUV422_LAST 14u
#define QVOLDCOLOR_YUV420P 15u
#define QVOLDCOLOR_R4G4B4 17u
#define QVOLDCOLOR_GREY8_OUT 18u /* 8-bit grey, an output of the line converters only */
#define QVOLDCOLOR_YUV440P 19u
#define QVOLDCOLOR_YUV422P 20u
#define QVOLDCOLOR_YUV444P 21u
#define QVOLDCOLOR_INDEX1 22u
#define QVOLDCOLOR_INDEX2 23u
#define QVOLDCOLOR_INDEX4 24u
#define QVOLDCOLOR_INDEX8 25u
#define QVOLDCOLOR_GRAY1 26u
#define QVOLDCOLOR_GRAY2 27u
#define QVOLDCOLOR_GRAY4 28u
#define QVOLDCOLOR_GRAY8 29u
#define QVOLDCOLOR_GRAY8A8 30u /* 16-bit grey; the line converters read grey, then alpha */
#define QVOLDCOLOR_B5G5R5 31u  /* blue in bits 10-14 */
#define QVOLDCOLOR_R5G5B5 32u  /* red in bits 10-14 */
#define QVOLDCOLOR_B4G4R4 33u  /* blue in bits 8-11 */
#define QVOLDCOLOR_A8B8G8R8 34u
#define QVOLDCOLOR_A8R8G8B8 35u
#define QVOLDCOLOR_R8G8B8A8 36u
#define QVOLDCOLOR_B8G8R8A8 37u
#define QVOLDCOLOR_YVU420P 39u
#define QVOLDCOLOR_YUV422_40 40u
#define QVOLDCOLOR_YUV422_41 41u
#define QVOLDCOLOR_YUV411P 42u
#define QVOLDCOLOR_YUV441P 43u

#endif
