package tarnwick.glintkit;

import tarnwick.utils.MBitmap;
import tarnwick.utils.MRect;

/** One library instance: create it, give it UI folders, bind a surface and step it per frame. */
public class MContext {
  /** Loads strings and bitmaps of the host for the library. */
  public interface ISystemService {
    String loadString(int id);

    MBitmap loadBitmap(int id);
  }

  /** Receives the library's log lines. */
  public interface OnPrintListener {
    void onPrintLog(StringBuffer log);
  }

  public static final int STEP_DRAW = 0;
  public static final int STEP_SUSPENDED = 1;
  public static final int STEP_IDLE = 0x80000001;
  public static final int STEP_BUSY = 0x80000002;

  public static final int MSG_KEY_DOWN = 0x1108;
  public static final int MSG_KEY_UP = 0x1109;
  public static final int MSG_TOUCH_DOWN = 0x110A;
  public static final int MSG_TOUCH_MOVE = 0x110B;
  public static final int MSG_TOUCH_UP = 0x110C;
  public static final int MSG_TOUCH_END = 0x110F;

  public static final int PROP_TEXTURE_CACHE = 1;
  public static final int PROP_BITMAP_CACHE = 2;
  public static final int PROP_EGL_CONFIG = 16;
  public static final int PROP_QUALITY = 17;
  public static final int PROP_RENDER_MODE = 30;
  public static final int PROP_MESSAGE_ROUTE = 31;
  public static final int PROP_MESSAGE_MATCH = 32;
  public static final int PROP_EGL_ENABLE = 33;
  public static final int PROP_CLEAR_UNUSED_BITMAPS = 36;
  public static final int PROP_ENGINE_BUSY = 37;
  public static final int PROP_TOUCH_ACTIVE = 39;

  int mHandle;
  int hQvcm;
  ISystemService mSystemService;
  StringBuffer logBuffer;
  OnPrintListener mOnPrintListener;
  MComDef.MWidgetCreateParam param = new MComDef.MWidgetCreateParam();
  MComDef.GUID guid = new MComDef.GUID();
  MMotionEvent event = new MMotionEvent();
  MWidget.MTouchBind touchBind = new MWidget.MTouchBind();

  public MContext() {}

  /** Builds the native instance; 0 on success. */
  public int create() {
    return _create();
  }

  /** Tears the native instance down; the object can be created again. */
  public void destroy() {
    _destroy();
  }

  public boolean isCreated() {
    return mHandle != 0;
  }

  public int getHandle() {
    return mHandle;
  }

  public static String getErrorInfo(int code) {
    return _getErrorInfo(code);
  }

  public void setSystemService(ISystemService service) {
    mSystemService = service;
  }

  public void setOnPrintListener(OnPrintListener listener) {
    mOnPrintListener = listener;
    if (listener != null && logBuffer == null) logBuffer = new StringBuffer();
  }

  public void setLogSwitch(int flag) {
    _setLogSwitch(flag);
  }

  public int registerUIFolder(String path) {
    return _registerUIFolder(path);
  }

  public void refreshUI() {
    _refreshUI();
  }

  public int doStep() {
    return _doStep();
  }

  public int doCalculate() {
    return _doCalculate();
  }

  public void injectSysMessage(int id, int p1, int p2) {
    _injectSysmessage(id, Integer.valueOf(p1), Integer.valueOf(p2));
  }

  public void suspend(boolean deep) {
    _suspend(deep);
  }

  public int resume(Object surface) {
    return _resume(surface);
  }

  public void recoverOpenGL() {
    _recoveropenGL();
  }

  public boolean setFPSLimit(int fps, boolean flag) {
    return _setFPSLimit(fps, flag);
  }

  public boolean setProperty(int id, Object value) {
    return _setProperty(id, value);
  }

  public Object getProperty(int id) {
    return _getProperty(id);
  }

  public int getCurrentLanguage() {
    return _getCurrentLanguage();
  }

  public boolean setCurrentLanguage(int language) {
    return _setCurrentLanguage(language);
  }

  public boolean setFlickInterval(int value) {
    return _setFlickInterval(value);
  }

  public boolean setDoubleTouchRadius(int value) {
    return _setDoubleTouchRadius(value);
  }

  public boolean setDragRadius(int value) {
    return _setDragRadius(value);
  }

  public boolean setSpeedCoefficient(int value) {
    return _setSpeedCoefficient(value);
  }

  /**
   * The widget and element at (x, y): out[0] the widget's handle, out[1] the element ID (0 and 0
   * on an empty area); returns the hit test's result.
   */
  public int hitTest(int x, int y, int[] out) {
    Integer widget = freshInteger();
    Integer elementId = freshInteger();
    int res = _hitTest(x, y, widget, elementId);
    store(out, widget, elementId);
    return res;
  }

  public int getFrameRate() {
    return _getFrameRate();
  }

  public int getScreenShotBitmap(MBitmap bitmap, MRect rect, boolean flag1, boolean flag2) {
    return _getScreenShotBitmap(bitmap, rect, flag1, flag2);
  }

  public int getSnapshot(MBitmap bitmap, MRect rect) {
    return _getSnapshot(bitmap, rect);
  }

  /** The widget and element under the last touch, as hitTest gives them; 12 when none. */
  public int getHitTest(int[] out) {
    Integer widget = freshInteger();
    Integer elementId = freshInteger();
    int res = _getHitTest(widget, elementId);
    store(out, widget, elementId);
    return res;
  }

  // The natives write their results into the boxes they are given: each call gets boxes of its
  // own, never a shared cached one such as Integer.valueOf(0).
  @SuppressWarnings("removal")
  private static Integer freshInteger() {
    return new Integer(0);
  }

  private static void store(int[] out, Integer widget, Integer elementId) {
    if (out == null) return;
    if (out.length > 0) out[0] = widget.intValue();
    if (out.length > 1) out[1] = elementId.intValue();
  }

  private static native String _getErrorInfo(int code);

  private native int _create();

  private native void _destroy();

  private native void _setLogSwitch(int flag);

  private native int _registerUIFolder(String path);

  private native void _refreshUI();

  private native int _doStep();

  private native int _doCalculate();

  private native void _injectSysmessage(int id, Object p1, Object p2);

  private native void _suspend(boolean deep);

  private native int _resume(Object surface);

  private native void _recoveropenGL();

  private native boolean _setFPSLimit(int fps, boolean flag);

  private native boolean _setProperty(int id, Object value);

  private native Object _getProperty(int id);

  private native int _getCurrentLanguage();

  private native boolean _setCurrentLanguage(int language);

  private native boolean _setFlickInterval(int value);

  private native boolean _setDoubleTouchRadius(int value);

  private native boolean _setDragRadius(int value);

  private native boolean _setSpeedCoefficient(int value);

  private native int _hitTest(int x, int y, Integer widget, Integer elementId);

  private native int _getFrameRate();

  private native int _getScreenShotBitmap(MBitmap bitmap, MRect rect, boolean flag1, boolean flag2);

  private native int _getSnapshot(MBitmap bitmap, MRect rect);

  private native int _getHitTest(Integer widget, Integer elementId);
}
