package tarnwick.glintkit.resource;

import tarnwick.glintkit.MComDef;
import tarnwick.glintkit.MContext;
import tarnwick.utils.MBitmap;

/** Images of a UI library, copied into bitmaps the host owns. */
public class MImageRes {
  public static final int TYPE_RGB565 = 1;
  public static final int TYPE_GRAY8 = 2;
  public static final int TYPE_RGB888 = 3;
  public static final int TYPE_ARGB8888 = 4;

  private MImageRes() {}

  public static MBitmap loadBitmap(MContext context, MComDef.GUID uid, int resId, int type) {
    int bitmap = _loadBitmapResource(context.getHandle(), uid, resId, type);
    return bitmap != 0 ? new MBitmap(bitmap) : null;
  }

  public static int unloadBitmap(MContext context, MBitmap bitmap) {
    return _unloadBitmapResource(context.getHandle(), bitmap);
  }

  private static native int _loadBitmapResource(int context, MComDef.GUID uid, int resId, int type);

  private static native int _unloadBitmapResource(int context, MBitmap bitmap);
}
