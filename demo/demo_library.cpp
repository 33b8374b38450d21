// The demo's UI library, written with the test-side writers: "xul.xbl" (the screen's panel with
// its title, the button, the list view with its item template, the turn page), the image
// resource file with the two pages, the English string file, the 3D package with a
// screen-aligned quad under every element, and "turnpage.ue", the page that turns.
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "demo/demo_scene.h"
#include "image_resource_writer.h"
#include "qvui/qvcolor.h"
#include "screen_scene.h"
#include "string_file_writer.h"
#include "ui_library_dir.h"
#include "xul_writer.h"

namespace qvdemo {
namespace {

namespace xul = qvtest::xul;

// Class IDs of the widgets.
constexpr uint32_t kPanelClass = 2, kButtonClass = 0x7FFFE001u, kListClass = 0x7FFFE00Au,
                   kTurnPageClass = 0x7FFFE012u;
// The OpenGL display surface of the library's display description.
constexpr uint32_t kGLSurface = 0xFFF0005u;
// Objects of the package, one per element. A texture is filled with its background colour only
// when it holds no items, so a text on a colour is a text element over a colour element.
constexpr uint32_t kBackgroundObject = 10, kTitleObject = 11, kTitleTextObject = 12,
                   kButtonObject = 13, kButtonTextObject = 14, kListObject = 15, kItemObject = 16,
                   kItemTextObject = 17, kPageObject = 18;
// Element flags of every element (drawn, touchable).
constexpr uint32_t kElementFlags = 0x400 | 0x20;
// Text item fields: size, weight, alignment, colour and face apply.
constexpr uint32_t kFontFlags = 0x1 | 0x2 | 0x4 | 0x8 | 0x40;
constexpr uint32_t kAlignCentre = 0, kAlignLeft = 0x8;
const char *const kFace = "DejaVu Sans";
// Looks of a button's elements: the texture IDs of the normal and the pressed look.
constexpr uint32_t kNormalLook = 1, kPressedLook = 2;
// The page object of "turnpage.ue" and its turn: track 1 moves bend deformer 1.
constexpr int32_t kTurnObject = 1, kTurnTrack = 1, kTurnBend = 1;

int32_t W(const Rect &r) {
  return r.right - r.left;
}
int32_t H(const Rect &r) {
  return r.bottom - r.top;
}

xul::Item Text(uint32_t stringId, uint32_t size, uint32_t colour, uint32_t align) {
  xul::Item t;
  t.type = 4;
  t.id = stringId;
  t.p = {kFontFlags, size, 700, align, colour, 0, 0};
  t.face = kFace;
  return t;
}

// A texture of the element's size filled with a colour, with the items on it.
xul::Content Look(uint32_t textureId, uint32_t colour, const Rect &r,
                  std::vector<xul::Item> items) {
  xul::Content c;
  c.textureId = textureId;
  c.background = colour;
  c.width = (uint32_t)W(r);
  c.height = (uint32_t)H(r);
  c.items = std::move(items);
  return c;
}

xul::Element Element(uint32_t object, uint32_t id, const Rect &r, std::vector<xul::Content> looks) {
  xul::Element e;
  e.objectIndex = object;
  e.elementId = id;
  e.flags = kElementFlags;
  e.x = (uint32_t)r.left;
  e.y = (uint32_t)r.top;
  e.width = (uint32_t)W(r);
  e.height = (uint32_t)H(r);
  e.contents = std::move(looks);
  return e;
}

void Place(xul::Widget &w, uint32_t classId, const Rect &r) {
  w.classId = classId;
  w.resourceId = 1;
  w.x = (uint32_t)r.left;
  w.y = (uint32_t)r.top;
  w.width = (uint32_t)W(r);
  w.height = (uint32_t)H(r);
}

const Rect kScreen = {0, 0, kWidth, kHeight};
// The item template fills the list's first cell, less a gap between items.
const Rect kItem = {kList.left, kList.top, kList.right, kList.top + kItemHeight};
const Rect kItemLook = {kItem.left, kItem.top + 2, kItem.right, kItem.bottom - 2};
const Rect kItemTextRect = {kItemLook.left + 16, kItemLook.top, kItemLook.right - 16,
                            kItemLook.bottom};

xul::Library Library() {
  xul::Library lib;
  lib.resources = {"", "res.dat", "model.bin", "en"};
  std::array<uint32_t, 14> surface{};
  surface[0] = kGLSurface;
  surface[5] = kWidth;
  surface[6] = kHeight;
  surface[11] = 1;
  lib.surfaces = {surface};

  xul::Widget panel = xul::MakePanel(kPanelId);
  Place(panel, kPanelClass, kScreen);
  panel.elements = {
      Element(kBackgroundObject, 1, kScreen, {Look(1, kBackgroundColour, kScreen, {})}),
      Element(kTitleObject, 2, kTitle, {Look(1, kTitleColour, kTitle, {})}),
      Element(kTitleTextObject, 3, kTitle,
              {Look(1, 0, kTitle, {Text(kTitleText, 44, kTitleTextColour, kAlignCentre)})}),
  };

  xul::Widget button = xul::MakeWidget(kButtonId, "BUTTON");
  Place(button, kButtonClass, kButton);
  const xul::Item label = Text(kButtonText, 30, kButtonTextColour, kAlignCentre);
  // The looks switch on all of a button's elements. A widget draws its last element first: the
  // text comes first.
  button.elements = {
      Element(kButtonTextObject, 2, kButton,
              {Look(kNormalLook, 0, kButton, {label}), Look(kPressedLook, 0, kButton, {label})}),
      Element(kButtonObject, 1, kButton,
              {Look(kNormalLook, kButtonColour, kButton, {}),
               Look(kPressedLook, kButtonPressedColour, kButton, {})})};

  // The list lays its items out in one column of cells of the item's height; the template is
  // its first child (a button, so that each item shows its text and a pressed look).
  xul::Widget list = xul::MakePanel(kListId, "LISTVIEW");
  Place(list, kListClass, kList);
  // The list's element gives it its extent (the list keeps enough item widgets to fill it); it
  // is hidden, as a panel's own elements would cover its children.
  list.elements = {Element(kListObject, 1, kList, {Look(1, kListColour, kList, {})})};
  list.elements[0].visible = 0;
  list.hasLayout = 1;
  list.layout.w = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // linear, vertical
  xul::Cell cell;
  cell.w = {kItemId, 0, (uint32_t)kItemHeight, 0, 0, 0, 0};
  list.layout.cells = {cell};
  xul::Widget item = xul::MakeWidget(kItemId, "LISTITEM");
  Place(item, kButtonClass, kItem);
  const xul::Item itemLabel = Text(kItemText, 26, kItemTextColour, kAlignLeft);
  item.elements = {Element(kItemTextObject, 2, kItemTextRect,
                           {Look(kNormalLook, 0, kItemTextRect, {itemLabel}),
                            Look(kPressedLook, 0, kItemTextRect, {itemLabel})}),
                   Element(kItemObject, 1, kItemLook,
                           {Look(kNormalLook, kItemColour, kItemLook, {}),
                            Look(kPressedLook, kButtonPressedColour, kItemLook, {})})};
  list.children = {item};

  // The turn page's element shows the next page under the page that turns.
  xul::Widget page = xul::MakePanel(kPageId, "TURNPAGE");
  Place(page, kTurnPageClass, kPage);
  xul::Item next;
  next.type = 2;
  next.p[0] = kNextPageImage;
  next.p[2] = 1;  // scaled to the texture
  page.elements = {Element(kPageObject, 1, kPage, {Look(1, 0xFFFFFF, kPage, {next})})};

  panel.children = {button, list, page};
  lib.panels = {panel};
  return lib;
}

// A page of paper: a coloured band at the top, lines of "text" and a page mark; 32-bit pixels
// in the colour's byte order (blue, green, red, alpha).
qvtest::Bytes PageImage(uint32_t paper, uint32_t band, uint32_t ink, int mark) {
  qvtest::Bytes px((size_t)kImageWidth * kImageHeight * 4);
  auto put = [&px](int x, int y, uint32_t rgb) {
    uint8_t *p = &px[((size_t)y * kImageWidth + x) * 4];
    p[0] = (uint8_t)rgb;
    p[1] = (uint8_t)(rgb >> 8);
    p[2] = (uint8_t)(rgb >> 16);
    p[3] = 255;
  };
  for (int y = 0; y < kImageHeight; y++)
    for (int x = 0; x < kImageWidth; x++) {
      uint32_t c = paper;
      if (y < kBandHeight) c = band;
      // Lines of text: rows of short dashes with ragged ends.
      const int line = (y - 72) / 18, inLine = (y - 72) % 18;
      if (y >= 72 && y < kImageHeight - 40 && inLine >= 6 && inLine < 11 && x >= 20 &&
          x < kImageWidth - 20 - (line * 37) % 60 && (x / 9 + line) % 7 != 0)
        c = ink;
      // The page mark: a filled disc (page 1) or a square (page 2) in the band.
      const int dx = x - kImageWidth / 2, dy = y - 24;
      if (mark == 1 ? dx * dx + dy * dy < 16 * 16 : (dx > -15 && dx < 15 && dy > -15 && dy < 15))
        c = 0xFFFFFF;
      // A thin frame.
      if (x < 3 || y < 3 || x >= kImageWidth - 3 || y >= kImageHeight - 3) c = band;
      put(x, y, c);
    }
  return px;
}

std::vector<qvtest::ImageEntry> Images() {
  std::vector<qvtest::ImageEntry> v;
  const struct {
    uint32_t id, paper, band, ink;
    int mark;
  } pages[] = {{kPageImage, 0xF6EEDC, kPageBandColour, 0x5A5048, 1},
               {kNextPageImage, 0xE4EEF6, kNextPageBandColour, 0x3E4A56, 2}};
  for (const auto &p : pages) {
    qvtest::ImageEntry e;
    e.id = p.id;
    e.kind = 2;
    e.data = qvtest::RawData(QVCOLOR_ARGB8888, kImageWidth, kImageHeight, kImageWidth * 4,
                             PageImage(p.paper, p.band, p.ink, p.mark));
    v.push_back(e);
  }
  return v;
}

// The library's package: a screen-aligned quad under each element.
std::vector<MByte> Package() {
  qvtest::ScreenScene s(kWidth, kHeight);
  const Rect list = kList;
  const struct {
    uint32_t object;
    Rect r;
  } quads[] = {
      {kBackgroundObject, kScreen}, {kTitleObject, kTitle},           {kTitleTextObject, kTitle},
      {kButtonObject, kButton},     {kButtonTextObject, kButton},     {kListObject, list},
      {kItemObject, kItemLook},     {kItemTextObject, kItemTextRect}, {kPageObject, kPage}};
  // The next page lies behind the page that turns over it.
  for (const auto &q : quads)
    s.AddElementQuad((MInt32)q.object, q.r.left, q.r.top, q.r.right, q.r.bottom,
                     q.object == kPageObject ? -2.0f : 0.0f);
  return s.Write();
}

// "turnpage.ue": the page in perspective at depth 0, its spine (left edge) at the object's
// origin, and its turn: track 1 of bend deformer 1's transform over 2000 ms.
std::vector<MByte> TurnPackage() {
  qvtest::ScreenScene s(kWidth, kHeight);
  const MFloat u = qvtest::kScreenUnitsPerPixel;
  const MFloat w = (MFloat)W(kPage) * u, h = (MFloat)H(kPage) * u;
  MAnimObject &o = s.AddObject(kTurnObject, s.Quad(0, -h / 2, w, h / 2), 1);
  o.transform.fTransX = s.X((MFloat)kPage.left);
  o.transform.fTransY = s.Y((MFloat)(kPage.top + kPage.bottom) / 2);
  // The fold: the part of the page right of the gizmo's centre wraps half way round a cylinder
  // of radius r standing on the screen (its axis along y, its centre r in front of the page)
  // and lies turned over beyond it. The gizmo's axes: the cylinder's centre along z (1), the
  // bend along x (2), the cylinder's axis along y (3); its rotation about x stays free for the
  // tilt the control gives the fold. The turn moves the fold from the page's right edge to its
  // spine.
  const MFloat r = 40, spine = s.X((MFloat)kPage.left);
  s.AddBend(kTurnBend, {kTurnObject}, S3DMOTIONDATA{r, r, 1, 0, -90, -90, spine + w, 0, 0}, 1.0f, 0,
            3.14159265f);
  s.AddTrack(kTurnTrack, ANIMGEN_KIND_BEND, {kTurnBend}, {0, 50},
             {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, -w, 0, 0}, 25);
  return s.Write();
}

bool WriteProperties(const std::string &path) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) return false;
  auto rect = [f](const char *name, const Rect &r) {
    fprintf(f, "%s=%d,%d,%d,%d\n", name, r.left, r.top, r.right, r.bottom);
  };
  fprintf(f, "# The demo scene (written by make_demo_library).\n");
  fprintf(f, "uid=%u,%u,%u,%u\n", kUid[0], kUid[1], kUid[2], kUid[3]);
  fprintf(f, "width=%d\nheight=%d\n", kWidth, kHeight);
  fprintf(f, "panel=%u\nbutton=%u\nlist=%u\nitem=%u\npage=%u\n", kPanelId, kButtonId, kListId,
          kItemId, kPageId);
  rect("title", kTitle);
  rect("buttonRect", kButton);
  rect("listRect", kList);
  rect("pageRect", kPage);
  fprintf(f, "itemHeight=%d\nitemCount=%d\n", kItemHeight, kItemCount);
  fprintf(f, "backgroundColour=%u\ntitleColour=%u\ntitleTextColour=%u\n", kBackgroundColour,
          kTitleColour, kTitleTextColour);
  fprintf(f, "buttonColour=%u\nbuttonPressedColour=%u\nbuttonTextColour=%u\n", kButtonColour,
          kButtonPressedColour, kButtonTextColour);
  fprintf(f, "listColour=%u\nitemColour=%u\nitemTextColour=%u\n", kListColour, kItemColour,
          kItemTextColour);
  fprintf(f, "pageImage=%u\nnextPageImage=%u\nbandHeight=%d\n", kPageImage, kNextPageImage,
          kBandHeight);
  fprintf(f, "pageBandColour=%u\nnextPageBandColour=%u\n", kPageBandColour, kNextPageBandColour);
  return fclose(f) == 0;
}

}  // namespace

bool WriteDemoLibrary(const std::string &uiFolder) {
  QVUI_UID uid;
  for (int i = 0; i < 4; i++) uid.dwUID[i] = kUid[i];
  const std::string dir = uiFolder + "/" + qvtest::UIDFolderName(uid);
  // The UI folder with the folders above it, then the library's.
  for (size_t at = uiFolder.find('/', 1); at != std::string::npos; at = uiFolder.find('/', at + 1))
    if (mkdir(uiFolder.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return false;
  for (const std::string &d : {uiFolder, dir})
    if (mkdir(d.c_str(), 0755) != 0 && errno != EEXIST) return false;
  const std::vector<MByte> pkg = Package(), turn = TurnPackage();
  if (pkg.empty() || turn.empty()) return false;
  const std::vector<qvtest::TextEntry> texts = {
      {kTitleText, u"qvui demo"}, {kButtonText, u"Press me"}, {kItemText, u"Item"}};
  return qvtest::WriteFile(dir + "/xul.xbl", xul::Build(xul::LibraryFile(Library()))) &&
         qvtest::WriteFile(dir + "/res.dat", qvtest::WriteImageResourceFile(Images()).bytes) &&
         qvtest::WriteFile(dir + "/text_en.dat", qvtest::WriteStringFile(texts).bytes) &&
         qvtest::WriteFile(dir + "/model.bin", qvtest::Bytes(pkg.begin(), pkg.end())) &&
         qvtest::WriteFile(dir + "/turnpage.ue", qvtest::Bytes(turn.begin(), turn.end())) &&
         WriteProperties(uiFolder + "/demo.properties");
}

}  // namespace qvdemo
