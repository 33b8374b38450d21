package tarnwick.glintkit;

/** A transform: scale, rotation in degrees and translation. */
public class MMatrix {
  public float sx;
  public float sy;
  public float sz;
  public float rx;
  public float ry;
  public float rz;
  public float x;
  public float y;
  public float z;

  public MMatrix() {}

  public static MMatrix identity() {
    MMatrix m = new MMatrix();
    m.sx = m.sy = m.sz = 1;
    return m;
  }
}
