package tarnwick.glintkit;

import tarnwick.utils.MBitmap;

/** Textures of a context loaded from host bitmaps. */
public class MTextureMgr {
  private final MContext mContext;

  public MTextureMgr(MContext context) {
    mContext = context;
  }

  public int load(MBitmap bitmap, boolean flag) {
    return _load(mContext.getHandle(), bitmap, flag);
  }

  public int unload(int texture) {
    return _unload(mContext.getHandle(), texture);
  }

  public int setSizeLimit(int bytes) {
    return _setSizeLimit(mContext.getHandle(), bytes);
  }

  public int getSize() {
    return _getSize(mContext.getHandle());
  }

  public boolean isUsedTexture(int texture) {
    return _isUsedTexture(mContext.getHandle(), texture);
  }

  public int getTextureCount() {
    return _getTextureCount(mContext.getHandle());
  }

  private native int _load(int context, MBitmap bitmap, boolean flag);

  private native int _unload(int context, int texture);

  private native int _setSizeLimit(int context, int bytes);

  private native int _getSize(int context);

  private native boolean _isUsedTexture(int context, int texture);

  private native int _getTextureCount(int context);
}
