// Fuzz target of the UI library loader: the input describes a UI library (panels with nested
// panels and widgets, deferred and unloaded children, template and array instances, elements with
// textures of every item kind, animations with rules, events, bindings and curves, properties,
// touch, object-ID and compound-animation records, layouts), the writer of the shared test support
// turns it into a file, and the loader builds every panel through the real widget, panel and
// element classes on the recording engine, in creation mode 0 or 2, with or without a host peer.
// The children the host is told about are then loaded by their paths under the parents it was
// given, when those are still in the tree. Everything must load or fail cleanly and go with its
// panel.
//
// The records name only the widget and panel classes, in any combination (a class ID of another
// kind of component is the widget layer's to refuse); template parameters patch any byte of the
// records but their class IDs.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "qvui/qvcm.h"
#include "qvui/qvui.h"
#include "recording_engine.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/ui_message.h"
#include "ui/core/uiapp.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uielement.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uipanel.h"
#include "ui/core/uiwidget.h"
#include "ui/resources/xul_loader.h"
#include "xul_writer.h"

namespace {

using namespace qvtest::xul;

struct Input {
  const uint8_t *p;
  size_t n;
  uint8_t U8() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  uint32_t Below(uint32_t bound) { return bound ? U8() % bound : 0; }
  bool Bit() { return U8() & 1; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= uint32_t(U8()) << (8 * i);
    return v;
  }
  // Mostly small values, sometimes any.
  uint32_t Word() {
    const uint8_t b = U8();
    return b < 0xF0 ? b : U32();
  }
};

constexpr int kMaxDepth = 24;  // beyond the bound of a path
constexpr uint32_t kMaxNodes = 48;
constexpr size_t kMaxAnnouncements = 32;

const uint32_t kClasses[] = {UIP_CLASS, UIWT_CLASS};
// Classes of other kinds that a record may name as well: refused as widgets.
const uint32_t kOtherKinds[] = {UIAPP_CLASS, UIET_CLASS, QVAE_CLASS_ENGINE, UIDISP_CLASS_CORE};
// The resource IDs that name templates and arrays.
constexpr uint32_t kTemplateBase = 500, kArrayBase = 600;

Item MakeItem(Input &in) {
  Item it;
  const uint32_t types[] = {1, 2, 4, 3, 0xFFFF};
  it.type = types[in.Below(5)];
  it.id = in.Word();
  for (uint32_t &w : it.p) w = in.Word();
  if (it.type == 4 && in.Bit()) it.face = "Face";
  return it;
}

Element MakeElement(Input &in) {
  Element e;
  e.objectIndex = in.Below(4);
  e.elementId = in.Word();
  e.flags = in.U8() | uint32_t(in.U8()) << 8;
  e.visible = in.Bit();
  e.x = in.Word();
  e.y = in.Word();
  e.width = in.Below(3) ? in.Below(64) : in.Word();
  e.height = in.Below(64);
  e.drawOrder = in.Word();
  e.wrapType = in.Below(3);
  for (uint32_t c = in.Below(3); c > 0; c--) {
    Content t;
    t.textureId = in.Word();
    t.background = in.U32();
    t.width = in.Below(64);
    t.height = in.Below(64);
    for (uint32_t k = in.Below(4); k > 0; k--) t.items.push_back(MakeItem(in));
    e.contents.push_back(t);
  }
  for (uint32_t k = in.Below(3); k > 0; k--) {
    Property pr;
    pr.id = in.Word();
    pr.type = in.Below(4);
    pr.value = in.Word();
    if (pr.type == 2) pr.text = in.Bit() ? "" : "text";
    e.properties.push_back(pr);
  }
  return e;
}

Animation MakeAnimation(Input &in) {
  Animation a;
  a.resourceId = in.Word();
  a.animationId = in.Below(8);
  a.mode = in.Below(3);
  a.preset = in.Below(4) == 0;
  if (a.preset) {
    a.presetClass = in.Word();
    a.frameCount = in.Word();
    a.frameRate = in.Word();
    a.referenceObject = in.Below(4);
    for (uint32_t &w : a.presetWords) w = in.Word();
  }
  for (uint32_t k = in.Below(3); k > 0; k--)
    a.rules.push_back(
        {0x1300u + in.Below(4), in.Word(), in.Below(2), in.Word(), in.Below(2), in.Below(8)});
  for (uint32_t k = in.Below(2); k > 0; k--)
    a.events.push_back({in.Word(), in.Word(), in.Below(8)});
  for (uint32_t g = in.Below(3); g > 0; g--) {
    Group gr;
    gr.track = in.Word();
    for (uint32_t k = in.Below(3); k > 0; k--)
      gr.items.push_back({in.Below(4), in.Word(), in.Below(4)});
    a.groups.push_back(gr);
  }
  for (uint32_t k = in.Below(4); k > 0; k--) a.curve.push_back({in.Word(), in.Word() * 40});
  return a;
}

Layout MakeLayout(Input &in, const std::vector<Widget> &children, int depth) {
  Layout l;
  for (uint32_t &w : l.w) w = in.Below(8);
  l.w[2] = in.Below(4);  // type 3 is a grid
  l.gridA = in.Below(4);
  l.gridB = in.Below(4);
  for (uint32_t k = in.Below(4); k > 0; k--) {
    Cell c;
    c.w[0] = children.empty() ? in.Word() : children[in.Below(uint32_t(children.size()))].id;
    for (int i = 1; i < 7; i++) c.w[i] = in.Below(100);
    if (depth < 3 && in.Below(4) == 0) {
      c.hasSub = 1;
      c.sub.push_back(MakeLayout(in, children, depth + 1));
    }
    l.cells.push_back(c);
  }
  return l;
}

struct Builder {
  Input &in;
  uint32_t nodes = 0;
  // Every record's path and resource ID: the sources and targets of templates and arrays.
  std::vector<std::pair<std::vector<uint32_t>, uint32_t>> records;

  Widget Node(std::vector<uint32_t> &path, int depth, bool panel) {
    nodes++;
    Widget w = panel ? MakePanel(path.back()) : MakeWidget(path.back(), in.Bit() ? "T" : "WIDGET");
    w.classId = in.Below(16) == 0 ? kOtherKinds[in.Below(4)] : kClasses[in.Below(2)];
    w.resourceId = in.Word();
    w.visible = in.Bit();
    w.enable = in.Bit();
    w.x = in.Word();
    w.y = in.Word();
    w.width = in.Word();
    w.height = in.Word();
    w.word268 = in.Word();
    w.frameFlag = in.Below(2);
    w.defaultFrameType = in.Below(3);
    w.drawOrder = in.Word();
    const uint8_t flags = in.U8();
    w.deferred = (flags & 0x3) == 0x3;
    w.load = (flags & 0xC) != 0;
    if ((flags & 0x30) == 0x30) {
      w.instanceKind = (flags & 0x40) ? 1 : 2 + in.Below(3);
      w.resourceId = ((flags & 0x40) ? kTemplateBase : kArrayBase) + in.Below(3);
    }
    records.push_back({path, w.resourceId});
    for (uint32_t k = in.Below(3); k > 0; k--) w.elements.push_back(MakeElement(in));
    for (uint32_t k = in.Below(3); k > 0; k--) w.animations.push_back(MakeAnimation(in));
    for (uint32_t k = in.Below(3); k > 0; k--)
      w.properties.push_back({in.Word(), in.Below(4), in.Word(), in.Bit() ? "p" : ""});
    for (uint32_t k = in.Below(2); k > 0; k--) w.objectIds.push_back({in.Below(4), in.Word()});
    for (uint32_t k = in.Below(2); k > 0; k--) {
      std::array<uint32_t, 10> t{};
      for (int i = 0; i < 6; i++) t[size_t(i)] = in.Below(8) * (i == 3 ? 50 : 1);
      w.touches.push_back(t);
    }
    if (!panel) return w;
    for (uint32_t k = in.Below(2); k > 0; k--) {
      Compound c;
      c.id = in.Word();
      c.mode = in.Below(3);
      c.duration = in.Word();
      for (uint32_t s = in.Below(3); s > 0; s--) c.steps.push_back({in.Below(8), in.Word(), 0});
      w.compounds.push_back(c);
    }
    w.panelWords = {in.Word(), in.Word(), in.Word(), in.Word()};
    // A long chain now and then, to reach the bound of a path.
    const bool chain = depth < kMaxDepth && in.Below(16) == 0;
    const uint32_t count = chain ? 1 : in.Below(5);
    for (uint32_t k = 0; k < count && nodes < kMaxNodes && depth < kMaxDepth; k++) {
      path.push_back(in.Below(3) == 0 ? 10 : 10 + k);  // duplicate IDs too
      w.children.push_back(Node(path, depth + 1, chain || in.Below(3) == 0));
      path.pop_back();
    }
    if (in.Bit()) {
      w.hasLayout = 1;
      w.layout = MakeLayout(in, w.children, 1);
    }
    return w;
  }

  size_t AnyRecord() { return in.Below(uint32_t(records.size())); }

  // Patches of any byte but the class ID's, mostly on the source's own record or its elements.
  std::vector<Param> Params(size_t source, uint32_t copies) {
    std::vector<Param> v;
    for (uint32_t k = in.Below(4); k > 0; k--) {
      Param p;
      p.copyIndex = in.Below(copies + 1);
      p.offset = in.Below(2) ? in.Below(120) * 4 + in.Below(4) : in.Word();
      if (p.offset >= 8 && p.offset < 12) p.offset += 4;
      p.value = in.U8();
      p.path = {in.Below(4) ? records[source].second : in.Word()};
      if (in.Below(3) == 0) p.path.push_back(in.Below(4));
      v.push_back(p);
    }
    return v;
  }
};

Library MakeLibrary(Input &in) {
  Library lib;
  Builder b{in, 0, {}};
  const uint32_t panels = 1 + in.Below(2);
  for (uint32_t id = 1; id <= panels; id++) {
    std::vector<uint32_t> path = {id};
    lib.panels.push_back(b.Node(path, 1, true));
  }
  const uint32_t templates = in.Below(4), arrays = in.Below(4);
  for (uint32_t t = 0; t < templates; t++) {
    const size_t source = b.AnyRecord();
    Template tp;
    tp.source = b.records[source].first;
    tp.params = b.Params(source, 0);
    lib.templates.push_back({kTemplateBase + t, tp});
  }
  for (uint32_t a = 0; a < arrays; a++) {
    const size_t source = b.AnyRecord();
    Array ar;
    ar.copies = in.Below(4);
    ar.source = b.records[source].first;
    ar.params = b.Params(source, ar.copies);
    lib.arrays.push_back({kArrayBase + a, ar});
  }
  lib.surfaces.push_back({0xFF00001, 1, 2, 3, 4, 480, 800, 7, 8, 9, 10, 11, 12, 13});
  return lib;
}

// What the host was told: the parent and the create record.
struct Announcement {
  MHandle parent;
  XulCreateRecord record;
};
std::vector<Announcement> s_told;

MInt32 HostProc(MHandle, MDWord id, QVUI_MsgParam w, QVUI_MsgParam l) {
  if (id == UIMSG_ID_CREATE_CHILD && l && s_told.size() < kMaxAnnouncements)
    s_told.push_back({(MHandle)w, *(const XulCreateRecord *)l});
  return 0;
}

bool InTree(MHandle root, MHandle w) {
  if (root == w) return true;
  DMLIList *subs = UIWT_GetSubList(root);
  for (DMLINode *n = DMLI_Begin(subs); n; n = DMLI_Next(subs, n))
    if (InTree((MHandle)DMLI_Value(subs, n), w)) return true;
  return false;
}

void Destroy(MHandle w) {
  if (w) UIWT_Block(w)->vt.Destroy(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in = {data, size};
  const uint8_t mode = in.U8();
  const Library lib = MakeLibrary(in);
  Bytes file = Build(LibraryFile(lib));

  MHandle cm = nullptr, app = nullptr;
  if (QVCM_Create(nullptr, &cm) != 0) return 0;
  qvtest::RegisterRecordingEngine(cm);
  const QVUI_AppInitParam ap = {};
  UINotifyMgr *notify = nullptr;
  MVoid *engine = nullptr;
  const UINTMG_CreateParam np = {nullptr};
  if (QVUI_Create(cm, &app, &ap) != 0 || UINTMG_Create(&np, &notify) != 0 ||
      QVCM_CreateComponent(cm, QVAE_CLASS_ENGINE, &engine) != 0) {
    if (app) QVUI_Destroy(app);
    UINTMG_Destroy(notify);
    QVCM_Destroy(cm);
    return 0;
  }
  UIAPP_TestDisplay d = {};
  d.engine = engine;
  d.notifyMgr = notify;
  UIAPP_TestSetDisplay(app, &d);
  UIAPP_SetRatio(app, 1.0f, 1.0f);
  const MRECT view = {0, 0, 1000, 1000};
  UIAPP_SetViewPort(app, &view);
  const DMTM_CreateParam tp = {app, DMTM_MODE_EXACT, DMTM_DEFAULT_CACHE_LIMIT};
  DMTextureMgr *tm = nullptr;
  if (DMTM_Create(&tp, &tm) == 0) reinterpret_cast<UIAPP_Context *>(app)->textureMgr = tm;
  UIAPP_SetVersion(app, (mode & 1) ? UIWT_VERSION_PEER : 0);

  MStream stream = MStreamOpenFromMemoryBlock(file.data(), MInt32(file.size()));
  const QVUI_UID uid = {{1, 2, 3, 4}};
  const XulLoaderParam lp = {app, stream, 0, (mode & 2) ? &uid : nullptr};
  MHandle loader = nullptr;
  if (stream && QVUI_XulLDCreate(&lp, &loader) == 0) {
    QVUI_XulLDSetBinID(loader, 7);
    s_told.clear();
    const UIHostPeer peer = {nullptr, HostProc};
    std::vector<MHandle> panels;
    for (const Widget &p : lib.panels) {
      MHandle panel = nullptr;
      if (QVUI_XulLDLoadPanel(loader, p.id, UIAPP_GetPanelMgr(app), &panel,
                              (mode & 4) ? nullptr : &peer) == 0 &&
          panel)
        panels.push_back(panel);
    }
    // The host creates what it was told about, under parents still in a tree; what it creates
    // may tell it about more.
    for (size_t i = 0; i < s_told.size(); i++) {
      const Announcement a = s_told[i];
      bool alive = false;
      for (MHandle p : panels) alive = alive || InTree(p, a.parent);
      if (!alive) continue;
      MHandle w = nullptr;
      QVUI_XulLDLoadWidget(loader, a.record.path.ids, a.record.path.length, a.parent, &w, &peer,
                           UIAPP_GetPanelMgr(app));
    }
    // A path without a parent: one record at most, the caller's.
    if (!lib.panels.empty() && !lib.panels[0].children.empty()) {
      const MDWord path[] = {lib.panels[0].id, lib.panels[0].children[0].id};
      MHandle w = nullptr;
      if (QVUI_XulLDLoadWidget(loader, path, 2, nullptr, &w, nullptr, UIAPP_GetPanelMgr(app)) == 0)
        Destroy(w);
    }
    MChar image[16], package[16], language[XUL_RESOURCE_SLOT_BYTES];
    QVUI_XulLDGetResource(loader, 0, image, sizeof(image), package, sizeof(package), language);
    DisplayProfile *profile = nullptr;
    if (QVUI_XulLDLockDisplay(loader, &profile) == 0) QVUI_XulLDUnlockDisplay(loader, &profile);
    for (MHandle p : panels) Destroy(p);
    QVUI_XulLDDestroy(loader);
  }
  if (stream) MStreamClose(stream);
  QVUI_Destroy(app);
  (*static_cast<const QVAE_Interface *const *>(engine))->Destroy(engine);
  UINTMG_Destroy(notify);
  QVCM_Destroy(cm);
  return 0;
}
