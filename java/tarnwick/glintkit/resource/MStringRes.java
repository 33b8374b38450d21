package tarnwick.glintkit.resource;

import tarnwick.glintkit.MComDef;
import tarnwick.glintkit.MContext;

/** Strings of a UI library in the current language. */
public class MStringRes {
  private final MContext mContext;

  public MStringRes(MContext context) {
    mContext = context;
  }

  public String loadString(MComDef.GUID uid, int id) {
    return _loadStringResource(mContext.getHandle(), uid, id);
  }

  private native String _loadStringResource(int context, MComDef.GUID uid, int id);
}
