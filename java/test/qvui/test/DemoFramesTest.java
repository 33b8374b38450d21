package qvui.test;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.BeforeClass;
import org.junit.Test;
import qvui.demo.Demo;
import qvui.demo.DemoScene;
import tarnwick.utils.MRect;

/**
 * The demo's frames as a new user sees them, read back from the PNG files the demo writes and
 * checked by region: the title's text in its colour, the button pressed, the list scrolled on,
 * the page curling over the next one and then the next page.
 */
public class DemoFramesTest {
  private static DemoScene.Scene sc;
  private static final List<BufferedImage> frames = new ArrayList<>();

  @BeforeClass
  public static void runTheDemo() throws IOException {
    Library.load();
    String ui = System.getProperty("qvui.demoUI");
    File out = new File(System.getProperty("qvui.demoFrames"));
    List<File> files = Demo.run(ui, out);
    assertEquals(Demo.FRAMES.length, files.size());
    for (File f : files) {
      BufferedImage img = ImageIO.read(f);
      assertTrue(f.getPath(), img != null);
      frames.add(img);
    }
    sc = new DemoScene(ui).scene;
  }

  // Pixels of the region within a small distance of the colour (0xRRGGBB).
  private static int count(BufferedImage img, MRect r, int colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++) if (near(img.getRGB(x, y), colour, 40)) n++;
    return n;
  }

  private static boolean near(int a, int b, int tolerance) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8)
      d += Math.abs(((a >> shift) & 255) - ((b >> shift) & 255));
    return d <= tolerance;
  }

  private static int area(MRect r) {
    return r.width() * r.height();
  }

  // Pixels of the region that differ between two frames.
  private static int changed(BufferedImage a, BufferedImage b, MRect r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++) if (!near(a.getRGB(x, y), b.getRGB(x, y), 24)) n++;
    return n;
  }

  // The rows of the list whose left column shows no item: the gaps between items.
  private static List<Integer> gaps(BufferedImage img) {
    List<Integer> rows = new ArrayList<>();
    for (int y = sc.listRect.top; y < sc.listRect.bottom; y++)
      if (!near(img.getRGB(sc.listRect.left + 2, y), sc.itemColour, 24)) rows.add(y);
    return rows;
  }

  private static MRect band(MRect page) {
    return new MRect(page.left + 4, page.top + 4, page.right - 4, page.top + sc.bandHeight - 4);
  }

  @Test
  public void theStartScreenShowsTheTitleButtonListAndPage() {
    BufferedImage f = frames.get(0);
    assertTrue(count(f, sc.title, sc.titleColour) > area(sc.title) / 2);
    assertTrue("title text", count(f, sc.title, sc.titleTextColour) > 300);
    assertTrue(count(f, sc.buttonRect, sc.buttonColour) > area(sc.buttonRect) / 2);
    assertTrue("button text", count(f, sc.buttonRect, sc.buttonTextColour) > 150);
    assertTrue(count(f, sc.listRect, sc.itemColour) > area(sc.listRect) / 2);
    assertTrue("item numbers", count(f, sc.listRect, sc.itemTextColour) > 400);
    assertTrue(count(f, band(sc.pageRect), sc.pageBandColour) > area(band(sc.pageRect)) * 9 / 10);
    assertEquals(16 * 16, count(f, new MRect(0, 0, 16, 16), sc.backgroundColour));
  }

  @Test
  public void theButtonShowsItsPressedColourWhileTheFingerIsDown() {
    BufferedImage f = frames.get(1);
    assertTrue(count(f, sc.buttonRect, sc.buttonPressedColour) > area(sc.buttonRect) / 2);
    assertEquals(0, count(f, sc.buttonRect, sc.buttonColour));
    assertEquals("nothing else changes", 0, changed(frames.get(0), f, sc.listRect));
  }

  @Test
  public void theFlickScrollsTheListOn() {
    BufferedImage f = frames.get(2);
    assertTrue(count(f, sc.listRect, sc.itemColour) > area(sc.listRect) / 2);
    assertNotEquals("the gaps between items moved", gaps(frames.get(0)), gaps(f));
    assertTrue(changed(frames.get(0), f, sc.listRect) > area(sc.listRect) / 20);
    assertTrue(count(f, sc.buttonRect, sc.buttonColour) > area(sc.buttonRect) / 2);
  }

  @Test
  public void thePageCurlsOverTheNextPageThenTheNextPageShows() {
    MRect page = sc.pageRect;
    BufferedImage flat = frames.get(2), curling = frames.get(3), next = frames.get(4);
    int moved = changed(flat, curling, page);
    assertTrue("the page curls", moved > area(page) / 20);
    assertTrue("part of it stays", moved < area(page) * 9 / 10);
    assertTrue("the next page shows", count(curling, band(page), sc.nextPageBandColour) > 200);
    assertTrue(count(next, band(page), sc.nextPageBandColour) > area(band(page)) * 9 / 10);
    assertEquals(0, count(next, band(page), sc.pageBandColour));
  }
}
