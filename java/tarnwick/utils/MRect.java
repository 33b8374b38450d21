package tarnwick.utils;

/** A rectangle in pixels; right and bottom are exclusive. */
public class MRect {
  public int left;
  public int top;
  public int right;
  public int bottom;

  public MRect() {}

  public MRect(int left, int top, int right, int bottom) {
    this.left = left;
    this.top = top;
    this.right = right;
    this.bottom = bottom;
  }

  public int width() {
    return right - left;
  }

  public int height() {
    return bottom - top;
  }

  @Override
  public boolean equals(Object o) {
    if (!(o instanceof MRect)) return false;
    MRect r = (MRect) o;
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }

  @Override
  public int hashCode() {
    return ((left * 31 + top) * 31 + right) * 31 + bottom;
  }

  @Override
  public String toString() {
    return "MRect(" + left + ", " + top + ", " + right + ", " + bottom + ")";
  }
}
