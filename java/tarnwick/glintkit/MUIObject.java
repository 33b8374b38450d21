package tarnwick.glintkit;

import tarnwick.utils.MPoint;
import tarnwick.utils.MRect;

/** What widgets and elements share: geometry, visibility, order and destruction. */
public class MUIObject {
  public static final int TYPE_ELEMENT = 1;
  public static final int TYPE_WIDGET = 2;

  protected int mType;
  protected int mHandle;

  protected MUIObject(int type) {
    mType = type;
  }

  public int getHandle() {
    return mHandle;
  }

  public int getType() {
    return mType;
  }

  public void destroy() {
    _destroy();
  }

  public int offsetPosition(int dx, int dy) {
    return _offSetPosition(dx, dy);
  }

  public int offsetViewPort(int dx, int dy) {
    return _offSetViewPort(dx, dy);
  }

  public int setDrawOrder(int order) {
    return _setDrawOrder(order);
  }

  public int moveTop() {
    return _moveTop();
  }

  private native void _destroy();

  public native MRect getRect();

  public native void setRect(MRect rect);

  private native int _offSetPosition(int dx, int dy);

  private native int _offSetViewPort(int dx, int dy);

  public native MPoint screenToClient(MPoint point);

  public native MPoint clientToScreen(MPoint point);

  public native void setVisible(boolean visible);

  public native boolean isVisible();

  public native int getResID();

  public native boolean is2D();

  public native int GetDepthOrder();

  public native void moveDepthOrderDown();

  public native void moveDepthOrderUp();

  private native int _setDrawOrder(int order);

  private native int _moveTop();
}
