package tarnwick.glintkit;

/** An element of a widget: a 3D object with its transform, material, camera and textures. */
public class MElement extends MUIObject {
  public MElement() {
    super(TYPE_ELEMENT);
  }

  public MElement(int handle) {
    super(TYPE_ELEMENT);
    mHandle = handle;
  }

  public static MElement getElement(MWidget widget, int elementId) {
    return new MElement(_getElement(widget != null ? widget.getHandle() : 0, elementId));
  }

  public int bindTexture(int texture, int slot) {
    return _bindTexture(texture, slot);
  }

  public int setTexture(int texture) {
    return _setTexture(texture);
  }

  public int unbindTexture(int slot) {
    return _unbindTexture(slot);
  }

  public int removeTexture(int index) {
    return _removeTexture(index);
  }

  public int insertTexture(int texture, int index, int slot) {
    return _insertTexture(texture, index, slot);
  }

  public MCamera getCamera() {
    return _getCamera();
  }

  public int setCamera(MCamera camera) {
    return _setCamera(camera);
  }

  public MMaterial getMaterial() {
    return _getMaterial();
  }

  public void setMaterial(MMaterial material) {
    _setMaterial(material);
  }

  public MMesh getMesh() {
    return _getMesh();
  }

  public void setMesh(MMesh mesh) {
    _setMesh(mesh);
  }

  public void setAlpha(int percent) {
    _setAlpha(percent);
  }

  public int getAlpha() {
    return _getAlpha();
  }

  public MMatrix getCurrentMatrix() {
    return _getCurrentMatrix();
  }

  public int offsetMatrix(MMatrix matrix) {
    return _offSetMatrix(matrix);
  }

  public int setWrapMode(int mode) {
    return _setWrapMode(mode);
  }

  private static native int _getElement(int widget, int elementId);

  private native int _bindTexture(int texture, int slot);

  private native int _setTexture(int texture);

  private native int _unbindTexture(int slot);

  private native int _removeTexture(int index);

  private native int _insertTexture(int texture, int index, int slot);

  private native MCamera _getCamera();

  private native int _setCamera(MCamera camera);

  private native MMaterial _getMaterial();

  private native void _setMaterial(MMaterial material);

  private native MMesh _getMesh();

  private native void _setMesh(MMesh mesh);

  private native void _setAlpha(int percent);

  private native int _getAlpha();

  private native MMatrix _getCurrentMatrix();

  private native int _offSetMatrix(MMatrix matrix);

  private native int _setWrapMode(int mode);

  public native int setLighting(boolean on);

  public native int setTwoSideLighting(boolean on);
}
