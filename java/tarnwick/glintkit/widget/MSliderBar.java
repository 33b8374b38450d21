package tarnwick.glintkit.widget;

import tarnwick.glintkit.MContext;
import tarnwick.glintkit.MWidget;

/** A slider with a range and a position. */
public class MSliderBar extends MWidget {
  public MSliderBar() {}

  public MSliderBar(MContext context) {
    super(context);
  }

  public void setRange(int range) {
    _setRange(range);
  }

  public int getRange() {
    return _getRange();
  }

  public void setPosition(int position) {
    _setPosition(position);
  }

  public int getPosition() {
    return _getPosition();
  }

  private native void _setRange(int range);

  private native int _getRange();

  private native void _setPosition(int position);

  private native int _getPosition();
}
