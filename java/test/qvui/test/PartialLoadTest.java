package qvui.test;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.fail;

import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Paths;
import org.junit.Test;

/**
 * An application without the page-turn class: the library is loaded from a class whose loader
 * sees every class but that one, and the other classes' natives are still registered.
 */
public class PartialLoadTest {
  private static URL url(String property) throws Exception {
    return Paths.get(System.getProperty(property)).toUri().toURL();
  }

  @Test
  public void theOtherClassesRegisterWithoutTheMissingOne() throws Exception {
    try (URLClassLoader app = new URLClassLoader(new URL[] {url("qvui.partialJar"), url("qvui.hostJar")}, null);
         URLClassLoader loader = new URLClassLoader(new URL[] {url("qvui.loaderJar")}, app)) {
      try {
        Class.forName("tarnwick.glintkit.widget.MTurnPage", false, app);
        fail("the partial jar must lack the page-turn class");
      } catch (ClassNotFoundException expected) {
        // as it should be
      }
      // A pending exception left by the missing class would make the load throw.
      Class.forName("qvui.load.LoadFrom", true, loader)
          .getMethod("load", String.class)
          .invoke(null, System.getProperty("qvui.lib"));
      Class<?> ctx = Class.forName("tarnwick.glintkit.MContext", true, app);
      assertEquals("invalid param", ctx.getMethod("getErrorInfo", int.class).invoke(null, 2));
      Object context = ctx.getConstructor().newInstance();
      assertEquals(0, ctx.getMethod("create").invoke(context));
      ctx.getMethod("destroy").invoke(context);
    }
  }
}
