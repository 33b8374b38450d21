package tarnwick.glintkit;

/** Records shared by the library's classes. */
public class MComDef {
  /** The 128-bit ID of a UI library. */
  public static class GUID {
    public int mData1;
    public int mData2;
    public int mData3;
    public int mData4;

    public GUID() {}

    public GUID(int data1, int data2, int data3, int data4) {
      mData1 = data1;
      mData2 = data2;
      mData3 = data3;
      mData4 = data4;
    }

    @Override
    public boolean equals(Object o) {
      if (!(o instanceof GUID)) return false;
      GUID g = (GUID) o;
      return mData1 == g.mData1 && mData2 == g.mData2 && mData3 == g.mData3 && mData4 == g.mData4;
    }

    @Override
    public int hashCode() {
      return ((mData1 * 31 + mData2) * 31 + mData3) * 31 + mData4;
    }

    @Override
    public String toString() {
      return String.format("%08X-%08X-%08X-%08X", mData1, mData2, mData3, mData4);
    }
  }

  /** A font description; fiFlag names the fields to apply. */
  public static class MFont {
    public static final int FLAG_SIZE = 0x1;
    public static final int FLAG_WEIGHT = 0x2;
    public static final int FLAG_ALIGN = 0x4;
    public static final int FLAG_COLOR = 0x8;
    public static final int FLAG_ITALIC = 0x10;
    public static final int FLAG_UNDERLINE = 0x20;
    public static final int FLAG_FACE = 0x40;

    public static final int ALIGN_BOTTOM = 0x1;
    public static final int ALIGN_LEFT = 0x8;
    public static final int ALIGN_RIGHT = 0x10;
    public static final int ALIGN_TOP = 0x20;

    public int fiFlag;
    public int fiSize;
    public int fiWeight;
    public int fiAlign;
    public int fiColor;
    public boolean fiItalic;
    public boolean fiUnderline;
    public String fiFaceName;

    public MFont() {}
  }

  /** What the library tells the host about a widget it asks the host to create. */
  public static class MWidgetCreateParam {
    public GUID uilib_uid;
    public int[] res_id;
    public String class_name;

    public MWidgetCreateParam() {}
  }
}
