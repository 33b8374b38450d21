package tarnwick.utils;

/** A native bitmap record, named by its handle. */
public class MBitmap {
  public int mNativeBitmap;

  public MBitmap() {}

  public MBitmap(int nativeBitmap) {
    mNativeBitmap = nativeBitmap;
  }

  public int getNativeBitmap() {
    return mNativeBitmap;
  }

  public boolean isValid() {
    return mNativeBitmap != 0;
  }
}
