package qvui.test;

/** A class that is no widget; initialising it leaves a mark in MessageLog. */
public class NotAWidget {
  static {
    MessageLog.notAWidgetInitialised = true;
  }

  public NotAWidget() {}
}
