package qvui.test;

/** Loads the library under test once, from the path in the system property qvui.lib. */
public final class Library {
  private static boolean loaded;

  private Library() {}

  public static synchronized void load() {
    if (loaded) return;
    String path = System.getProperty("qvui.lib");
    if (path == null) throw new IllegalStateException("qvui.lib names no library");
    System.load(path);
    loaded = true;
  }
}
