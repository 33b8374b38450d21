// The host window records of the stand-in for hosts without a window system.
#include "host/gl/qvgl_window_host.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"

namespace {

TEST(QvglWindow, HostWindowRecords) {
  EXPECT_EQ(QVGLW_CreateHostWindow(0, 10, QVCOLOR_ARGB8888), nullptr);
  EXPECT_EQ(QVGLW_CreateHostWindow(10, -1, QVCOLOR_ARGB8888), nullptr);
  EXPECT_EQ(QVGLW_CreateHostWindow(0x10000, 0x10000, QVCOLOR_ARGB8888), nullptr);
  QVGL_HostWindow *w = QVGLW_CreateHostWindow(4, 3, QVCOLOR_ARGB8888);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->width, 4);
  EXPECT_EQ(w->height, 3);
  std::vector<MByte> px(4 * 3 * 4);
  // The tightest bitmap that fits: pitch 16 is exactly 4 pixels of 4 bytes.
  MBITMAP bm = {QVCOLOR_ARGB8888, 4, 3, {16, 0, 0}, {px.data(), nullptr, nullptr}};
  EXPECT_EQ(QVGLW_ReadHostFrame(w, &bm), 5u);  // nothing presented yet
  bm.colorId = QVCOLOR_RGB888;
  // The colour ID is checked before the frame flag, so the answer is 3 although nothing has been
  // presented yet.
  EXPECT_EQ(QVGLW_ReadHostFrame(w, &bm), 3u);
  bm.colorId = QVCOLOR_ARGB8888;
  bm.width = 3;
  EXPECT_EQ(QVGLW_ReadHostFrame(w, &bm), 2u);
  QVGL_HostWindow forged = *w;
  EXPECT_EQ(QVGLW_ReadHostFrame(&forged, &bm), 2u);
  QVGLW_DestroyHostWindow(w);
  QVGLW_DestroyHostWindow(nullptr);
  // Allocation failures leave nothing behind.
  for (int n = 1; n <= 2; ++n) {
    QvTestFailAllocation(n);
    EXPECT_EQ(QVGLW_CreateHostWindow(4, 3, QVCOLOR_ARGB8888), nullptr);
    QvTestFailAllocation(0);
  }
}

}  // namespace
