package tarnwick.glintkit.widget;

import tarnwick.glintkit.MContext;
import tarnwick.glintkit.MWidget;

/** A push button. */
public class MButton extends MWidget {
  public static final int STATE_NORMAL = 0;
  public static final int STATE_PUSHED = 1;
  public static final int STATE_DISABLED = 2;

  public MButton() {}

  public MButton(MContext context) {
    super(context);
  }

  public native String getText();

  public native void setText(int elementId, String text);

  public native void setState(int state);

  public native void setPushState(boolean pushed);

  public native boolean isPushed();
}
