// Control redraws on the CPU: a slider drag step (a 480 x 48 fill redrawn up to the cursor) and
// a progress redraw (a 480 x 24 bar), each against a hand-written loop that makes the same alpha
// and hands the same bitmap to the same element (the same texture update). The engine is the
// recording engine, so the texture update costs the element layer's work on both sides.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_pairs.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "recording_engine.h"
#include "ui/controls/uibars.h"
#include "ui/controls/uislider.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiapp_resources.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uiutils.h"

namespace {

// The sizes are shared by the controls and the peer's loops, so both sides redraw the same number
// of pixels. The cursor's left edge can go from 0 to 480 - 32 = 448.
constexpr MInt32 kSliderW = 480, kSliderH = 48, kCursor = 32, kBarW = 480, kBarH = 24;
constexpr MDWord kFillImage = 9, kBarImage = 10;

// One element of a control: its id, its place within the control and the item its texture is made
// from. Make passes a pointer to each Elem in the widget's element list, and LoadElement gets it
// back as its untyped record.
struct Elem {
  MDWord id;
  MRECT rect;
  UIEA_TextureItem item;
};

// The fixture owns the component manager, the app, the recording engine, the bitmaps and the two
// controls. The constructor builds them in dependency order and returns at the first failure,
// leaving ok false. The step methods then change only the cursor, the percentage and the pixels.
struct Stage {
  MHandle cm = nullptr, app = nullptr;
  qvtest::RecordingEngine *engine = nullptr;
  UINotifyMgr *notify = nullptr;
  DisplayCoreInterface coreVt = {};
  DisplayCore core = {};
  UIAPP_TestImageSource source = {};
  MBITMAP *fillImage = nullptr, *barImage = nullptr;
  // One inner vector per element, kept here because the init record points into it. When the outer
  // vector grows it moves the inner ones, so their data pointers stay valid.
  std::vector<std::vector<UIElementTexture>> textures;
  MHandle panel = nullptr, slider = nullptr, bar = nullptr;
  // The peer's bitmaps.
  MBITMAP *image = nullptr, *cover = nullptr;
  // Both sides of a pair advance the same counters: SliderStep and SliderByHand share x and dir,
  // ProgressStep and ProgressByHand share percent. Alternating runs therefore carry on one
  // sequence of positions.
  MInt32 x = 0, dir = 1, percent = 0;
  bool ok = false;

  Stage() {
    // The static callbacks reach the fixture through s_stage. They run while this constructor is
    // still working, when calling S() would re-enter the initialisation of its local static.
    s_stage = this;
    // The loader hook has to be in place before the first Make, since creating a widget with
    // elements goes through it.
    g_UIResourceCalls.QVUI_XulLDLoadElement = LoadElement;
    if (QVCM_Create(nullptr, &cm) != 0) return;
    qvtest::RegisterRecordingEngine(cm);
    const UINTMG_CreateParam np = {nullptr};
    UINTMG_Create(&np, &notify);
    QVUI_AppInitParam p = {};
    if (QVUI_Create(cm, &app, &p) != 0) return;
    MVoid *e = nullptr;
    QVCM_CreateComponent(cm, QVAE_CLASS_ENGINE, &e);
    engine = (qvtest::RecordingEngine *)e;
    // The display core is a stub: whatever property is asked for, it reports a 32-bit ARGB
    // surface.
    coreVt.GetProp = [](MHandle, MDWord, MVoid *record, MInt32, MInt32) -> MRESULT {
      ((DisplaySurfaceQuery *)record)->colorId = QVCOLOR_ARGB8888;
      return 0;
    };
    core.vtp = &coreVt;
    UIAPP_TestDisplay d = {};
    d.engine = e;
    d.notifyMgr = notify;
    d.xulLoader = this;
    d.dispCore = &core;
    UIAPP_TestSetDisplay(app, &d);
    UIAPP_SetRatio(app, 1.0f, 1.0f);
    // The elements load their textures into a texture manager (the instance destroys it).
    const DMTM_CreateParam tp = {app, DMTM_MODE_EXACT, DMTM_DEFAULT_CACHE_LIMIT};
    DMTextureMgr *tm = nullptr;
    if (DMTM_Create(&tp, &tm) != 0) return;
    ((UIAPP_Context *)app)->textureMgr = tm;
    // The image source hands out these two bitmaps. They have the exact pixel size of the elements
    // that show them.
    fillImage = Solid(kSliderW, kSliderH);
    barImage = Solid(kBarW, kBarH);
    source = {Lock32, Unlock, this};
    UIAPP_TestSetImageSource(app, &source);
    panel = Make(UIP_CLASS, nullptr, {0, 0, 1000, 1000}, {});
    UIEA_TextureItem colour = {};
    colour.dwKind = UIEA_ITEM_COLOR;
    UIEA_TextureItem fill = {}, barItem = {};
    fill.dwKind = barItem.dwKind = UIEA_ITEM_IMAGE;
    fill.u.image.dwImageID = kFillImage;
    barItem.u.image.dwImageID = kBarImage;
    // The order of the list matters: the image fill is second, and SliderByHand updates the
    // element at index 1. The third element is the cursor, kCursor wide and starting at the left
    // end.
    slider = Make(UICTRL_CLASS_SLIDERBAR, panel, {0, 0, kSliderW, kSliderH},
                  {{1, {0, 0, kSliderW, kSliderH}, colour},
                   {2, {0, 0, kSliderW, kSliderH}, fill},
                   {3, {0, 0, kCursor, kSliderH}, colour}});
    // The bar sits at y 100 to 124, clear of the slider at 0 to 48. Its image is again the second
    // element, which ProgressByHand reaches as index 1.
    bar = Make(UICTRL_CLASS_PROGRESSBAR, panel, {0, 100, kBarW, 100 + kBarH},
               {{1, {0, 0, kBarW, kBarH}, colour}, {2, {0, 0, kBarW, kBarH}, barItem}});
    if (!slider || !bar) {
      std::printf("controls_bench: the slider or the bar could not be made\n");
      return;
    }
    const MRESULT init = UIWT_SendMessage(slider, UIMSG_ID_INIT, 0, 0);
    if (init != 0) {
      std::printf("controls_bench: the slider's init message gave %u\n", (unsigned)init);
      return;
    }
    // The press comes before any drag message, so that each SliderStep continues a gesture already
    // begun.
    UIWT_SendMessage(slider, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, 0);
    // The peer's image is 480 x 48, which also has room for the 480 x 24 bar; ProgressByHand
    // borrows its upper rows.
    image = Solid(kSliderW, kSliderH);
    cover = UTIL_MBitmapCreate(kSliderW, kSliderH, QVCOLOR_GRAY8);
    // Set last, so that ok means every earlier step succeeded as well.
    ok = image && cover;
  }
  ~Stage() {
    // The panel goes first, while the app and the component manager it was made with still exist.
    // The slider and the bar were added to it and get no Destroy call of their own here.
    if (panel) UIWT_Block(panel)->vt.Destroy(panel);
    if (app) {
      // The image source is detached before the app goes and before the bitmaps it serves are
      // freed further down.
      UIAPP_TestSetImageSource(app, nullptr);
      QVUI_Destroy(app);
    }
    if (engine) engine->pVTable->Destroy(engine);
    UINTMG_Destroy(notify);
    if (cm) QVCM_Destroy(cm);
    UTIL_MBitmapFree(fillImage);
    UTIL_MBitmapFree(barImage);
    UTIL_MBitmapFree(image);
    UTIL_MBitmapFree(cover);
  }

  static inline Stage *s_stage = nullptr;

  static MBITMAP *Solid(MInt32 w, MInt32 h) {
    MBITMAP *b = UTIL_MBitmapCreate(w, h, QVCOLOR_ARGB8888);
    // Every byte becomes 0x80, alpha included. The size is taken from the pitch, so any padding at
    // the end of a row is filled too.
    if (b) memset(b->plane[0], 0x80, (size_t)b->pitch[0] * h);
    return b;
  }
  // Lends a bitmap that the fixture keeps owning, which is why Unlock has nothing to release. Any
  // id other than kFillImage gets the bar's bitmap, and the mask is reported as absent.
  static MRESULT Lock32(MVoid *, const ImageKey *key, MBITMAP **bitmap, MBITMAP **mask) {
    *bitmap = key->dwImageID == kFillImage ? s_stage->fillImage : s_stage->barImage;
    if (mask) *mask = nullptr;
    return 0;
  }
  static MRESULT Unlock(MVoid *, MBITMAP *) { return 0; }

  // Stands in for the resource loader: it turns an Elem into a visible 2D element with a single
  // texture covering the whole element. A null return tells the caller that creation failed.
  static MHandle LoadElement(MHandle, MHandle widget, const MVoid *record) {
    const Elem *e = (const Elem *)record;
    const MInt32 w = e->rect.right - e->rect.left, h = e->rect.bottom - e->rect.top;
    s_stage->textures.push_back({{1, 0, w, h, 1, &e->item}});
    UIElementInitParam d;
    memset(&d, 0, sizeof(d));
    d.dwElemID = e->id;
    d.dwObjID = e->id;
    d.lVisible = 1;
    d.hWidget = widget;
    d.dwClassID = UIET_CLASS;
    d.lStyle = UIET_STYLE_2D;
    d.lX = e->rect.left;
    d.lY = e->rect.top;
    d.lWidth = w;
    d.lHeight = h;
    d.hFrameTypeWidget = widget;
    d.hApp = s_stage->app;
    d.lHasTextures = 1;
    d.dwTextureCount = 1;
    d.pTextures = s_stage->textures.back().data();
    d.lDrawOrder = 1;
    MHandle element = nullptr;
    if (UIET_Create(s_stage->cm, &d, &element) != 0) return nullptr;
    return element;
  }

  // Creates a widget of the given class and hangs it under parent, if there is one. The panel
  // itself is made with a null parent.
  MHandle Make(MDWord cls, MHandle parent, MRECT rect, const std::vector<Elem> &elements) {
    UIPanelInitParam pp;
    memset(&pp, 0, sizeof(pp));
    // The widget record is embedded in the panel record, so one setup serves all three classes.
    // Only UIP_CLASS sets lPanel.
    UIWidgetInitParam &d = pp.widget;
    d.hApp = app;
    d.hParent = parent;
    d.hLoader = this;
    d.rect = rect;
    d.dwClassType = d.dwClassID = cls;
    d.lPanel = cls == UIP_CLASS;
    d.lVisible = d.lEnable = 1;
    d.lFrameFlag = 1;
    d.lDefaultFrameType = -1;
    pp.hPanelMgr = UIAPP_GetPanelMgr(app);
    std::vector<UIWT_ElementRef> refs;
    // The refs point at the caller's elements, so both have to stay alive until UIWT_Create
    // returns.
    for (const Elem &e : elements) refs.push_back({0, &e});
    d.dwElementCount = (MDWord)refs.size();
    d.pElements = refs.empty() ? nullptr : refs.data();
    MHandle w = nullptr;
    if (UIWT_Create(cm, &d, &w) != 0) return nullptr;
    if (parent && UIWT_AddSub(parent, w) != 0) return nullptr;
    return w;
  }

  // The cursor swings between the ends of the track, one pixel a step.
  MInt32 NextX() {
    // The direction flips before the move, so x stays within 0 to 448. At 448 with dir 1 the test
    // sees 449, dir becomes -1 and x becomes 447.
    if (x + dir < 0 || x + dir > kSliderW - kCursor) dir = -dir;
    x += dir;
    return x;
  }

  // Ours: one drag move of the slider.
  void SliderStep() {
    UIWT_SendMessage(slider, UIMSG_ID_GESTURE_DRAG, 0, (QVUI_MsgParam)NextX());
    // The engine records each call. Emptying the lists after every step keeps them from growing
    // over the run, and Update does the same, so both sides bear that cost.
    engine->calls.clear();
    engine->textureCalls.clear();
  }
  // The peer: the fill's alpha up to the middle of the cursor, and the same texture update.
  void SliderByHand() {
    // The fill ends at the middle of the cursor. With x = 100, c is 116: pixels 0 to 115 get alpha
    // 255 and the rest get 0.
    const MInt32 c = NextX() + kCursor / 2;
    for (MInt32 y = 0; y < kSliderH; y++) {
      MByte *row = image->plane[0] + (size_t)y * image->pitch[0];
      MByte *cov = cover->plane[0] + (size_t)y * cover->pitch[0];
      for (MInt32 i = 0; i < kSliderW; i++) {
        // The cover is the inverse of the alpha: 0 where the fill shows and 255 where it does not.
        cov[i] = i < c ? 0 : 255;
        row[4 * i + 3] = (MByte)(255 - cov[i]);
      }
    }
    Update(UIWT_GetElementByIndex(slider, 1), image, cover);
  }
  // Ours: one progress redraw.
  void ProgressStep() {
    // Runs through 0 to 100 and wraps, so both the empty and the full bar are drawn. The first
    // step draws 1.
    percent = (percent + 1) % 101;
    UIPS_OnSetCompletion(bar, 0, (QVUI_MsgParam)percent);
    engine->calls.clear();
    engine->textureCalls.clear();
  }
  void ProgressByHand() {
    percent = (percent + 1) % 101;
    // Integer division rounds the edge down: 37 percent gives 17760 / 100 = 177 opaque pixels.
    const MInt32 cut = percent * kBarW / 100;
    for (MInt32 y = 0; y < kBarH; y++) {
      MByte *row = image->plane[0] + (size_t)y * image->pitch[0];
      for (MInt32 i = 0; i < kBarW; i++) row[4 * i + 3] = i < cut ? 255 : 0;
    }
    // A shallow copy: the view shares the image's pixels and pitch and must not be freed. Only the
    // size is narrowed to that of the bar.
    MBITMAP view = *image;
    view.width = kBarW;
    view.height = kBarH;
    Update(UIWT_GetElementByIndex(bar, 1), &view, nullptr);
  }
  // The texture update shared by both peer loops. The slider passes a cover as the mask, the
  // progress bar passes null.
  void Update(MHandle element, MBITMAP *bitmap, MBITMAP *mask) {
    UIEA_TextureUpdate u;
    memset(&u, 0, sizeof(u));
    u.dwFlags = 0x1u | UIEA_UPDATE_IMAGE;
    u.pBitmap = bitmap;
    u.pMask = mask;
    UIET_UpdateTexture(element, 0, &u);
    engine->calls.clear();
    engine->textureCalls.clear();
  }
};

Stage &S() {
  static Stage s;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  // This first call to S() builds the fixture, which keeps the set-up out of every measurement.
  if (!S().ok) {
    std::printf("controls_bench: the fixture could not be built\n");
    return 1;
  }
  benchmark::RegisterBenchmark("qvui/slider drag step", [](benchmark::State &s) {
    for (auto _ : s) S().SliderStep();
  });
  benchmark::RegisterBenchmark("by hand/slider alpha+update", [](benchmark::State &s) {
    for (auto _ : s) S().SliderByHand();
  });
  benchmark::RegisterBenchmark("qvui/progress redraw", [](benchmark::State &s) {
    for (auto _ : s) S().ProgressStep();
  });
  benchmark::RegisterBenchmark("by hand/progress alpha+update", [](benchmark::State &s) {
    for (auto _ : s) S().ProgressByHand();
  });
  BenchRunRegistered(argc, argv);
  // Medians of 21 runs of 200 steps each, ours and the peer's alternating.
  const BenchPairTiming timing = {BenchCpuUs, 200, 21, 0};
  const BenchPairTable table = {32, 28, "job (CPU time, medians of 21)", 2, 2};
  double ours, peer;
  BenchPairHeading(table);
  BenchTimePair(
      timing, [] { S().SliderStep(); }, [] { S().SliderByHand(); }, &ours, &peer);
  BenchPairRow(table, "slider drag step 480x48", "alpha loop + update", ours, peer, 1.5);
  BenchTimePair(
      timing, [] { S().ProgressStep(); }, [] { S().ProgressByHand(); }, &ours, &peer);
  BenchPairRow(table, "progress redraw 480x24", "alpha loop + update", ours, peer, 1.5);
  return 0;
}
