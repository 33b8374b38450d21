package qvui.host;

/**
 * The library's clock under the host's control: once installed, time stands still but for set
 * and advance, so taps, long presses and flicks are timed exactly.
 */
public final class HostClock {
  private HostClock() {}

  /** Installs the controlled clock at the given time in milliseconds. */
  public static native void install(int nowMs);

  /** Restores the real clock. */
  public static native void uninstall();

  public static native void set(int nowMs);

  public static native void advance(int ms);

  /** The library's current time stamp in milliseconds. */
  public static native int now();
}
