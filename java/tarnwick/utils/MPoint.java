package tarnwick.utils;

/** A point in pixels. */
public class MPoint {
  public int x;
  public int y;

  public MPoint() {}

  public MPoint(int x, int y) {
    this.x = x;
    this.y = y;
  }

  @Override
  public boolean equals(Object o) {
    if (!(o instanceof MPoint)) return false;
    MPoint p = (MPoint) o;
    return x == p.x && y == p.y;
  }

  @Override
  public int hashCode() {
    return x * 31 + y;
  }

  @Override
  public String toString() {
    return "MPoint(" + x + ", " + y + ")";
  }
}
