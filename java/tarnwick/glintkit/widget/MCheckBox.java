package tarnwick.glintkit.widget;

import tarnwick.glintkit.MContext;
import tarnwick.glintkit.MWidget;

/** A check box. */
public class MCheckBox extends MWidget {
  public MCheckBox() {}

  public MCheckBox(MContext context) {
    super(context);
  }

  public String getText() {
    return _getText();
  }

  public void setText(String text, int elementId, int value) {
    _setText(text, elementId, value);
  }

  public void setCheck(boolean checked) {
    _setCheck(checked);
  }

  public boolean isCheck() {
    return _isCheck();
  }

  private native String _getText();

  private native void _setText(String text, int elementId, int value);

  private native void _setCheck(boolean checked);

  private native boolean _isCheck();
}
