package tarnwick.glintkit;

import tarnwick.utils.MBitmap;
import tarnwick.utils.MRect;

/** Binds a context's display to a window surface. */
public class MSurface {
  private final MContext mContext;

  public MSurface(MContext context) {
    mContext = context;
  }

  public int bindSurfaceOpenGLv2(MComDef.GUID uid, MRect viewport, Object surface) {
    return _bindSurfaceOpenGLv2(mContext.getHandle(), uid, 0, viewport, surface, 0, null);
  }

  public int bindSurfaceOpenGLv1(MComDef.GUID uid, MRect viewport, Object surface) {
    return _bindSurfaceOpenGLv1(mContext.getHandle(), uid, 0, viewport, surface, 0, null);
  }

  public int bindSurface(MComDef.GUID uid) {
    return _bindSurface(mContext.getHandle(), uid, 0);
  }

  public void unbindSurface(MComDef.GUID uid) {
    _unbindSurface(mContext.getHandle(), uid, 0);
  }

  public int setGLCleanState(int state, int value) {
    return _setGLCleanState(mContext.getHandle(), state, value, 0);
  }

  public int reset(Object surface) {
    return _reset(mContext.getHandle(), surface);
  }

  public int changeScreen(MRect rect, float ratioX, float ratioY) {
    return _changeScreen(mContext.getHandle(), rect, ratioX, ratioY);
  }

  private native int _bindSurfaceOpenGLv2(int context, MComDef.GUID uid, int reserved1, MRect viewport,
      Object surface, int reserved2, MBitmap bitmap);

  private native int _bindSurfaceOpenGLv1(int context, MComDef.GUID uid, int reserved1, MRect viewport,
      Object surface, int reserved2, MBitmap bitmap);

  private native int _bindSurface(int context, MComDef.GUID uid, int reserved);

  private native void _unbindSurface(int context, MComDef.GUID uid, int reserved);

  private native int _setGLCleanState(int context, int state, int value, int reserved);

  private native int _reset(int context, Object surface);

  private native int _changeScreen(int context, MRect rect, float ratioX, float ratioY);
}
