package tarnwick.glintkit;

/** A camera; the field of view is in radians. */
public class MCamera {
  public float mFieldOfView;
  public float mNearClipPlan;
  public float mFarClipPlan;
  public int cameraRes;
  public float[] mPosition;
  public float[] mFront;
  public float[] mUp;
  public MMatrix matrix;

  public MCamera() {}

  public float getFieldOfView() {
    return mFieldOfView;
  }

  public void setFieldOfView(float radians) {
    mFieldOfView = radians;
  }

  public MMatrix getMatrix() {
    return matrix;
  }

  public void setMatrix(MMatrix m) {
    matrix = m;
  }
}
