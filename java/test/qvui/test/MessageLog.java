package qvui.test;

import java.util.ArrayList;
import tarnwick.glintkit.MComDef;
import tarnwick.glintkit.MMotionEvent;
import tarnwick.glintkit.MWidget;

/**
 * Keeps the messages a widget listener hears, in order. The motion event and the create parameter
 * are reused for every message, so their fields are copied when they arrive.
 */
public class MessageLog implements MWidget.OnMessageListener {
  /** Set when the class NotAWidget is initialised (a peer must never make it so). */
  public static boolean notAWidgetInitialised;

  private final ArrayList<MWidget> widgets = new ArrayList<>();
  private final ArrayList<Integer> msgs = new ArrayList<>();
  private final ArrayList<Object> p1s = new ArrayList<>();
  private final ArrayList<Object> p2s = new ArrayList<>();
  private final ArrayList<int[]> events = new ArrayList<>();
  private final ArrayList<int[]> paths = new ArrayList<>();

  @Override
  public boolean onMessage(MWidget widget, int msg, Object p1, Object p2) {
    widgets.add(widget);
    msgs.add(msg);
    p1s.add(p1);
    p2s.add(p2);
    if (p1 instanceof MMotionEvent) {
      MMotionEvent e = (MMotionEvent) p1;
      events.add(new int[] {e.mActionState, e.mX, e.mY, e.mXSpeed, e.mYSpeed});
    } else {
      events.add(null);
    }
    if (p1 instanceof MComDef.MWidgetCreateParam) {
      int[] ids = ((MComDef.MWidgetCreateParam) p1).res_id;
      paths.add(ids != null ? ids.clone() : null);
    } else {
      paths.add(null);
    }
    return false;
  }

  public int count() {
    return msgs.size();
  }

  public int msg(int i) {
    return msgs.get(i);
  }

  public Object p1(int i) {
    return p1s.get(i);
  }

  public Object p2(int i) {
    return p2s.get(i);
  }

  public MWidget widget(int i) {
    return widgets.get(i);
  }

  /** {action, x, y, x speed, y speed} of a gesture, or null. */
  public int[] event(int i) {
    return events.get(i);
  }

  /** The ID path of a creation's parameter as it came, or null. */
  public int[] path(int i) {
    return paths.get(i);
  }

  public void clear() {
    paths.clear();
    widgets.clear();
    msgs.clear();
    p1s.clear();
    p2s.clear();
    events.clear();
  }
}
