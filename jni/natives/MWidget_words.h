// What each word of a widget message carries, for the messages whose words may hold pointers:
// the procedure that turns messages into Java calls and the native that posts Java's messages
// both read it, each in its own direction.
#ifndef QVUI_JNI_NATIVES_MWIDGET_WORDS_H
#define QVUI_JNI_NATIVES_MWIDGET_WORDS_H

#include <stdint.h>

#include "qvui/qvtypes.h"

// A plain integer; a widget (Java knows it by its handle, 0 for none); a record or buffer, which
// Java can neither read nor supply.
enum class QVJNI_MsgWord : uint8_t { kInt, kWidget, kRecord };

struct QVJNI_MsgWords {
  MDWord msg;
  QVJNI_MsgWord p1;
  QVJNI_MsgWord p2;
};

// The kinds of the two words of `msg`: both kInt for a message whose words are integers.
QVJNI_MsgWords QVJNI_MessageWords(MDWord msg);

#endif
