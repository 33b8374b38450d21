package qvui.test;

import static org.junit.Assert.assertEquals;

import org.junit.After;
import org.junit.BeforeClass;
import org.junit.Test;
import qvui.host.HostClock;

public class HostClockTest {
  @BeforeClass
  public static void load() {
    Library.load();
  }

  @After
  public void restore() {
    HostClock.uninstall();
  }

  @Test
  public void theLibraryReadsTheControlledTime() {
    HostClock.install(1000);
    assertEquals(1000, HostClock.now());
    HostClock.advance(300);
    assertEquals(1300, HostClock.now());
    HostClock.set(5);
    assertEquals(5, HostClock.now());
    HostClock.set(-1);  // the clock is a 32-bit word of milliseconds and wraps
    HostClock.advance(2);
    assertEquals(1, HostClock.now());
  }

  @Test
  public void uninstallGivesTheRealClockBack() throws InterruptedException {
    HostClock.install(7);
    HostClock.uninstall();
    int a = HostClock.now();
    Thread.sleep(20);
    int b = HostClock.now();
    assertEquals(true, b - a >= 15);
  }
}
