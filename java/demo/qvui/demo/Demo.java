package qvui.demo;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;
import tarnwick.utils.MRect;

/**
 * The demo: opens the demo's screen on a window surface, taps the button, flicks the list and
 * drags the page over, and writes a PNG file of the screen at each moment.
 *
 * <p>java -Djava.awt.headless=true -cp ... qvui.demo.Demo libqvui.so ui-folder frames-folder
 */
public final class Demo {
  /** The frames, in the order the story shows them. */
  public static final String[] FRAMES = {
    "1_start.png", "2_button_pressed.png", "3_list_scrolled.png", "4_page_curling.png",
    "5_next_page.png"
  };

  private Demo() {}

  public static void main(String[] args) throws IOException {
    if (args.length != 3) {
      System.err.println("usage: Demo <libqvui.so> <ui folder> <frames folder>");
      System.exit(2);
    }
    System.setProperty("java.awt.headless", "true");
    System.load(new File(args[0]).getAbsolutePath());
    List<File> files = run(args[1], new File(args[2]));
    for (File f : files) System.out.println(f.getPath());
  }

  /** Runs the story on the library in the UI folder; the frame files written, in order. */
  public static List<File> run(String uiFolder, File out) throws IOException {
    if (!out.isDirectory() && !out.mkdirs()) throw new IOException("cannot make " + out);
    List<File> files = new ArrayList<>();
    try (DemoScene s = new DemoScene(uiFolder)) {
      int res = s.open();
      if (res != 0) throw new IOException("the demo screen does not open: " + res);
      DemoScene.Scene sc = s.scene;
      s.step(10);
      files.add(write(s, out, 0));

      // A tap on the button: the frame while the finger is down.
      int bx = centreX(sc.buttonRect), by = centreY(sc.buttonRect);
      s.down(bx, by);
      s.step(2);
      files.add(write(s, out, 1));
      s.up(bx, by);
      s.step(5);

      // A flick upwards over the list; the list coasts and settles.
      int lx = centreX(sc.listRect), ly = sc.listRect.bottom - 20;
      s.down(lx, ly);
      for (int i = 1; i <= 4; i++) s.move(lx, ly - 40 * i);
      s.up(lx, ly - 160);
      s.step(30);
      files.add(write(s, out, 2));

      // A drag from the page's right edge to the left (and a little up): the page curls over.
      MRect p = sc.pageRect;
      int py = centreY(p);
      s.down(p.right - 10, py);
      for (int i = 1; i <= 4; i++) s.move(p.right - 10 - 30 * i, py - 4 * i);
      s.step(2);
      files.add(write(s, out, 3));
      // Released, it turns over onto the next page.
      s.up(p.right - 130, py - 16);
      s.step(80);
      files.add(write(s, out, 4));
    }
    return files;
  }

  static int centreX(MRect r) {
    return (r.left + r.right) / 2;
  }

  static int centreY(MRect r) {
    return (r.top + r.bottom) / 2;
  }

  private static File write(DemoScene s, File out, int index) throws IOException {
    int w = s.scene.width, h = s.scene.height;
    BufferedImage img = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
    img.setRGB(0, 0, w, h, s.frame(), 0, w);
    File f = new File(out, FRAMES[index]);
    if (!ImageIO.write(img, "png", f)) throw new IOException("no PNG writer");
    return f;
  }
}
