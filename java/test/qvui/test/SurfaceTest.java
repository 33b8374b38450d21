package qvui.test;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import android.view.Surface;
import org.junit.BeforeClass;
import org.junit.Test;

public class SurfaceTest {
  private static final int ARGB8888 = 0x37000777;

  @BeforeClass
  public static void load() {
    Library.load();
  }

  @Test
  public void aSurfaceNamesAHostWindowUntilReleased() {
    int handles = Surface.liveHandles();
    Surface s = new Surface(64, 32, ARGB8888);
    assertTrue(s.isValid());
    assertEquals(64, s.getWidth());
    assertEquals(32, s.getHeight());
    assertEquals(handles + 1, Surface.liveHandles());
    assertEquals("no frame drawn yet", 5, s.readFrame(new int[64 * 32]));
    assertEquals("array too short", 2, s.readFrame(new int[64 * 32 - 1]));
    assertEquals(2, s.readFrame(null));
    s.release();
    assertFalse(s.isValid());
    s.release();
    assertEquals(handles, Surface.liveHandles());
    assertEquals(2, s.readFrame(new int[64 * 32]));
  }

  @Test
  public void twoSurfacesHaveTwoHandles() {
    Surface a = new Surface(8, 8, ARGB8888), b = new Surface(8, 8, ARGB8888);
    assertTrue(a.isValid() && b.isValid());
    a.release();
    assertTrue(b.isValid());
    assertEquals(5, b.readFrame(new int[64]));
    b.release();
  }

  @Test
  public void windowsOfNoSizeAreRefused() {
    int[][] sizes = {{0, 8}, {8, 0}, {-1, 8}, {65536, 65536}};
    for (int[] size : sizes) {
      try {
        new Surface(size[0], size[1], ARGB8888);
        fail(size[0] + "x" + size[1]);
      } catch (IllegalArgumentException expected) {
        // refused
      }
    }
  }
}
