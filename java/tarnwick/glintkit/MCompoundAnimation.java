package tarnwick.glintkit;

/** A compound timeline of the instance created last. */
public class MCompoundAnimation {
  protected int mID;
  protected MWidget mWidget;

  public MCompoundAnimation(MWidget widget, int id) {
    mWidget = widget;
    mID = id;
  }

  private int widget() {
    return mWidget != null ? mWidget.getHandle() : 0;
  }

  public int start(int operation, int m, int n) {
    return _start(mID, widget(), operation, m, n);
  }

  public int operate(int operation, int value) {
    return _operate(mID, widget(), operation, Integer.valueOf(value));
  }

  private native int _start(int id, int widget, int operation, int m, int n);

  private native int _operate(int id, int widget, int operation, Object value);
}
