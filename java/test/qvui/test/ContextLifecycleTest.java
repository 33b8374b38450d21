package qvui.test;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import android.view.Surface;
import org.junit.BeforeClass;
import org.junit.Test;
import tarnwick.glintkit.MContext;

public class ContextLifecycleTest {
  @BeforeClass
  public static void load() {
    Library.load();
  }

  private static void assertNothingLeft(int handles, int refs) {
    assertEquals("live handles", handles, Surface.liveHandles());
    assertEquals("global references", refs, Surface.globalRefs());
  }

  @Test
  public void createDestroyAndCreateAgain() {
    int handles = Surface.liveHandles(), refs = Surface.globalRefs();
    MContext ctx = new MContext();
    assertFalse(ctx.isCreated());
    assertEquals(0, ctx.create());
    assertTrue(ctx.isCreated());
    int first = ctx.getHandle();
    assertEquals(handles + 2, Surface.liveHandles());  // the instance and its component manager
    assertEquals(refs + 1, Surface.globalRefs());
    ctx.setLogSwitch(0);
    ctx.destroy();
    assertFalse(ctx.isCreated());
    assertNothingLeft(handles, refs);

    assertEquals(0, ctx.create());
    assertTrue(ctx.isCreated());
    assertNotEquals("a new instance gets a new handle", first, ctx.getHandle());
    ctx.destroy();
    assertNothingLeft(handles, refs);
  }

  @Test
  public void secondCreateAndSecondDestroyAreHarmless() {
    int handles = Surface.liveHandles(), refs = Surface.globalRefs();
    MContext ctx = new MContext();
    assertEquals(0, ctx.create());
    int handle = ctx.getHandle();
    assertEquals(0, ctx.create());
    assertEquals("a live context keeps its instance", handle, ctx.getHandle());
    assertEquals(handles + 2, Surface.liveHandles());
    assertEquals(refs + 1, Surface.globalRefs());
    ctx.destroy();
    ctx.destroy();
    ctx.setLogSwitch(4096);  // no instance: nothing happens
    assertNothingLeft(handles, refs);
  }

  @Test
  public void twoContextsLiveSideBySide() {
    int handles = Surface.liveHandles(), refs = Surface.globalRefs();
    MContext a = new MContext(), b = new MContext();
    assertEquals(0, a.create());
    assertEquals(0, b.create());
    assertNotEquals(a.getHandle(), b.getHandle());
    a.destroy();
    assertTrue(b.isCreated());
    b.destroy();
    assertNothingLeft(handles, refs);
  }
}
