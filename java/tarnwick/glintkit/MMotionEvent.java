package tarnwick.glintkit;

/** A touch gesture delivered to a widget. */
public class MMotionEvent {
  public static final int ACTION_DOWN = 0;
  public static final int ACTION_UP = 1;
  public static final int ACTION_DRAG = 2;
  public static final int ACTION_FLICK = 3;
  public static final int ACTION_LONG_PRESS = 5;
  public static final int ACTION_LONG_PRESS_UP = 6;
  public static final int ACTION_DROP = 7;
  public static final int ACTION_DRAG_BEGIN = 8;
  public static final int ACTION_CANCEL = 15;

  public int mActionState;
  public int mX;
  public int mY;
  public int mXSpeed;
  public int mYSpeed;

  public MMotionEvent() {}

  public int getAction() {
    return mActionState;
  }

  public int getX() {
    return mX;
  }

  public int getY() {
    return mY;
  }

  public int getXSpeed() {
    return mXSpeed;
  }

  public int getYSpeed() {
    return mYSpeed;
  }
}
