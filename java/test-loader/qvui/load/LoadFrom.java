package qvui.load;

/** Loads a native library for the class loader that defines this class. */
public final class LoadFrom {
  private LoadFrom() {}

  public static void load(String path) {
    System.load(path);
  }
}
