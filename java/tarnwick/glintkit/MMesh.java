package tarnwick.glintkit;

/** The mesh of an element's 3D object. */
public class MMesh {
  public int meshData;

  public MMesh() {}
}
