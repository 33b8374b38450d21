package qvui.test;

import tarnwick.glintkit.MContext;

/** Keeps the log lines it receives. */
public class LogCollector implements MContext.OnPrintListener {
  public String last;
  public int count;

  @Override
  public void onPrintLog(StringBuffer log) {
    last = log.toString();
    ++count;
  }
}
