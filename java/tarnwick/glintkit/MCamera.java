package tarnwick.glintkit;

/**
 * A camera; the field of view is in radians. A new camera has a transform and three-float arrays,
 * so that reading an element's camera fills them.
 */
public class MCamera {
  public float mFieldOfView;
  public float mNearClipPlan;
  public float mFarClipPlan;
  public int cameraRes;
  public float[] mPosition = new float[3];
  public float[] mFront = new float[3];
  public float[] mUp = new float[3];
  public MMatrix matrix = new MMatrix();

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
