package qvui.test;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import android.view.Surface;
import java.io.IOException;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.BeforeClass;
import org.junit.Test;
import qvui.demo.DemoScene;
import tarnwick.glintkit.MUIObject;
import tarnwick.glintkit.MWidget;
import tarnwick.glintkit.widget.MButton;
import tarnwick.glintkit.widget.MList;
import tarnwick.glintkit.widget.MTurnPage;
import tarnwick.utils.MRect;

/**
 * The whole binding on Mesa, run with the JNI checks on and the JVM logging every native it
 * binds (-Xlog:jni+resolve=debug into the file qvui.jniLog names): the natives registered are
 * exactly the ones the classes declare; the demo's screen gets peers of the right classes, hears
 * a tap, a flick and a drag with the notifications each brings, shows each change in its region
 * of the frame, and goes without leaving a handle or a global reference behind.
 */
public class EndToEndTest {
  private static final String[] CLASSES = {
    "tarnwick.glintkit.MContext", "tarnwick.glintkit.MSurface", "tarnwick.glintkit.MUIObject",
    "tarnwick.glintkit.MWidget", "tarnwick.glintkit.MElement", "tarnwick.glintkit.MAnimation",
    "tarnwick.glintkit.MCompoundAnimation", "tarnwick.glintkit.MShadingLanguage",
    "tarnwick.glintkit.MTextureMgr", "tarnwick.glintkit.resource.MImageRes",
    "tarnwick.glintkit.resource.MStringRes", "tarnwick.glintkit.resource.MUILibRes",
    "tarnwick.glintkit.widget.MButton", "tarnwick.glintkit.widget.MCheckBox",
    "tarnwick.glintkit.widget.MRadioBox", "tarnwick.glintkit.widget.MStaticText",
    "tarnwick.glintkit.widget.MList", "tarnwick.glintkit.widget.MGrid",
    "tarnwick.glintkit.widget.MProgressBar", "tarnwick.glintkit.widget.MSliderBar",
    "tarnwick.glintkit.widget.MTurnPage",
  };
  private static final String REGISTERING = "[Registering JNI native method ";

  @BeforeClass
  public static void load() {
    Library.load();
  }

  @Test
  public void theNativesRegisteredAreExactlyTheDeclaredOnes() throws Exception {
    List<String> declared = new ArrayList<>();
    for (String name : CLASSES)
      for (Method m : Class.forName(name).getDeclaredMethods())
        if (Modifier.isNative(m.getModifiers())) declared.add(name + "." + m.getName());
    assertEquals(21, CLASSES.length);
    assertEquals(180, declared.size());
    List<String> registered = new ArrayList<>();
    for (String line : Files.readAllLines(Paths.get(System.getProperty("qvui.jniLog")))) {
      int at = line.indexOf(REGISTERING);
      if (at < 0) continue;
      String method = line.substring(at + REGISTERING.length(), line.lastIndexOf(']'));
      if (method.startsWith("tarnwick.")) registered.add(method);
    }
    List<String> missing = new ArrayList<>(declared), extra = new ArrayList<>(registered);
    for (String r : registered) missing.remove(r);
    for (String d : declared) extra.remove(d);
    Collections.sort(missing);
    Collections.sort(extra);
    assertEquals("declared, not registered", Collections.emptyList(), missing);
    assertEquals("registered, not declared", Collections.emptyList(), extra);
    assertEquals(180, registered.size());
  }

  // The messages from index `from` on of the given ID, heard by the given peer.
  private static List<DemoScene.Message> heard(DemoScene s, int from, int msg, MWidget peer) {
    List<DemoScene.Message> out = new ArrayList<>();
    List<DemoScene.Message> all = s.messages();
    for (int i = from; i < all.size(); i++)
      if (all.get(i).msg == msg && all.get(i).widget == peer) out.add(all.get(i));
    return out;
  }

  private static int indexOf(DemoScene s, int from, int msg) {
    List<DemoScene.Message> all = s.messages();
    for (int i = from; i < all.size(); i++) if (all.get(i).msg == msg) return i;
    return -1;
  }

  // Pixels of the region that differ between two frames (ARGB ints, rows top first).
  private static int changed(DemoScene s, int[] a, int[] b, MRect r) {
    int n = 0, w = s.scene.width;
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++)
        if ((a[y * w + x] & 0xFFFFFF) != (b[y * w + x] & 0xFFFFFF)) n++;
    return n;
  }

  private static int count(DemoScene s, int[] f, MRect r, int colour) {
    int n = 0, w = s.scene.width;
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++) {
        int p = f[y * w + x], d = 0;
        for (int shift = 0; shift <= 16; shift += 8)
          d += Math.abs(((p >> shift) & 255) - ((colour >> shift) & 255));
        if (d <= 40) n++;
      }
    return n;
  }

  private static void setHandle(MUIObject o, int handle) throws ReflectiveOperationException {
    Field f = MUIObject.class.getDeclaredField("mHandle");
    f.setAccessible(true);
    f.setInt(o, handle);
  }

  @Test
  public void theDemoScreenAnswersAndGoesCleanly() throws IOException, ReflectiveOperationException {
    int handles = Surface.liveHandles(), refs = Surface.globalRefs();
    DemoScene s = new DemoScene(System.getProperty("qvui.demoUI"));
    DemoScene.Scene sc = s.scene;
    try {
      assertEquals(0, s.open());
      // The peers: of the class each widget's tag names, the list's items buttons.
      assertEquals(MWidget.class, s.screen().getClass());
      Set<MWidget> peers = new HashSet<>(s.peers());
      assertEquals(s.peers().size(), peers.size());
      int items = 0;
      for (DemoScene.Message m : s.messages()) {
        if (m.msg == MWidget.MSG_LIST_ITEM_CREATE) {
          assertEquals(s.list(), m.widget);
          assertEquals(MButton.class, m.p2.getClass());
          items++;
        }
      }
      assertEquals(MButton.class, s.button().getClass());
      assertEquals(MList.class, s.list().getClass());
      assertEquals(MTurnPage.class, s.page().getClass());
      // The list keeps as many item widgets as its view holds and two more; the template is one.
      assertEquals(sc.listRect.height() / sc.itemHeight + 1, items);
      assertEquals(4 + items, s.peers().size());
      s.step(10);
      int[] start = s.frame();

      // A tap: 0xA001 names the button; the button shows its pressed colour.
      int mark = s.messages().size();
      int bx = (sc.buttonRect.left + sc.buttonRect.right) / 2;
      int by = (sc.buttonRect.top + sc.buttonRect.bottom) / 2;
      s.down(bx, by);
      s.step(2);
      int[] pressed = s.frame();
      s.up(bx, by);
      s.step(5);
      List<DemoScene.Message> pushes = heard(s, mark, MWidget.MSG_BUTTON_PUSH, s.button());
      assertEquals(1, pushes.size());
      MWidget.MButtonPushInfo push = (MWidget.MButtonPushInfo) pushes.get(0).p2;
      assertEquals(s.button().getHandle(), push.handle);
      assertEquals(sc.button, push.resId);
      int area = sc.buttonRect.width() * sc.buttonRect.height();
      assertTrue(count(s, pressed, sc.buttonRect, sc.buttonPressedColour) > area / 2);
      assertEquals(0, changed(s, start, pressed, sc.listRect));

      // A flick upwards: the list moves on, announcing the items its widgets now show.
      mark = s.messages().size();
      int startIndex = s.list().getStartIndex();
      int[] before = s.frame();
      int lx = (sc.listRect.left + sc.listRect.right) / 2, ly = sc.listRect.bottom - 20;
      s.down(lx, ly);
      for (int i = 1; i <= 4; i++) s.move(lx, ly - 40 * i);
      s.up(lx, ly - 160);
      s.step(30);
      assertTrue(s.list().getStartIndex() > startIndex);
      assertTrue(heard(s, mark, MWidget.MSG_LIST_ITEM_UPDATE, s.list()).size() > 0);
      int listArea = sc.listRect.width() * sc.listRect.height();
      assertTrue(changed(s, before, s.frame(), sc.listRect) > listArea / 20);

      // A drag to the left: the page starts forward (0xA092), curls, then ends (0xA090).
      mark = s.messages().size();
      int[] flat = s.frame();
      MRect p = sc.pageRect;
      int py = (p.top + p.bottom) / 2;
      s.down(p.right - 10, py);
      for (int i = 1; i <= 4; i++) s.move(p.right - 10 - 30 * i, py - 4 * i);
      s.step(2);
      int[] curling = s.frame();
      s.up(p.right - 130, py - 16);
      s.step(80);
      int begin = indexOf(s, mark, 0xA092), end = indexOf(s, mark, 0xA090);
      assertTrue(begin >= 0);
      assertTrue(end > begin);
      assertEquals(s.page(), s.messages().get(begin).widget);
      assertEquals(s.page(), s.messages().get(end).widget);
      int pageArea = p.width() * p.height();
      assertTrue(changed(s, flat, curling, p) > pageArea / 20);
      MRect band = new MRect(p.left + 4, p.top + 4, p.right - 4, p.top + sc.bandHeight - 4);
      assertTrue(count(s, s.frame(), band, sc.nextPageBandColour) > band.width() * band.height() / 2);

      // Destroying the screen: every peer hears 0x1001 and lets its handle go; a handle kept
      // from before names nothing now.
      int staleButton = s.button().getHandle();
      mark = s.messages().size();
      s.screen().destroy();
      peers.add(s.screen());
      for (MWidget peer : peers) {
        assertEquals(peer.getClass().getName(), 1, heard(s, mark, MWidget.MSG_DESTROY, peer).size());
        assertEquals(0, peer.getHandle());
      }
      setHandle(s.button(), staleButton);
      assertEquals(2, s.button().postMessage(0x7000, 0, 0));
      setHandle(s.button(), 0);
      assertNotEquals(0, staleButton);
    } finally {
      s.close();
    }
    assertEquals("live handles", handles, Surface.liveHandles());
    assertEquals("global references", refs, Surface.globalRefs());
  }
}
