package tarnwick.glintkit;

/** An animation of a widget: play it, bind elements to it, drive it by touch. */
public class MAnimation {
  public static final int OP_PLAY = 1;
  public static final int OP_PAUSE = 3;
  public static final int OP_STOP = 4;
  public static final int OP_RESUME = 5;
  public static final int OP_RESET = 6;
  public static final int OP_SEEK_PLAY = 7;

  public static final int PARAM_REPEAT = 1;
  public static final int PARAM_TIME = 3;
  public static final int PARAM_PLAY_TIME = 6;
  public static final int PARAM_PLAY_RATIO = 9;
  public static final int PARAM_ROTATE_PRESET = 10;

  /** How touch drives an animation's position. */
  public static class MTrackAnimationParam {
    public int startPos;
    public int proportion;
    public int dragMin;
    public int dragMax;
    public int boundMin;
    public int boundMax;
    public int maxSpeed;
    public int minSpeed;
    public int trackType;
    public int phaseCount;
    public boolean useClip;
    public boolean reverse;

    public MTrackAnimationParam() {}
  }

  /** A preset rotation: reference point, axis and angles. */
  public static class MRotatePresetAnimationParam {
    public int dwRefPointType;
    public float fRefPointX;
    public float fRefPointY;
    public int dwRotateAxis;
    public float fRotateAngle;
    public float fRotateAxisAngle;

    public MRotatePresetAnimationParam() {}
  }

  protected int mID;
  protected MWidget mOwner;

  public MAnimation(MWidget owner, int id) {
    mOwner = owner;
    mID = id;
  }

  public MWidget getOwner() {
    return mOwner;
  }

  public int getID() {
    return mID;
  }

  private int owner() {
    return mOwner != null ? mOwner.getHandle() : 0;
  }

  public int operate(int operation, int value) {
    return _operate(owner(), mID, operation, Integer.valueOf(value));
  }

  public int start(int operation, int m, int n) {
    return _start(owner(), mID, operation, m, n);
  }

  public boolean setProperty(int parameter, Object value) {
    return _setProperty(owner(), mID, parameter, value);
  }

  public Object getProperty(int parameter) {
    return _getProperty(owner(), mID, parameter);
  }

  public int bind(int a, MWidget widget, int elementId, int b, boolean oneMatrix) {
    return _bind(a, widget != null ? widget.getHandle() : 0, elementId, b, oneMatrix);
  }

  public int unbind(boolean oneMatrix, int handle) {
    return _unbind(0, 0, 0, oneMatrix, handle);
  }

  public int unbindAll() {
    return _unbindAll();
  }

  public int bindElement(int a, MWidget widget, int elementId, int b, MMatrix first, MMatrix second,
      boolean flag) {
    return _bindElement(a, widget != null ? widget.getHandle() : 0, elementId, b, first, second, flag);
  }

  public int bindTrack(MTrackAnimationParam param) {
    return _bindTrack(mID, owner(), param);
  }

  public int unbindTrack() {
    return _unbindTrack(mID, owner());
  }

  public int blockTrack() {
    return _blockTrack(mID, owner());
  }

  public int unblockTrack() {
    return _unblockTrack(mID, owner());
  }

  public int stopTrack() {
    return _stopTrack(mID, owner());
  }

  public int autoFitTrack() {
    return _autoFitTrack(mID, owner());
  }

  public int setTrackPhase(int phase) {
    return _setTrackPhase(mID, owner(), phase);
  }

  public int setTrackPos(int pos) {
    return _setTrackPos(mID, owner(), pos);
  }

  public int getTrackPos() {
    return _getTrackPos(mID, owner());
  }

  public int setTrackLimit(int a, int b, int c, int d) {
    return _setTrackLimit(mID, owner(), a, b, c, d);
  }

  public int trackPhaseMove(int a, int b) {
    return _trackPhaseMove(mID, owner(), a, b);
  }

  private native int _operate(int widget, int id, int operation, Object value);

  private native int _start(int widget, int id, int operation, int m, int n);

  private native boolean _setProperty(int widget, int id, int parameter, Object value);

  private native Object _getProperty(int widget, int id, int parameter);

  private native int _bind(int a, int widget, int elementId, int b, boolean oneMatrix);

  private native int _unbind(int r1, int r2, int r3, boolean oneMatrix, int handle);

  private native int _unbindAll();

  public native int getStatus();

  private native int _bindElement(int a, int widget, int elementId, int b, MMatrix first,
      MMatrix second, boolean flag);

  private native int _bindTrack(int id, int widget, Object param);

  private native int _unbindTrack(int id, int widget);

  private native int _blockTrack(int id, int widget);

  private native int _unblockTrack(int id, int widget);

  private native int _stopTrack(int id, int widget);

  private native int _autoFitTrack(int id, int widget);

  private native int _setTrackPhase(int id, int widget, int phase);

  private native int _setTrackPos(int id, int widget, int pos);

  private native int _getTrackPos(int id, int widget);

  private native int _setTrackLimit(int id, int widget, int a, int b, int c, int d);

  private native int _trackPhaseMove(int id, int widget, int a, int b);
}
