package tarnwick.glintkit.widget;

import tarnwick.glintkit.MContext;
import tarnwick.glintkit.MWidget;

/** A progress bar, 0 to 100 percent. */
public class MProgressBar extends MWidget {
  public MProgressBar() {}

  public MProgressBar(MContext context) {
    super(context);
  }

  public native void setCompletion(int percent);
}
