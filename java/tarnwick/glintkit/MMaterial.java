package tarnwick.glintkit;

/** A material: opacity in percent, colours as 0 to 255 components. */
public class MMaterial {
  public float mOpacityInitial;
  public float mShininess;
  public int materialRes;
  public int[] mAmbient;
  public int[] mDiffuse;
  public int[] mSpecular;
  public String mName;

  public MMaterial() {}
}
