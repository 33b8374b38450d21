package tarnwick.glintkit.widget;

import tarnwick.glintkit.MComDef;
import tarnwick.glintkit.MContext;
import tarnwick.glintkit.MWidget;

/** A line of text. */
public class MStaticText extends MWidget {
  public MStaticText() {}

  public MStaticText(MContext context) {
    super(context);
  }

  public native void setText(String text);

  public native String getText();

  public native MComDef.MFont getFont();

  public native void SetFont(MComDef.MFont font);

  public void setFont(MComDef.MFont font) {
    SetFont(font);
  }
}
