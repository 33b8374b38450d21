package tarnwick.glintkit;

/** A GLSL program built from two shader files, attached to elements and fed with variables. */
public class MShadingLanguage {
  /** Called before each frame is drawn, to send shader variables. */
  public interface OnGLSLListener {
    void onSendVariable();
  }

  /**
   * A uniform, matrix or vector value: boxed numbers in ptr, in order. A uniform takes
   * dimensional x amount values, a matrix dimensional x dimensional x amount, a vector (a vertex
   * attribute) num values for each vertex of the element's mesh, nStride bytes apart (0: packed);
   * at most 260. A variable that supplies fewer is refused with 2.
   */
  public static class GLSLVariable {
    public int uniformType;
    public int dimensional;
    public int amount;
    public Object[] ptr;
    public int num;
    public int nStride;

    public GLSLVariable() {}
  }

  public static final int KIND_UNIFORM = 0;
  public static final int KIND_MATRIX = 1;
  public static final int KIND_VECTOR = 2;

  static OnGLSLListener onGLSLListener;

  public String vertSrc;
  public String fragSrc;
  public int programId;

  public MShadingLanguage() {}

  public MShadingLanguage(String vertexPath, String fragmentPath) {
    vertSrc = vertexPath;
    fragSrc = fragmentPath;
  }

  public static void setOnGLSLListener(OnGLSLListener listener) {
    onGLSLListener = listener;
  }

  public int build(MContext context) {
    return _buildOpenGLSL(context.getHandle());
  }

  public int getProgramId() {
    return programId;
  }

  public int attach(MWidget widget, int elementId) {
    return _setAttachGLSL(programId, widget != null ? widget.getHandle() : 0, elementId);
  }

  public int sendVariable(MWidget widget, int elementId, int kind, String name, GLSLVariable v) {
    return _sendGLSLVariable(widget != null ? widget.getHandle() : 0, elementId, kind, name, v);
  }

  private native int _buildOpenGLSL(int context);

  private native int _setAttachGLSL(int program, int widget, int elementId);

  private native int _sendGLSLVariable(int widget, int elementId, int kind, String name,
      GLSLVariable variable);
}
