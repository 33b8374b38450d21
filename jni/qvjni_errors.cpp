// The message texts of result codes: exactly these codes, no ranges.
#include "jni/qvjni_errors.h"

namespace {

// One row of the lookup table. The rows are filled by position, so the code must stay ahead of the
// text.
struct ErrorText {
  // Unsigned because the codes from 0x80000000 up don't fit a signed 32-bit value, and brace
  // initialization rejects such a narrowing constant.
  MUInt32 code;
  // Points at a string literal, which lives as long as the program, so callers may keep the
  // pointer but must not free it.
  const MChar *text;
};

// Row order matters only if a code appears twice: the scan stops at the first match, so a later
// duplicate would never be returned. Gaps between the groups, such as 14 to 0xFFF, have no text.
const ErrorText kTexts[] = {
    {0, "qvui no error"},
    {1, "unknown"},
    {2, "invalid param"},
    {3, "unsupported"},
    {4, "no memory"},
    {5, "bad state"},
    {6, "user cancel"},
    {7, "expired"},
    {8, "user pause"},
    {9, "buffer over flow"},
    {10, "buffer under flow"},
    {11, "no disk space"},
    {12, "component not exist"},
    {13, "global data not exist"},
    {0x1000, "qvui file error: file error"},
    {0x1001, "file not exist"},
    {0x1002, "file exist"},
    {0x1003, "end of file"},
    {0x1004, "file full"},
    {0x1005, "file seek error"},
    {0x1006, "file read error"},
    {0x1007, "file write error"},
    {0x1008, "file open error"},
    {0x1009, "file delete error"},
    {0x100A, "file rename error"},
    {0x2000, "qvui kernel error: kernel error"},
    {0x2001, "create thread error"},
    {0x2002, "set thread priority error"},
    {0x80000000u, "qvui base error: base error"},
    {0x80000001u, "qvui idle"},
    {0x80000002u, "qvui busy"},
    {0x80000003u, "qvui not ready"},
    {0x80000004u, "qvui invalid property"},
    {0x80000005u, "qvui property value error"},
    {0x80000006u, "qvui property size error"},
    {0x80000007u, "qvui uid error"},
    {0x80000008u, "qvui uifolder error"},
    {0x80000009u, "qvui resource id error"},
    {0x8000000Au, "qvui handle error"},
    {0x8000000Bu, "qvui switch off"},
    {0x8000000Cu, "qvui xbl file not exist"},
    {0x8000000Du, "qvui resource file not exist"},
    {0x8000000Eu, "qvui text file not exist"},
    {0x8000000Fu, "qvui text 3dc file not exist"},
    {0x80000010u, "qvui texture overflow"},
    {0x80000011u, "qvui paint error"},
    {0x80010000u, "qvui displaying error: display error"},
    {0x80010001u, "qvui displaying error: surface error"},
    {0x80010002u, "qvui displaying error: driver error"},
    {0x80010003u, "qvui displaying error: texture error"},
    {0x80010004u, "qvui displaying error: object error"},
    {0x80020000u, "qvui message error: message error"},
    {0x80020001u, "qvui message error: unhandled"},
    {0x80020002u, "qvui message error: invalid message parameter"},
    {0x80020003u, "qvui message error: message break error"},
    {0x80030000u, "qvui animation error: animation error"},
    {0x80030001u, "qvui animation error: invalid animation parameter"},
    {0x80030002u, "qvui animation error: object error"},
    {0x80030003u, "qvui animation error: animation state error"},
    {0x80030004u, "qvui animation error: animation skip frame error"},
    {0x80040000u, "qvui XUL parsing error: XUL error"},
    {0x80040001u, "qvui XUL parsing error: display error"},
    {0x80040002u, "qvui XUL parsing error: widget error"},
    {0x80040003u, "qvui XUL parsing error: element error"},
    {0x80040004u, "qvui XUL parsing error: texture error"},
    {0x80040005u, "qvui XUL parsing error: animation error"},
    {0x80040006u, "qvui XUL parsing error: layout error"},
    {0x80050000u, "qvui synchronization error: synchronization error"},
    {0x80050001u, "qvui waittimeout error: wait time out"},
    {0x80050002u, "qvui accessdenied error: access denied error"},
};

}  // namespace

// Scans the constant table without a lock, so calls from several threads don't disturb each other.
// Success has a text too: code 0 gives "qvui no error", so a non-null result doesn't by itself
// mean a failure.
const MChar *QVJNI_ErrorText(MInt32 code) {
  // The cast brings the table's code to the signed form of the argument. For example, 0x80000002
  // becomes -2147483646, and passing that value finds "qvui busy".
  for (const ErrorText &e : kTexts)
    if (static_cast<MInt32>(e.code) == code) return e.text;
  // Reached by codes inside a group's span as well as outside: 0x100B, just past the last file
  // error, gets null and not the group's general text. Callers need a null check before using the
  // result as a string.
  return nullptr;
}
