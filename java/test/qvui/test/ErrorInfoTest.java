package qvui.test;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNull;

import org.junit.BeforeClass;
import org.junit.Test;
import tarnwick.glintkit.MContext;

public class ErrorInfoTest {
  @BeforeClass
  public static void load() {
    Library.load();
  }

  private static final Object[][] TEXTS = {
    {0, "qvui no error"}, {1, "unknown"}, {2, "invalid param"}, {3, "unsupported"},
    {4, "no memory"}, {5, "bad state"}, {6, "user cancel"}, {7, "expired"}, {8, "user pause"},
    {9, "buffer over flow"}, {10, "buffer under flow"}, {11, "no disk space"},
    {12, "component not exist"}, {13, "global data not exist"},
    {0x1000, "qvui file error: file error"}, {0x1001, "file not exist"}, {0x1002, "file exist"},
    {0x1003, "end of file"}, {0x1004, "file full"}, {0x1005, "file seek error"},
    {0x1006, "file read error"}, {0x1007, "file write error"}, {0x1008, "file open error"},
    {0x1009, "file delete error"}, {0x100A, "file rename error"},
    {0x2000, "qvui kernel error: kernel error"}, {0x2001, "create thread error"},
    {0x2002, "set thread priority error"},
    {0x80000000, "qvui base error: base error"}, {0x80000001, "qvui idle"},
    {0x80000002, "qvui busy"}, {0x80000003, "qvui not ready"},
    {0x80000004, "qvui invalid property"}, {0x80000005, "qvui property value error"},
    {0x80000006, "qvui property size error"}, {0x80000007, "qvui uid error"},
    {0x80000008, "qvui uifolder error"}, {0x80000009, "qvui resource id error"},
    {0x8000000A, "qvui handle error"}, {0x8000000B, "qvui switch off"},
    {0x8000000C, "qvui xbl file not exist"}, {0x8000000D, "qvui resource file not exist"},
    {0x8000000E, "qvui text file not exist"}, {0x8000000F, "qvui text 3dc file not exist"},
    {0x80000010, "qvui texture overflow"}, {0x80000011, "qvui paint error"},
    {0x80010000, "qvui displaying error: display error"},
    {0x80010001, "qvui displaying error: surface error"},
    {0x80010002, "qvui displaying error: driver error"},
    {0x80010003, "qvui displaying error: texture error"},
    {0x80010004, "qvui displaying error: object error"},
    {0x80020000, "qvui message error: message error"},
    {0x80020001, "qvui message error: unhandled"},
    {0x80020002, "qvui message error: invalid message parameter"},
    {0x80020003, "qvui message error: message break error"},
    {0x80030000, "qvui animation error: animation error"},
    {0x80030001, "qvui animation error: invalid animation parameter"},
    {0x80030002, "qvui animation error: object error"},
    {0x80030003, "qvui animation error: animation state error"},
    {0x80030004, "qvui animation error: animation skip frame error"},
    {0x80040000, "qvui XUL parsing error: XUL error"},
    {0x80040001, "qvui XUL parsing error: display error"},
    {0x80040002, "qvui XUL parsing error: widget error"},
    {0x80040003, "qvui XUL parsing error: element error"},
    {0x80040004, "qvui XUL parsing error: texture error"},
    {0x80040005, "qvui XUL parsing error: animation error"},
    {0x80040006, "qvui XUL parsing error: layout error"},
    {0x80050000, "qvui synchronization error: synchronization error"},
    {0x80050001, "qvui waittimeout error: wait time out"},
    {0x80050002, "qvui accessdenied error: access denied error"},
  };

  @Test
  public void everyCodeHasItsExactText() {
    for (Object[] row : TEXTS) {
      int code = (Integer) row[0];
      assertEquals(Integer.toHexString(code), row[1], MContext.getErrorInfo(code));
    }
  }

  @Test
  public void codesBesideTheTableHaveNone() {
    int[] none = {-1, 14, 0xFFF, 0x100B, 0x1FFF, 0x2003, 0x7FFFFFFF, 0x80000012, 0x80010005,
        0x80020004, 0x80030005, 0x80040007, 0x80050003, 0x80060000, 0xFFFFFFFF};
    for (int code : none) assertNull(Integer.toHexString(code), MContext.getErrorInfo(code));
  }
}
