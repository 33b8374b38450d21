package tarnwick.glintkit.resource;

import tarnwick.glintkit.MCamera;
import tarnwick.glintkit.MComDef;
import tarnwick.glintkit.MContext;

/** Other resources of a UI library. */
public class MUILibRes {
  private final MContext mContext;

  public MUILibRes(MContext context) {
    mContext = context;
  }

  public MCamera loadCamera(MComDef.GUID uid, int id) {
    return _loadCamera(mContext.getHandle(), uid, id);
  }

  private native MCamera _loadCamera(int context, MComDef.GUID uid, int id);
}
