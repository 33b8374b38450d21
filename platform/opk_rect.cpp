// OPK kit: rectangles (right and bottom exclusive) and points. Coordinate sums wrap in 32 bits
// instead of overflowing.
#include "qvui/opk.h"

namespace {

// The sum is made in unsigned arithmetic, where wrapping is defined; signed overflow would be
// undefined behaviour. INT32_MAX + 1 gives INT32_MIN.
inline MInt32 Add(MInt32 a, MInt32 b) {
  return MInt32(MUInt32(a) + MUInt32(b));
}
inline MInt32 Sub(MInt32 a, MInt32 b) {
  return MInt32(MUInt32(a) - MUInt32(b));
}
// Compares the edges instead of testing a width, because a width can wrap: from -2000000000 to
// 2000000000 it would come out as -294967296 although the rectangle is not empty. Needs a non-null
// pointer, which callers check first.
inline bool Empty(const MRECT *r) {
  return r->left >= r->right || r->top >= r->bottom;
}
inline MInt32 Max(MInt32 a, MInt32 b) {
  return a > b ? a : b;
}
inline MInt32 Min(MInt32 a, MInt32 b) {
  return a < b ? a : b;
}

}  // namespace

// Returns the pointer it was given, null included, so calls can be nested. The edges are stored as
// they come, without ordering them.
MRECT *OPK_SetRect(MRECT *rect, MInt32 left, MInt32 top, MInt32 right, MInt32 bottom) {
  if (rect != nullptr) *rect = MRECT{left, top, right, bottom};
  return rect;
}

MRECT *OPK_SetRectEmpty(MRECT *rect) {
  return OPK_SetRect(rect, 0, 0, 0, 0);
}

// The edges wrap one by one, so a shift past the 32-bit range can leave right below left and the
// rectangle empty.
MRECT *OPK_OffsetRect(MRECT *rect, MInt32 dx, MInt32 dy) {
  if (rect != nullptr) {
    rect->left = Add(rect->left, dx);
    rect->right = Add(rect->right, dx);
    rect->top = Add(rect->top, dy);
    rect->bottom = Add(rect->bottom, dy);
  }
  return rect;
}

// Positive amounts move all four edges outward and negative ones inward. The edges may cross, as
// nothing is normalized: {0, 0, 10, 10} with -6 on all sides becomes {6, 6, 4, 4}, which counts as
// empty.
MRECT *OPK_InflateRect(MRECT *rect, MInt32 left, MInt32 top, MInt32 right, MInt32 bottom) {
  if (rect != nullptr) {
    rect->left = Sub(rect->left, left);
    rect->top = Sub(rect->top, top);
    rect->right = Add(rect->right, right);
    rect->bottom = Add(rect->bottom, bottom);
  }
  return rect;
}

// Each axis is put in order by itself, so {9, 8, 1, 2} becomes {1, 2, 9, 8}. Equal edges stay
// equal, and such a rectangle is still empty.
MRECT *OPK_NormalizeRect(MRECT *rect) {
  if (rect != nullptr) {
    if (rect->right < rect->left) {
      const MInt32 t = rect->left;
      rect->left = rect->right;
      rect->right = t;
    }
    if (rect->bottom < rect->top) {
      const MInt32 t = rect->top;
      rect->top = rect->bottom;
      rect->bottom = t;
    }
  }
  return rect;
}

MBool OPK_IsRectEmpty(const MRECT *rect) {
  return rect == nullptr || Empty(rect) ? MTRUE : MFALSE;
}

// Stricter than empty: all four fields must be 0, so {5, 5, 5, 5} is empty but not null. A null
// pointer gives MFALSE here and MTRUE in OPK_IsRectEmpty.
MBool OPK_IsRectNull(const MRECT *rect) {
  return rect != nullptr && rect->left == 0 && rect->top == 0 && rect->right == 0 &&
                 rect->bottom == 0
             ? MTRUE
             : MFALSE;
}

MBool OPK_PtInRect(const MRECT *rect, MInt32 x, MInt32 y) {
  return rect != nullptr && rect->left <= x && x < rect->right && rect->top <= y && y < rect->bottom
             ? MTRUE
             : MFALSE;
}

// Negative when the edges are reversed, such as -1 for left 3 and right 2, and wrapped when the
// extent exceeds INT32_MAX. Callers that need the true extent must subtract in 64 bits.
MInt32 OPK_GetRectWidth(const MRECT *rect) {
  return rect != nullptr ? Sub(rect->right, rect->left) : 0;
}

MInt32 OPK_GetRectHeight(const MRECT *rect) {
  return rect != nullptr ? Sub(rect->bottom, rect->top) : 0;
}

// A null rectangle gives 0 by 0 through the two calls, unlike the point functions below, which
// give -1, -1.
MSIZE *OPK_GetRectSize(MSIZE *size, const MRECT *rect) {
  if (size != nullptr) *size = MSIZE{OPK_GetRectWidth(rect), OPK_GetRectHeight(rect)};
  return size;
}

// The -1, -1 for a null rectangle is also a possible corner, so it cannot serve as a sure sign of
// failure.
MPOINT *OPK_RectTopLeft(MPOINT *point, const MRECT *rect) {
  if (point != nullptr) *point = rect != nullptr ? MPOINT{rect->left, rect->top} : MPOINT{-1, -1};
  return point;
}

MPOINT *OPK_RectBottomRight(MPOINT *point, const MRECT *rect) {
  if (point != nullptr) {
    *point = rect != nullptr ? MPOINT{rect->right, rect->bottom} : MPOINT{-1, -1};
  }
  return point;
}

// Odd sums round toward negative infinity: -3 and 0 give -2, where a division by 2 would give -1.
MPOINT *OPK_RectCenterPoint(MPOINT *point, const MRECT *rect) {
  if (point != nullptr) {
    if (rect != nullptr) {
      // Halved by an arithmetic shift of the exact sum (no 32-bit overflow).
      point->x = MInt32((MInt64(rect->left) + rect->right) >> 1);
      point->y = MInt32((MInt64(rect->top) + rect->bottom) >> 1);
    } else {
      *point = MPOINT{-1, -1};
    }
  }
  return point;
}

// The result is built in a local first, so it may be the same object as either input. It is left
// untouched when a pointer is null, but zeroed when the rectangles do not overlap.
MBool OPK_IntersectRect(MRECT *result, const MRECT *a, const MRECT *b) {
  if (result == nullptr || a == nullptr || b == nullptr) return MFALSE;
  const MRECT r = {Max(a->left, b->left), Max(a->top, b->top), Min(a->right, b->right),
                   Min(a->bottom, b->bottom)};
  // Touching edges end up here: right 10 against left 10 gives a width of 0.
  if (Empty(&r)) {
    OPK_SetRectEmpty(result);
    return MFALSE;
  }
  *result = r;
  return MTRUE;
}

// Takes the bounding box of the raw edges, so an empty input still counts: {0, 0, 0, 0} with {5,
// 5, 10, 10} gives {0, 0, 10, 10}. As above, the result may be one of the inputs.
MBool OPK_UnionRect(MRECT *result, const MRECT *a, const MRECT *b) {
  if (result == nullptr || a == nullptr || b == nullptr) return MFALSE;
  const MRECT r = {Min(a->left, b->left), Min(a->top, b->top), Max(a->right, b->right),
                   Max(a->bottom, b->bottom)};
  if (Empty(&r)) {
    OPK_SetRectEmpty(result);
    return MFALSE;
  }
  *result = r;
  return MTRUE;
}

// 1 when both rectangles are given and their four fields are equal.
MBool OPK_EqualRect(const MRECT *a, const MRECT *b) {
  return a != nullptr && b != nullptr && a->left == b->left && a->top == b->top &&
                 a->right == b->right && a->bottom == b->bottom
             ? MTRUE
             : MFALSE;
}

MPOINT *OPK_PointSet(MPOINT *point, MInt32 x, MInt32 y) {
  if (point != nullptr) *point = MPOINT{x, y};
  return point;
}

MPOINT *OPK_PointOffset(MPOINT *point, MInt32 dx, MInt32 dy) {
  if (point != nullptr) {
    point->x = Add(point->x, dx);
    point->y = Add(point->y, dy);
  }
  return point;
}

// A null point equals nothing, not even -1, -1.
MBool OPK_PointIsEqual(const MPOINT *point, MInt32 x, MInt32 y) {
  return point != nullptr && point->x == x && point->y == y ? MTRUE : MFALSE;
}
