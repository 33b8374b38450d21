// The demo's scene: a UI library of one 480 x 800 screen with a title, a button, a numbered list
// and a page that turns over onto the next one. The generator writes the library from these
// values, and a properties file with them for the Java side (its program and checks).
#ifndef QVUI_DEMO_DEMO_SCENE_H
#define QVUI_DEMO_DEMO_SCENE_H

#include <stdint.h>

#include <string>

namespace qvdemo {

struct Rect {
  int32_t left, top, right, bottom;
};

// The library's UID (its folder name is the words in hexadecimal).
constexpr uint32_t kUid[4] = {0x51564445u, 0x4D4F0001u, 0x00000001u, 0x00000001u};

// Screen and design size (one design pixel per window pixel).
constexpr int32_t kWidth = 480, kHeight = 800;

// Widget IDs: the top panel (which shows the title) and, under it, the button, the list with
// its item template, and the turn page.
constexpr uint32_t kPanelId = 1, kButtonId = 2, kListId = 3, kItemId = 4, kPageId = 5;

// Where things are on the screen.
constexpr Rect kTitle = {20, 24, 460, 104};
constexpr Rect kButton = {140, 128, 340, 200};
constexpr Rect kList = {40, 224, 440, 464};
constexpr int32_t kItemHeight = 60;
constexpr Rect kPage = {110, 488, 370, 784};

// Colours (0xRRGGBB).
constexpr uint32_t kBackgroundColour = 0x1C2430;
constexpr uint32_t kTitleColour = 0x28384C;
constexpr uint32_t kTitleTextColour = 0xFFD24A;
constexpr uint32_t kButtonColour = 0x2F6FD0;
constexpr uint32_t kButtonPressedColour = 0xF08A24;
constexpr uint32_t kButtonTextColour = 0xFFFFFF;
constexpr uint32_t kListColour = 0x10151C;
constexpr uint32_t kItemColour = 0x3A4B60;
constexpr uint32_t kItemTextColour = 0xE8F0FF;

// Strings of the English string file.
constexpr uint32_t kTitleText = 1, kButtonText = 2, kItemText = 3;
// Images of the image resource file: the first page and the next one, each with a band of its
// colour across its top.
constexpr uint32_t kPageImage = 1, kNextPageImage = 2;
constexpr int32_t kImageWidth = 260, kImageHeight = 296, kBandHeight = 48;
constexpr uint32_t kPageBandColour = 0xB0413E, kNextPageBandColour = 0x2E6B8F;
// The list's items.
constexpr int32_t kItemCount = 40;

// Writes the library's folder (named by the UID) under the UI folder, and "demo.properties"
// beside it with the values above; false when a file cannot be written.
bool WriteDemoLibrary(const std::string &uiFolder);

}  // namespace qvdemo

#endif
