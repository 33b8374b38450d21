package tarnwick.glintkit;

import tarnwick.utils.MBitmap;
import tarnwick.utils.MRect;

/** The peer of a native widget; subclasses receive its messages in messageProcess. */
public class MWidget extends MUIObject {
  public static final int MSG_DESTROY = 0x1001;
  public static final int MSG_CREATE_CHILD = 0x1002;
  public static final int MSG_COMMAND = 0x100E;
  public static final int MSG_ANIMATION = 0x1010;
  public static final int MSG_GESTURE = 0x1400;
  public static final int MSG_BUTTON_PUSH = 0xA001;
  public static final int MSG_GRID_ITEM_UPDATE = 0xA070;
  public static final int MSG_GRID_ITEM_CREATE = 0xA074;
  public static final int MSG_LIST_ITEM_UPDATE = 0xA080;
  public static final int MSG_LIST_ITEM_CREATE = 0xA083;

  /** A track notification: the new and old index and the animation. */
  public static class MTouchBind {
    public int newIndex;
    public int oldIndex;
    public int animID;
    public int direction;

    public MTouchBind() {}
  }

  /** A button push: the button, its index and its resource ID. */
  public static class MButtonPushInfo {
    public int index;
    public int handle;
    public int resId;

    public MButtonPushInfo() {}
  }

  /** A command: the widget and its index. */
  public static class MCommandInfo {
    public int index;
    public int handle;

    public MCommandInfo() {}
  }

  protected MContext mContext;

  public MWidget() {
    super(TYPE_WIDGET);
  }

  public MWidget(MContext context) {
    super(TYPE_WIDGET);
    mContext = context;
  }

  public MContext getContext() {
    return mContext;
  }

  public void setContext(MContext context) {
    mContext = context;
  }

  /** Receives the widget's messages; answers whether it handled them. */
  public boolean messageProcess(int msg, Object p1, Object p2) {
    return false;
  }

  public int createTopWidget(MComDef.GUID uid, int panelId) {
    return _createTopWidget(mContext.getHandle(), uid, panelId);
  }

  public int create(MWidget parent, MComDef.GUID uid, int[] ids) {
    return _create(mContext.getHandle(), parent != null ? parent.getHandle() : 0, uid, ids);
  }

  public static int getParent(int widget) {
    return _getParent(widget, 0);
  }

  public int getElementCount() {
    return _getElementCount();
  }

  public int getElementHandle(int index) {
    return _getElementHandle(index);
  }

  public int getFocus(int widget) {
    return _getFocus(widget);
  }

  public int getLayout(Integer layout) {
    return _getLayout(layout);
  }

  private native int _createTopWidget(int context, MComDef.GUID uid, int panelId);

  private native int _create(int context, int parent, MComDef.GUID uid, int[] ids);

  private static native int _getParent(int widget, int reserved);

  private native int _getLayout(Integer layout);

  public native int captureInput();

  public native int releaseInputCapture();

  public native int setEnable(boolean enable);

  public native boolean isEnable();

  public native int setActive();

  public native int getIndex();

  public native int blockMessage(int block);

  public native int setAutoCrop(boolean autoCrop);

  public native int setFocus();

  private native int _getFocus(int widget);

  public native MRect getDisplayCrop();

  public native void setDisplayCrop(MRect crop);

  private native int _getElementCount();

  private native int _getElementHandle(int index);

  public native int renderToTexture(MRect rect, int filter, int[] options);

  public native boolean renderToBuffer(MRect rect, int[] options, MBitmap bitmap);

  public native int postMessage(int msg, int p1, int p2);
}
