// OPK kit: version texts, fit-in placement, colour numbers and path splitting.
#include <cstdio>
#include <cstring>

#include "qvui/opk.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

constexpr MDWord kPathMax = 256;  // paths of this many characters or more are refused

// Writes `value` in decimal at buffer[*pos] when it leaves room for a following "." and the
// terminator; otherwise writes it cut to the room left, terminates and returns false.
bool PutNumber(MDWord value, MChar *buffer, MDWord length, MDWord *pos) {
  // Ten digits, the sign-free maximum of a 32-bit number, and the terminator fit with room to
  // spare.
  char digits[16];
  const int d = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
  // Needs *pos < length, or the unsigned subtraction would wrap. A successful call leaves at least
  // two characters free, so this still holds after the caller has added a dot.
  const MDWord room = length - *pos;
  // The room for a dot is demanded even after the last number. For "1.2.0" in 6 characters the
  // last digit sees a room of 2, and 1 + 1 >= 2 reports an overflow although the text is complete;
  // with 7 it succeeds.
  if (MDWord(d) + 1 >= room) {
    std::memcpy(buffer + *pos, digits, room - 1);
    buffer[length - 1] = '\0';
    return false;
  }
  std::memcpy(buffer + *pos, digits, MDWord(d));
  *pos += MDWord(d);
  return true;
}

}  // namespace

MRESULT OPK_FormatVersionInfo(MDWord major, MDWord minor, MDWord build, const MChar *date,
                              MChar *buffer, MDWord length) {
  if (date == nullptr || buffer == nullptr || length == 0) return MERR_INVALID_PARAM;
  MDWord pos = 0;
  const MDWord numbers[3] = {major, minor, build};
  for (int k = 0; k < 3; ++k) {
    // The text is already cut and terminated when this returns, so the caller can still show it.
    if (!PutNumber(numbers[k], buffer, length, &pos)) return MERR_BUFFER_OVERFLOW;
    if (k < 2) buffer[pos++] = '.';
  }
  // An empty date leaves out the dot before it as well.
  if (date[0] != '\0') {
    buffer[pos++] = '.';
    // May be 0, and the text then ends in the dot. A date that does not fit is cut without an
    // error: a length of 10 leaves 10 - 1 - 6 = 3 characters of it.
    const MDWord room = length - 1 - pos;
    const size_t n = strnlen(date, room);
    std::memcpy(buffer + pos, date, n);
    pos += MDWord(n);
  }
  buffer[pos] = '\0';
  return MERR_NONE;
}

MRESULT OPKUTILS_GetVersionInfo(MDWord *major, MDWord *minor, MDWord *build, MChar *text,
                                MDWord length) {
  if (major != nullptr) *major = 1;
  if (minor != nullptr) *minor = 2;
  if (build != nullptr) *build = 0;
  // The numbers repeat those stored above and must be changed together with them. The result is
  // ignored, so a short buffer gets a cut text and the call still succeeds.
  if (text != nullptr && length != 0) OPK_FormatVersionInfo(1, 2, 0, "01302007", text, length);
  return MERR_NONE;
}

// The image rectangle supplies a size and receives the placement; its old position is not used.
// The scale is in thousandths.
MRESULT OPK_GetFitinSize(const MRECT *frame, MRECT *image, MInt32 *scale) {
  // Also keeps the divisions below from dividing by zero, since both image extents are positive
  // from here on.
  if (frame == nullptr || image == nullptr || OPK_IsRectEmpty(frame) || OPK_IsRectEmpty(image)) {
    return MERR_INVALID_PARAM;
  }
  // Widths of non-empty rectangles are positive but may exceed 32 bits of range: work in 64.
  const MInt64 fw = MInt64(frame->right) - frame->left, fh = MInt64(frame->bottom) - frame->top;
  const MInt64 w = MInt64(image->right) - image->left, h = MInt64(image->bottom) - image->top;
  MInt64 left, top, width, height, s;
  // An image that fits is centred at its own size and not enlarged, with an odd spare pixel going
  // to the right or bottom.
  if (w <= fw && h <= fh) {
    width = w;
    height = h;
    left = frame->left + ((fw - w) >> 1);
    top = frame->top + ((fh - h) >> 1);
    s = 1000;
  } else {
    // The smaller scale decides, and a tie goes to the width. An image of 301 by 100 in a frame of
    // 100 by 50 gives 332 and 500, so the width is 100, the height 100 * 332 / 1000 = 33 and the
    // top (50 - 33 + 1) >> 1 = 9.
    const MInt64 sx = fw * 1000 / w, sy = fh * 1000 / h;
    if (sy < sx) {
      height = fh;
      width = w * sy / 1000;
      top = frame->top;
      left = frame->left + ((fw - width + 1) >> 1);
      s = sy;
    } else {
      width = fw;
      height = h * sx / 1000;
      left = frame->left;
      top = frame->top + ((fh - height + 1) >> 1);
      s = sx;
    }
  }
  // The placement lies within the frame, whose edges are 32-bit values, so narrowing loses
  // nothing.
  image->left = MInt32(left);
  image->top = MInt32(top);
  image->right = MInt32(left + width);
  image->bottom = MInt32(top + height);
  if (scale != nullptr) *scale = MInt32(s);
  return MERR_NONE;
}

MInt32 OPK_GetColorDepth(MInt32 oldColor) {
  return oldColor == 5 || oldColor == 6 ? 16 : 24;
}

// Has to name the same two colour numbers as OPK_GetColorDepth, so that the bytes match the depth.
MInt32 OPK_GetPixelBytes(MInt32 oldColor) {
  return oldColor == 5 || oldColor == 6 ? 2 : 3;
}

// Returns a pointer into the path, at the dot, which is valid as long as the path is. A separator
// discards a dot seen earlier, so "/a.b/c" has no extension.
const MChar *OPK_GetFileExt(const MChar *path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  const MChar *dot = nullptr;
  for (const MChar *p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') {
      dot = nullptr;
    } else if (*p == '.') {
      dot = p;
    }
  }
  return dot;
}

MRESULT OPK_SplitFullPath(MMemContext ctx, const MChar *path, MChar *directory, MChar *name,
                          MChar *extension) {
  if (path == nullptr || path[0] == '\0') return MERR_INVALID_PARAM;
  const size_t len = strnlen(path, kPathMax);
  if (len >= kPathMax) return MERR_INVALID_PARAM;
  MChar *work = static_cast<MChar *>(MMemAlloc(ctx, kPathMax));
  if (work == nullptr) return MERR_NO_MEMORY;
  std::memcpy(work, path, len + 1);
  // Cleared after the checks and the allocation, so a failed call leaves the outputs as they were,
  // and a part that is absent reads as empty.
  if (directory != nullptr) directory[0] = '\0';
  if (name != nullptr) name[0] = '\0';
  if (extension != nullptr) extension[0] = '\0';

  bool extensionSeen = false;
  size_t i = len;
  // Scans from the end, with i as the number of characters still ahead. The first separator met is
  // therefore the last one in the path, and the first dot met starts the extension.
  while (i > 0) {
    const MChar c = work[i - 1];
    if (c == '/' || c == '\\') {
      // The name begins just after the separator and ends at the terminator, which by now may
      // stand where the dot was.
      if (name != nullptr && work[i] != '\0')
        std::memcpy(name, work + i, std::strlen(work + i) + 1);
      if (directory != nullptr) {
        std::memcpy(directory, work, i);
        directory[i] = '\0';
      }
      break;
    }
    if (c == '.' && !extensionSeen) {
      extensionSeen = true;
      if (extension != nullptr) std::memcpy(extension, work + i - 1, std::strlen(work + i - 1) + 1);
      // Done after the extension has been copied, because this cuts the dot off the name.
      work[i - 1] = '\0';
    }
    --i;
  }
  // A separator stops the loop with i at 1 or more, so 0 means there was none and the whole
  // remaining text is the name. For ".profile" that is empty.
  if (i == 0 && name != nullptr) std::memcpy(name, work, std::strlen(work) + 1);
  MMemFree(ctx, work);
  return MERR_NONE;
}
