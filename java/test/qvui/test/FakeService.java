package qvui.test;

import tarnwick.glintkit.MContext;
import tarnwick.utils.MBitmap;

/** A host service for the callback tests: answers what it is given, or throws. */
public class FakeService implements MContext.ISystemService {
  public String text;
  public MBitmap bitmap;
  public boolean throwing;
  public int lastId = -1;

  @Override
  public String loadString(int id) {
    lastId = id;
    if (throwing) throw new IllegalStateException("no string");
    return text;
  }

  @Override
  public MBitmap loadBitmap(int id) {
    lastId = id;
    if (throwing) throw new IllegalStateException("no bitmap");
    return bitmap;
  }
}
