// Widget peers: the Java object of class MWidget (or a subclass) that stands for one native
// widget. A widget made for a peer has the widget message procedure as its user procedure and a
// global reference to the peer as its user data; the procedure turns each message into a call of
// the peer's messageProcess.
//
// Each binding holds a global reference to its peer and is named by a token of its own, which the
// widget holds as its user data. Tokens are never reused (a global reference's value may be, once
// it was deleted), so a widget whose binding went never reaches another peer; the procedure
// touches a peer only while its token is listed, so a reference is used and deleted at most once
// however often a widget reports its destruction.
#ifndef QVUI_JNI_NATIVES_MWIDGET_H
#define QVUI_JNI_NATIVES_MWIDGET_H

#include <jni.h>

#include "qvui/qvui.h"

// Messages the procedure turns into their own Java calls.
constexpr MDWord kMsgWidgetDestroy = 0x1001;
constexpr MDWord kMsgCreateChild = 0x1002;
constexpr MDWord kMsgCommand = 0x100E;
constexpr MDWord kMsgText = 0x100F;
constexpr MDWord kMsgAnimState = 0x1010;
constexpr MDWord kMsgKeyDown = 0x1108;
constexpr MDWord kMsgKeyUp = 0x1109;
constexpr MDWord kMsgJavaGesture = 0x1400;  // every gesture reaches Java under this ID
constexpr MDWord kMsgButtonPush = 0xA001;
constexpr MDWord kMsgGridItem = 0xA070;
constexpr MDWord kMsgGridItemCreate = 0xA074;
constexpr MDWord kMsgListItem = 0xA080;
constexpr MDWord kMsgListItemCreate = 0xA083;
constexpr MDWord kMsgTrackPhase = 0xB000;
constexpr MDWord kMsgTrackStop = 0xB002;
constexpr MDWord kMsgTrackPlainPhase = 0xB008;

// What the procedure answers for every message: the core goes on as without a host procedure.
constexpr MInt32 kWidgetMsgProcResult = 3;

// The message procedure of every widget with a Java peer; `user` is the token of its binding.
// Always 3.
MInt32 s_MWidget_MsgProc(MHandle user, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2);

// The Java class (dotted name) of the peer of a widget with the XUL class tag `tag`, for the
// message that asks for it (0x1002 a child, 0xA083 a list item, 0xA074 a grid item). A tag that
// the table does not name and that holds a '.' is returned itself; any other gives the plain
// widget class. Never null.
const char *QVJNI_PeerClassName(MDWord msg, const char *tag);

// A new binding of `peer` (a new global reference to it), listed; its token, or null when none
// can be made.
MHandle QVJNI_BindPeer(JNIEnv *env, jobject peer);
// True while `token` names a listed binding.
bool QVJNI_IsBoundPeer(MHandle token);
// The global reference of a listed binding, or null.
jobject QVJNI_BoundPeerRef(MHandle token);
// Takes the binding off the list and deletes its reference; false (nothing done) when it was not
// listed.
bool QVJNI_UnbindPeer(JNIEnv *env, MHandle token);
// Notes the widget a binding was given to.
MVoid QVJNI_SetPeerWidget(MHandle token, MHandle widget);
// The number of live bindings.
MInt32 QVJNI_BoundPeerCount(void);

#endif
