package tarnwick.glintkit.widget;

import tarnwick.glintkit.MContext;
import tarnwick.glintkit.MWidget;

/** A grid view with recycled item widgets. */
public class MGrid extends MWidget {
  /** Which data index an item widget now shows. */
  public static class MItemInfo_GV {
    public int index;
    public int startIndex;
    public int itemCount;

    public MItemInfo_GV() {}
  }

  public MGrid() {}

  public MGrid(MContext context) {
    super(context);
  }

  public void setLocus(int a, int b, float c) {
    _setLocus(a, b, c);
  }

  public void setElasticInterval(int interval) {
    _setElasticInterval(interval);
  }

  public native void setCount(int count);

  public native int getCount();

  public native void setStartIndex(int index);

  public native int getStartIndex();

  public native int fetch(int index);

  public native void uniformMove(int a, int b);

  public native void offset(int offset);

  public native void stop();

  public native void setPage(int a, int b);

  private native void _setLocus(int a, int b, float c);

  private native void _setElasticInterval(int interval);
}
