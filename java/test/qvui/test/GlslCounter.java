package qvui.test;

import tarnwick.glintkit.MShadingLanguage;

/** Counts the calls before each paint; throws when asked to. */
public class GlslCounter implements MShadingLanguage.OnGLSLListener {
  public int count;
  public boolean throwing;

  @Override
  public void onSendVariable() {
    ++count;
    if (throwing) throw new IllegalStateException("listener failed");
  }
}
