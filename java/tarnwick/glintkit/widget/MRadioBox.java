package tarnwick.glintkit.widget;

import tarnwick.glintkit.MContext;
import tarnwick.glintkit.MWidget;

/** A group of radio items, addressed by index. */
public class MRadioBox extends MWidget {
  public MRadioBox() {}

  public MRadioBox(MContext context) {
    super(context);
  }

  public native String getText(int index);

  public native void setText(String text, int index);

  public native int getCheck();

  public native boolean setCheck(int index);
}
