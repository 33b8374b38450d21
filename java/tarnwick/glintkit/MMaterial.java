package tarnwick.glintkit;

/**
 * A material: opacity in percent, colours as 0 to 255 components (red, green, blue). A new
 * material has three-entry colour arrays, so that reading an element's material fills them.
 */
public class MMaterial {
  public float mOpacityInitial;
  public float mShininess;
  public int materialRes;
  public int[] mAmbient = new int[3];
  public int[] mDiffuse = new int[3];
  public int[] mSpecular = new int[3];
  public String mName;

  public MMaterial() {}
}
