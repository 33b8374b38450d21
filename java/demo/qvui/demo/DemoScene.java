package qvui.demo;

import android.view.Surface;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import qvui.host.HostClock;
import tarnwick.glintkit.MComDef;
import tarnwick.glintkit.MContext;
import tarnwick.glintkit.MSurface;
import tarnwick.glintkit.MTextureMgr;
import tarnwick.glintkit.MWidget;
import tarnwick.glintkit.resource.MImageRes;
import tarnwick.glintkit.widget.MButton;
import tarnwick.glintkit.widget.MList;
import tarnwick.glintkit.widget.MTurnPage;
import tarnwick.utils.MBitmap;
import tarnwick.utils.MRect;

/**
 * The demo's screen in a context of its own: the UI library that make_demo_library wrote, bound
 * to a window surface of its design size, its top panel loaded with a peer for every widget,
 * the list numbered and the first page's image on the page that turns. The library's clock
 * stands still but for the steps, which advance it by one frame each, so that taps, flicks and
 * drags are timed exactly. Every message the peers hear is logged.
 */
public final class DemoScene implements MWidget.OnMessageListener, AutoCloseable {
  public static final int ARGB8888 = 0x37000777;
  public static final int FRAME_MS = 40;
  // The element of a list item that shows its text.
  private static final int ITEM_TEXT_ELEMENT = 2;

  /**
   * A message heard by a peer: the peer and the message with its arguments (for a child or item
   * the library asked for, p2 is the peer made for it; a gesture's event object is reused by the
   * library, so it is kept only until the next gesture).
   */
  public static final class Message {
    public final MWidget widget;
    public final int msg;
    public final Object p1, p2;

    Message(MWidget widget, int msg, Object p1, Object p2) {
      this.widget = widget;
      this.msg = msg;
      this.p1 = p1;
      this.p2 = p2;
    }
  }

  /** The values the generator wrote beside the library (demo.properties). */
  public final Scene scene;

  private final String uiFolder;
  private final MContext context = new MContext();
  private final MWidget screen = new MWidget(context);
  private final Map<Integer, MWidget> items = new HashMap<>();
  private final List<Message> messages = new ArrayList<>();
  private final List<MWidget> peers = new ArrayList<>();
  private Surface surface;
  private MButton button;
  private MList list;
  private MTurnPage page;
  private int pageTexture;
  private MBitmap pageBitmap;

  public DemoScene(String uiFolder) throws IOException {
    this.uiFolder = uiFolder;
    scene = new Scene(uiFolder + "/demo.properties");
  }

  /** Opens the screen; 0, or the first result that failed. */
  public int open() {
    HostClock.install(1000);
    int res = context.create();
    if (res == 0) res = context.registerUIFolder(uiFolder);
    if (res != 0) return res;
    surface = new Surface(scene.width, scene.height, ARGB8888);
    MRect view = new MRect(0, 0, scene.width, scene.height);
    res = new MSurface(context).bindSurfaceOpenGLv2(scene.uid, view, surface);
    if (res != 0) return res;
    screen.setOnMessageListener(this);
    res = screen.createTopWidget(scene.uid, scene.panel);
    if (res != 0) return res;
    if (button == null || list == null || page == null) return 5;
    step(1);
    list.setCount(scene.itemCount);
    // The first page on both sides of the page that turns; the next page lies under it.
    pageBitmap = MImageRes.loadBitmap(context, scene.uid, scene.pageImage, MImageRes.TYPE_ARGB8888);
    if (pageBitmap == null) return 5;
    pageTexture = new MTextureMgr(context).load(pageBitmap, false);
    if (pageTexture == 0) return 5;
    page.bindTexture(pageTexture, pageTexture);
    return 0;
  }

  @Override
  public boolean onMessage(MWidget widget, int msg, Object p1, Object p2) {
    messages.add(new Message(widget, msg, p1, p2));
    if (msg == MWidget.MSG_CREATE_CHILD || msg == MWidget.MSG_LIST_ITEM_CREATE) {
      MWidget peer = (MWidget) p2;
      peers.add(peer);
      // The list's template is its first item widget: every peer may show an item.
      items.put(peer.getHandle(), peer);
      if (msg == MWidget.MSG_LIST_ITEM_CREATE) return false;
      if (peer instanceof MList) list = (MList) peer;
      else if (peer instanceof MTurnPage) page = (MTurnPage) peer;
      else if (peer instanceof MButton && widget == screen) button = (MButton) peer;
      else if (peer instanceof MList) list = (MList) peer;
      else if (peer instanceof MTurnPage) page = (MTurnPage) peer;
    } else if (msg == MWidget.MSG_LIST_ITEM_UPDATE && p2 instanceof MList.MItemInfo) {
      // An item widget now shows another item: number it.
      MWidget item = items.get((Integer) p1);
      if (item instanceof MButton) {
        ((MButton) item).setText(ITEM_TEXT_ELEMENT, "Item " + (((MList.MItemInfo) p2).index + 1));
      }
    }
    return false;
  }

  /** Steps n frames, the clock one frame on before each. */
  public void step(int n) {
    for (int i = 0; i < n; i++) {
      HostClock.advance(FRAME_MS);
      context.doStep();
    }
  }

  /**
   * Draws n frames of the whole screen, each asked for (refreshUI) and stepped (doStep), on
   * whatever clock the library has: the frame the benchmark times.
   */
  public void redraw(int n) {
    for (int i = 0; i < n; i++) {
      context.refreshUI();
      context.doStep();
    }
  }

  /** A finger down at a point (then one frame). */
  public void down(int x, int y) {
    touch(MContext.MSG_TOUCH_DOWN, x, y);
  }

  /** The finger moves to a point (then one frame). */
  public void move(int x, int y) {
    touch(MContext.MSG_TOUCH_MOVE, x, y);
  }

  /** The finger lifts at a point (then one frame). */
  public void up(int x, int y) {
    touch(MContext.MSG_TOUCH_UP, x, y);
  }

  private void touch(int msg, int x, int y) {
    context.injectSysMessage(msg, x, y);
    step(1);
  }

  /** The last frame drawn: one ARGB value per pixel, rows top first. */
  public int[] frame() {
    int[] px = new int[scene.width * scene.height];
    int res = surface.readFrame(px);
    if (res != 0) throw new IllegalStateException("no frame: " + res);
    return px;
  }

  public MContext context() {
    return context;
  }

  public MWidget screen() {
    return screen;
  }

  public MButton button() {
    return button;
  }

  public MList list() {
    return list;
  }

  public MTurnPage page() {
    return page;
  }

  /** Every peer made for a child or item, in the order the library asked for them. */
  public List<MWidget> peers() {
    return peers;
  }

  /** The messages heard so far, in order. */
  public List<Message> messages() {
    return messages;
  }

  /** Tears the screen and the context down and restores the real clock. */
  @Override
  public void close() {
    if (pageBitmap != null) MImageRes.unloadBitmap(context, pageBitmap);
    pageBitmap = null;
    context.destroy();
    if (surface != null) surface.release();
    surface = null;
    HostClock.uninstall();
  }

  /** The scene's values. */
  public static final class Scene {
    public final MComDef.GUID uid;
    public final int width, height, panel, button, list, item, page, itemHeight, itemCount;
    public final MRect title, buttonRect, listRect, pageRect;
    public final int backgroundColour, titleColour, titleTextColour, buttonColour;
    public final int buttonPressedColour, buttonTextColour, itemColour, itemTextColour;
    public final int pageImage, nextPageImage, bandHeight, pageBandColour, nextPageBandColour;

    Scene(String path) throws IOException {
      Properties p = new Properties();
      try (InputStream in = new FileInputStream(path)) {
        p.load(in);
      }
      int[] u = ints(p, "uid");
      uid = new MComDef.GUID(u[0], u[1], u[2], u[3]);
      width = num(p, "width");
      height = num(p, "height");
      panel = num(p, "panel");
      button = num(p, "button");
      list = num(p, "list");
      item = num(p, "item");
      page = num(p, "page");
      itemHeight = num(p, "itemHeight");
      itemCount = num(p, "itemCount");
      title = rect(p, "title");
      buttonRect = rect(p, "buttonRect");
      listRect = rect(p, "listRect");
      pageRect = rect(p, "pageRect");
      backgroundColour = num(p, "backgroundColour");
      titleColour = num(p, "titleColour");
      titleTextColour = num(p, "titleTextColour");
      buttonColour = num(p, "buttonColour");
      buttonPressedColour = num(p, "buttonPressedColour");
      buttonTextColour = num(p, "buttonTextColour");
      itemColour = num(p, "itemColour");
      itemTextColour = num(p, "itemTextColour");
      pageImage = num(p, "pageImage");
      nextPageImage = num(p, "nextPageImage");
      bandHeight = num(p, "bandHeight");
      pageBandColour = num(p, "pageBandColour");
      nextPageBandColour = num(p, "nextPageBandColour");
    }

    private static int num(Properties p, String key) {
      String v = p.getProperty(key);
      if (v == null) throw new IllegalArgumentException("demo.properties lacks " + key);
      return (int) Long.parseLong(v.trim());
    }

    private static int[] ints(Properties p, String key) {
      String v = p.getProperty(key);
      if (v == null) throw new IllegalArgumentException("demo.properties lacks " + key);
      String[] parts = v.split(",");
      int[] out = new int[parts.length];
      for (int i = 0; i < parts.length; i++) out[i] = (int) Long.parseLong(parts[i].trim());
      return out;
    }

    private static MRect rect(Properties p, String key) {
      int[] r = ints(p, key);
      return new MRect(r[0], r[1], r[2], r[3]);
    }
  }
}
