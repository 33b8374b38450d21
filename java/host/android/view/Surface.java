package android.view;

/**
 * A window surface on hosts without a window system: mNativeSurface names a host window of the
 * given size, whose last drawn frame can be read back.
 */
public class Surface {
  int mNativeSurface;
  private final int mWidth;
  private final int mHeight;

  /** A window of width x height pixels in the given colour format. */
  public Surface(int width, int height, int pixelFormat) {
    mWidth = width;
    mHeight = height;
    mNativeSurface = nativeCreate(width, height, pixelFormat);
    if (mNativeSurface == 0) throw new IllegalArgumentException("no host window of that size");
  }

  public boolean isValid() {
    return mNativeSurface != 0;
  }

  public int getWidth() {
    return mWidth;
  }

  public int getHeight() {
    return mHeight;
  }

  /** Destroys the window; the surface is invalid afterwards. */
  public void release() {
    if (mNativeSurface != 0) nativeDestroy(mNativeSurface);
    mNativeSurface = 0;
  }

  /**
   * Copies the last frame drawn into the window, one ARGB int per pixel, rows top first, into
   * pixels (at least width x height long): 0, 2 for a bad window or array, 5 before any frame.
   */
  public int readFrame(int[] pixels) {
    return nativeReadFrame(mNativeSurface, pixels);
  }

  /** Native objects that Java holds handles of, for leak checks. */
  public static native int liveHandles();

  /** Global references the library holds, for leak checks. */
  public static native int globalRefs();

  private static native int nativeCreate(int width, int height, int pixelFormat);

  private static native void nativeDestroy(int surface);

  private static native int nativeReadFrame(int surface, int[] pixels);
}
