package tarnwick.glintkit.widget;

import tarnwick.glintkit.MContext;
import tarnwick.glintkit.MMatrix;
import tarnwick.glintkit.MWidget;
import tarnwick.utils.MRect;

/** A page-turn control. */
public class MTurnPage extends MWidget {
  public MTurnPage() {}

  public MTurnPage(MContext context) {
    super(context);
  }

  public void bindTexture(int front, int back) {
    _bindTexture(front, back);
  }

  public void turnPageOn(boolean flag) {
    _turnPageOn(flag);
  }

  public void turnPageOff(boolean flag) {
    _turnPageOff(flag);
  }

  public void companionAnimation(int a, int b) {
    _companionAnimation(a, b);
  }

  private native void _bindTexture(int front, int back);

  private native void _turnPageOn(boolean flag);

  private native void _turnPageOff(boolean flag);

  public native void turnPageHide(boolean hide);

  @Override
  public native void setRect(MRect rect);

  public native void setTriggerMode(boolean flag);

  public native void flipStart(int mode, int x, int y);

  public native void flipRelease();

  public native void flipMove(int x, int y);

  public native MMatrix getFlipMatrix();

  public native boolean offsetFlipMatrix(MMatrix matrix);

  public native MRect getFlipRect();

  public native void flipCancel();

  private native void _companionAnimation(int a, int b);
}
