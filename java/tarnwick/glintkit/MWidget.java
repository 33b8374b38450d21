package tarnwick.glintkit;

import java.lang.reflect.Modifier;
import tarnwick.utils.MBitmap;
import tarnwick.utils.MRect;

/**
 * The peer of a native widget. The library calls messageProcess with the widget's messages: by
 * default a peer makes the peers of the children and items the library asks for (of the class
 * the library names, when that class extends MWidget) and hands every message to onMessage, which
 * subclasses override and which tells the peer's listener.
 */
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

  /** Hears the messages of a widget and of the peers it makes. */
  public interface OnMessageListener {
    /**
     * A message of {@code widget}. For a child or item the library asked for, {@code p1} is the
     * MWidgetCreateParam and {@code p2} the peer made for it (its handle 0 when its creation
     * failed). Answers whether the message was handled.
     */
    boolean onMessage(MWidget widget, int msg, Object p1, Object p2);
  }

  protected MContext mContext;
  private OnMessageListener mListener;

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

  /** The listener of this peer; the peers it makes get the same one. */
  public void setOnMessageListener(OnMessageListener listener) {
    mListener = listener;
  }

  public OnMessageListener getOnMessageListener() {
    return mListener;
  }

  /**
   * Receives the widget's messages from the library; answers whether they were handled. A child
   * or item the library asks for gets a peer and a native widget under this one; every message
   * then goes to onMessage.
   */
  public boolean messageProcess(int msg, Object p1, Object p2) {
    switch (msg) {
      case MSG_CREATE_CHILD:
        if (p1 instanceof MComDef.MWidgetCreateParam) {
          // The library reuses its parameter for the child's own children: a copy goes on.
          MComDef.MWidgetCreateParam param = copyOf((MComDef.MWidgetCreateParam) p1);
          MWidget child = createChild(param);
          return onMessage(msg, param, child);
        }
        break;
      case MSG_LIST_ITEM_CREATE:
      case MSG_GRID_ITEM_CREATE:
        if (p1 instanceof MComDef.MWidgetCreateParam && p2 instanceof MWidget) {
          MComDef.MWidgetCreateParam param = copyOf((MComDef.MWidgetCreateParam) p1);
          MWidget item = createChild(param);
          // The library goes on with the widget that the object it gave names.
          ((MWidget) p2).mHandle = item.getHandle();
          return onMessage(msg, param, item);
        }
        break;
      default:
        break;
    }
    return onMessage(msg, p1, p2);
  }

  /** A message after the default handling; tells the listener. Subclasses override it. */
  protected boolean onMessage(int msg, Object p1, Object p2) {
    OnMessageListener listener = mListener;
    return listener != null && listener.onMessage(this, msg, p1, p2);
  }

  /**
   * The peer for a child or item of this widget, before its native widget exists: by default one
   * of the class the library names (see newPeer).
   */
  protected MWidget createPeer(MComDef.MWidgetCreateParam param) {
    return newPeer(param.class_name, getClass().getClassLoader());
  }

  /**
   * A new peer of the named class when that class extends MWidget and has a public no-argument
   * constructor; a plain MWidget otherwise. The class is checked before it is initialised, so a
   * name from a UI library never runs code of a class that is not a widget.
   */
  public static MWidget newPeer(String className, ClassLoader loader) {
    if (className != null && !className.isEmpty()) {
      try {
        Class<?> cls =
            Class.forName(className, false, loader != null ? loader : MWidget.class.getClassLoader());
        if (MWidget.class.isAssignableFrom(cls) && !Modifier.isAbstract(cls.getModifiers())) {
          return (MWidget) cls.getConstructor().newInstance();
        }
      } catch (ReflectiveOperationException | LinkageError | RuntimeException e) {
        // Not a widget class that can be made: a plain widget stands in.
      }
    }
    return new MWidget();
  }

  private static MComDef.MWidgetCreateParam copyOf(MComDef.MWidgetCreateParam p) {
    MComDef.MWidgetCreateParam copy = new MComDef.MWidgetCreateParam();
    if (p.uilib_uid != null) {
      MComDef.GUID u = p.uilib_uid;
      copy.uilib_uid = new MComDef.GUID(u.mData1, u.mData2, u.mData3, u.mData4);
    }
    copy.res_id = p.res_id != null ? p.res_id.clone() : null;
    copy.class_name = p.class_name;
    return copy;
  }

  // Makes the peer and its native widget under this one (this peer's handle names the parent
  // while the library asks).
  private MWidget createChild(MComDef.MWidgetCreateParam param) {
    MWidget child = createPeer(param);
    if (child == null) child = new MWidget();
    child.mContext = mContext;
    child.mListener = mListener;
    int context = mContext != null ? mContext.getHandle() : 0;
    child._create(context, getHandle(), param.uilib_uid, param.res_id);
    return child;
  }

  /**
   * Creates the native top panel of this peer; each child is then reported and made as a peer of
   * its own (messageProcess). 0 on success.
   */
  public int createTopWidget(MComDef.GUID uid, int panelId) {
    return _createTopWidget(mContext != null ? mContext.getHandle() : 0, uid, panelId);
  }

  /** Creates the native widget at the ID path under the parent (null: a top panel). */
  public int create(MWidget parent, MComDef.GUID uid, int[] ids) {
    return _create(
        mContext != null ? mContext.getHandle() : 0,
        parent != null ? parent.getHandle() : 0,
        uid,
        ids);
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
