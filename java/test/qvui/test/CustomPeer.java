package qvui.test;

import tarnwick.glintkit.MWidget;

/** A widget class of the application that a UI library names by its dotted tag. */
public class CustomPeer extends MWidget {
  public CustomPeer() {}
}
