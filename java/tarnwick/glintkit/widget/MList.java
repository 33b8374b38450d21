package tarnwick.glintkit.widget;

import tarnwick.glintkit.MContext;
import tarnwick.glintkit.MWidget;

/** A list view with recycled item widgets. */
public class MList extends MWidget {
  /** Which data index an item widget now shows. */
  public static class MItemInfo {
    public int index;
    public int startIndex;
    public int itemCount;

    public MItemInfo() {}
  }

  public MList() {}

  public MList(MContext context) {
    super(context);
  }

  public void forceUpdate() {
    _forceUpdate();
  }

  public native void setCount(int count);

  public native int getCount();

  public native void setStartIndex(int index);

  public native int getStartIndex();

  public native int fetch(int index);

  public native void uniformMove(int a, int b);

  public native void offset(int offset);

  public native void stop();

  private native void _forceUpdate();
}
