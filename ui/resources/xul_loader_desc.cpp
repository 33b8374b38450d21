// The descriptions the UI library loader builds from the reader's records: a widget's or a
// panel's (with its animations, event rules, element references, properties, touch binds,
// object IDs and compound animations) and an element's (with its textures and properties).
//
// Every array of one description lies in one block from the application's UI allocator, carved
// in a first pass that only measures and a second that fills: running out of memory leaves
// nothing half-built, and releasing a description is one free.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/uiapp.h"
#include "ui/resources/xul_loader_desc.h"

namespace {

// Curve values above this are limited to it.
constexpr MDWord kCurveMax = 1000;
// The word of the description that is always 1.
constexpr MDWord kDescriptionWord33 = 1;

// CopyProperty fills the property arrays of both widgets and elements through this one type, so
// the two layouts have to keep the same size.
static_assert(sizeof(UIElementProperty) == UIWT_PROPERTY_SIZE,
              "widget and element properties share one record");
// FillItem copies a text item's parameter words onto the start of the font description and then
// the face name into its own field; a member added to QVUI_FontInfo would break that copy.
static_assert(sizeof(QVUI_FontInfo) == sizeof(MDWord) * 7 + XUL_FACE_NAME_CAPACITY,
              "a text item's words from offset 8 are a font description");
// The panel takes the reader's layout as it stands: sixteen words and the cells, each cell eight
// words, its flag and its sub-layout.
static_assert(offsetof(XulLayoutInfo, cells) == offsetof(UIP_XulLayout, cells), "layout");
// XULLD_BuildWidget passes the reader's layout on as a bare pointer, with no conversion, so any
// difference in cell size would shift every cell after the first.
static_assert(sizeof(XulLayoutCell) == sizeof(UIP_XulCell), "layout cell");
static_assert(offsetof(XulLayoutCell, subLayout) == offsetof(UIP_XulCell, subLayout), "cell");
#if UINTPTR_MAX == 0xFFFFFFFFu
// The descriptions' sizes with 32-bit pointers: the widget's 39 words, its tag and its path; the
// panel's five more words; the rule and touch-bind records.
static_assert(sizeof(UIWidgetInitParam) == 39 * 4 + UIWT_CLASS_NAME_SIZE + UIWT_LEVEL_INFO_SIZE,
              "widget description");
static_assert(sizeof(UIPanelInitParam) == sizeof(UIWidgetInitParam) + 5 * 4, "panel description");
static_assert(sizeof(UIEventRule) == 40, "an event rule is ten words");
static_assert(sizeof(QVUW_TouchBindLiteParam) == 28, "a touch-bind item is seven words");
#endif

// Hands out the arrays of one block: measuring while it has no block, then filling.
class Carver {
 public:
  explicit Carver(MByte *base = MNull) : base_(base) {}
  // Returns null for a count of 0, and for any count while measuring, so callers must not write
  // through the result until Filling() is true. The memory is raw: no constructor runs. Offsets
  // depend only on the calls made so far, which is why both passes must ask for the same counts
  // and types in the same order.
  template <typename T>
  T *Take(size_t count) {
    if (count == 0) return MNull;
    // Rounds the offset up to the strictest alignment, so an array of any ordinary type can follow
    // any other. With an alignment of 16 and 20 bytes used, (20 + 15) & ~15 puts the next array at
    // 32.
    const size_t at = (used_ + alignof(max_align_t) - 1) & ~(alignof(max_align_t) - 1);
    used_ = at + count * sizeof(T);
    return base_ ? reinterpret_cast<T *>(base_ + at) : MNull;
  }
  bool Filling() const { return base_ != MNull; }
  size_t Used() const { return used_; }

 private:
  MByte *base_;
  size_t used_ = 0;
};

// Runs a builder twice around one block; false when the block cannot be had.
template <typename Build>
bool InOneBlock(MHandle app, MVoid **block, Build build) {
  *block = MNull;
  // The builder must make the same Take calls in both runs: the block is exactly as large as this
  // pass measured, and Take does not check bounds while filling.
  Carver measure;
  build(measure);
  // Nothing to carve is a success with a null block. The measuring run has already stored the zero
  // counts and null pointers, so no second run is needed.
  if (measure.Used() == 0) return true;
  // The allocator is given the size as an MDWord; a larger total would be cut down by the cast and
  // yield a block smaller than the arrays.
  if (measure.Used() > 0xFFFFFFF0u) return false;
  MByte *b = static_cast<MByte *>(UTIL_MMemAlloc(app, (MDWord)measure.Used()));
  if (!b) return false;
  // The builders rely on zeroed memory: they leave out fields that do not apply, such as the
  // preset values of an ordinary animation or a string property without text.
  memset(b, 0, measure.Used());
  Carver fill(b);
  build(fill);
  *block = b;
  return true;
}

// The far edge of a rectangle, held within 32 bits (the file's words are any values).
MInt32 Edge(MInt32 origin, MInt32 size) {
  // The sum is made in 64 bits so that it cannot overflow before it is limited. An origin of
  // 2147483000 with a size of 1000 gives 2147484000, which is held at 2147483647.
  const int64_t edge = (int64_t)origin + size;
  return edge > INT32_MAX ? INT32_MAX : edge < INT32_MIN ? INT32_MIN : (MInt32)edge;
}

// The type decides which member of the value is written: the text for a string, the word for
// everything else. A string property with null text writes no value, so in the zeroed block it
// reads as an empty string.
void CopyProperty(const XulPropertyRecord &from, UIElementProperty *to) {
  to->dwPropID = from.id;
  to->dwType = from.type;
  if (from.type == XUL_PROPERTY_STRING) {
    if (from.text) {
      // strncpy adds no terminator when the text fills the space, hence the explicit zero in the
      // last byte; longer text is cut.
      strncpy(to->value.szValue, from.text, UIET_PROP_STRING_SIZE - 1);
      to->value.szValue[UIET_PROP_STRING_SIZE - 1] = 0;
    }
  } else {
    to->value.lValue = (MInt32)from.value;
  }
}

// Sizes the single array that takes the bindings of all groups: groups of 2 and 3 items give 5.
MDWord BindingCount(const XulAnimationRecord &a) {
  MDWord n = 0;
  for (MDWord g = 0; g < a.groupCount; g++) n += a.groups[g].itemCount;
  return n;
}

// The animations with their bindings and curves.
void Animations(Carver &c, const XulWidgetRecord &r, UIWidgetInitParam *d) {
  UIAnimInfo *infos = c.Take<UIAnimInfo>(r.animationCount);
  d->dwAnimCount = r.animationCount;
  d->pAnims = infos;
  for (MDWord i = 0; i < r.animationCount; i++) {
    const XulAnimationRecord &a = r.animations[i];
    const MDWord bindCount = BindingCount(a);
    UIAnimBindInfo *binds = c.Take<UIAnimBindInfo>(bindCount);
    UIAnimCurvePoint *curve = c.Take<UIAnimCurvePoint>(a.curveCount);
    // While measuring, infos is null and must not be indexed. The loop goes on rather than
    // returning, because the bindings and curve of every later animation still have to be counted.
    if (!c.Filling()) continue;
    UIAnimInfo &info = infos[i];
    info.dwAnimID = a.animationId;
    info.dwResID = a.resourceId;
    info.lPreset = (MInt32)a.presetFlag;
    info.lRepeat = a.mode == XUL_ANIMATION_REPEAT ? 1 : 0;
    // For an animation that is not a preset these fields stay zero, whatever the record holds in
    // them.
    if (a.presetFlag) {
      info.dwPresetClass = a.presetClass;
      info.dwFrameCount = a.frameCount;
      info.dwFrameRate = a.frameRate;
      info.dwRefObject = a.referenceObject;
      info.dwMoveParam = a.presetWords[0];
      info.dwZoomParam[0] = a.presetWords[1];
      info.dwZoomParam[1] = a.presetWords[2];
      info.dwRotateParam[0] = a.presetWords[3];
      info.dwRotateParam[1] = a.presetWords[4];
      info.fRotateAngle = a.rotateAngle;
    }
    info.dwBindCount = bindCount;
    info.pBinds = binds;
    // k runs on across the groups, flattening them into one array in which each binding repeats
    // its group's track. With groups of 2 and 3 items, the second group starts at index 2.
    MDWord k = 0;
    for (MDWord g = 0; g < a.groupCount; g++)
      for (MDWord j = 0; j < a.groups[g].itemCount; j++, k++) {
        binds[k].dwTrack = a.groups[g].track;
        binds[k].dwObjIndex = a.groups[g].items[j].objectIndex;
        binds[k].lKind = (MInt32)a.groups[g].items[j].kind;
      }
    info.dwCurvePointCount = a.curveCount;
    info.pCurvePoints = curve;
    for (MDWord j = 0; j < a.curveCount; j++) {
      curve[j].x = (MInt32)a.curve[j].word;
      // The comparison is unsigned and comes before the cast, so 1200 becomes 1000, and a word
      // with its top bit set also becomes 1000 rather than a negative number.
      curve[j].y = (MInt32)(a.curve[j].value > kCurveMax ? kCurveMax : a.curve[j].value);
    }
  }
}

// The event rules of every animation: its message rules, then its animation events.
void Rules(Carver &c, const XulWidgetRecord &r, UIWidgetInitParam *d) {
  // All animations share one flat array, and each rule carries its animation's ID to tell them
  // apart. Two animations with 2 rules and 1 event, then 0 rules and 3 events, need 6 entries, and
  // the second animation starts at index 3.
  MDWord count = 0;
  for (MDWord i = 0; i < r.animationCount; i++)
    count += r.animations[i].ruleCount + r.animations[i].eventCount;
  UIEventRule *rules = c.Take<UIEventRule>(count);
  d->dwRuleCount = count;
  d->pRules = rules;
  if (!c.Filling()) return;
  MDWord k = 0;
  for (MDWord i = 0; i < r.animationCount; i++) {
    const XulAnimationRecord &a = r.animations[i];
    for (MDWord j = 0; j < a.ruleCount; j++, k++) {
      const XulMessageRule &m = a.rules[j];
      rules[k] = {m.messageId,       a.animationId,
                  m.operation,       a.mode == XUL_ANIMATION_REPEAT,
                  m.wParam,          m.lParam,
                  m.checkWParam,     m.checkLParam,
                  UIWT_RULE_MESSAGE, 0};
    }
    for (MDWord j = 0; j < a.eventCount; j++, k++) {
      const XulAnimationEvent &e = a.events[j];
      // The values are positional, in the same order as for a message rule. An animation event has
      // no repeat flag, parameters or parameter checks, so those five words are 0; its extra word
      // goes in the last place, which is 0 for a message rule.
      rules[k] = {e.messageId, a.animationId,        e.operation, 0, 0, 0, 0,
                  0,           UIWT_RULE_ANIM_EVENT, e.extra};
    }
  }
}

// Runs once to measure and once to fill. Both runs store the counts and pointers in the
// description; the null pointers of the first are replaced by the second. Every Take has to come
// before the Filling() check, or its array would be missing from the measured size.
void WidgetArrays(Carver &c, const XulWidgetRecord &r, bool panel, UIWidgetInitParam *d) {
  // When skipped, the animation and rule counts and pointers keep the zeros the caller cleared the
  // description to.
  if (r.animationCount) {
    Animations(c, r, d);
    Rules(c, r, d);
  }
  UIWT_ElementRef *elements = c.Take<UIWT_ElementRef>(r.elementCount);
  UIElementProperty *props = c.Take<UIElementProperty>(r.propertyCount);
  QVUW_TouchBindLiteParam *touches = c.Take<QVUW_TouchBindLiteParam>(r.touchCount);
  MDWord *objIds = c.Take<MDWord>(r.objectIdCount);
  // Only a panel record has compound animations, so for a plain widget the count is forced to 0
  // and r.compounds is not read.
  const MDWord compoundCount = panel ? r.compoundCount : 0;
  UIWT_ComAnim *compounds = c.Take<UIWT_ComAnim>(compoundCount);
  for (MDWord i = 0; i < compoundCount; i++) {
    // The steps are carved in both passes, but there is an entry to hold their pointer only when
    // filling. The copying loop further down writes through this stored pointer.
    UIWT_ComAnimStep *s = c.Take<UIWT_ComAnimStep>(r.compounds[i].stepCount);
    if (compounds) compounds[i].pSteps = s;
  }
  d->dwElementCount = r.elementCount;
  d->pElements = elements;
  d->dwPropCount = r.propertyCount;
  d->pProps = props;
  d->dwTouchCount = r.touchCount;
  d->pTouches = touches;
  d->dwObjIDCount = r.objectIdCount;
  d->pObjIDs = objIds;
  d->dwComAnimCount = compoundCount;
  d->pComAnims = compounds;
  if (!c.Filling()) return;
  for (MDWord i = 0; i < r.elementCount; i++)
    elements[i] = {r.elements[i].objectIndex, &r.elements[i]};
  for (MDWord i = 0; i < r.propertyCount; i++) CopyProperty(r.properties[i], &props[i]);
  for (MDWord i = 0; i < r.touchCount; i++) {
    const XulTouchRecord &t = r.touches[i];
    touches[i] = {MNull,
                  t.animationId,
                  (MInt32)t.axis,
                  (MInt32)t.phaseLength,
                  (MInt32)t.phaseCount,
                  (MInt32)t.pageCount,
                  (MInt32)t.reverse};
  }
  for (MDWord i = 0; i < r.objectIdCount; i++) objIds[i] = r.objectIds[i].objectId;
  for (MDWord i = 0; i < compoundCount; i++) {
    const XulCompoundRecord &from = r.compounds[i];
    UIWT_ComAnim &to = compounds[i];
    // The builder is given no handle of the widget being described, so the handles in the compound
    // animation and its steps are left null.
    to.hWidget = MNull;
    to.dwID = from.id;
    to.lMode = (MInt32)from.mode;
    to.lDuration = (MInt32)from.duration;
    to.dwStepCount = from.stepCount;
    for (MDWord j = 0; j < from.stepCount; j++)
      to.pSteps[j] = {MNull, from.steps[j].word0, (MInt32)from.steps[j].word1};
  }
}

// The content items of a texture as the element agent's items.
void FillItem(const XulContentItem &from, UIEA_TextureItem *to) {
  // The type decides how the parameter words are read: as zoom, image and mask, as a colour, or as
  // a whole font description. A text item takes its string ID from itemId instead. Any other type
  // sets only the kind and leaves the rest zero.
  switch (from.type) {
    case XUL_ITEM_IMAGE:
      to->dwKind = UIEA_ITEM_IMAGE;
      to->dwZoom = from.param[XUL_ITEM_ZOOM];
      to->u.image.dwImageID = from.param[XUL_ITEM_IMAGE_ID];
      to->u.image.dwMaskID = from.param[XUL_ITEM_MASK_ID];
      break;
    case XUL_ITEM_COLOUR:
      to->dwKind = UIEA_ITEM_COLOR;
      to->u.dwColor = from.param[XUL_ITEM_COLOUR_VALUE];
      break;
    case XUL_ITEM_TEXT:
      to->dwKind = UIEA_ITEM_TEXT;
      to->u.text.dwStringID = from.itemId;
      memcpy(&to->u.text.font, from.param, sizeof(from.param));
      memcpy(to->u.text.font.szFaceName, from.faceName, XUL_FACE_NAME_CAPACITY);
      break;
    default:
      to->dwKind = XUL_ITEM_OTHER;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Widgets and panels.

MRESULT XULLD_BuildWidget(const XulLoader *l, const XulWidgetRecord *r, MHandle parent,
                          const XulPath *path, MDWord sceneId, UIWidgetInitParam *d,
                          MVoid **block) {
  memset(d, 0, sizeof(*d));
  // Null for a record that is not a panel. This one result decides the panel marker, word268, the
  // layout and whether compound animations are built.
  const XulPanelRecord *panel = XulAsPanelConst(r);
  d->hApp = l->app;
  d->hParent = parent;
  d->hLoader = (MHandle)l;
  // The description holds edges, not sizes: x 10 with width 100 gives a right edge of 110.
  d->rect = {r->x, r->y, Edge(r->x, r->width), Edge(r->y, r->height)};
  d->dwClassType = r->classId;
  d->lVisible = (MInt32)r->visible;
  d->lEnable = (MInt32)r->enable;
  d->lPanel = panel ? 1 : 0;
  d->dwClassID = r->classId;
  d->dwID = r->id;
  d->lFrameFlag = (MInt32)r->frameFlag;
  d->lDefaultFrameType = (MInt32)r->defaultFrameType;
  // Without a parent the version is the application's (its creation mode).
  d->lVersion = parent ? UIWT_GetVersion(parent) : UIAPP_GetVersion(l->app);
  d->dwWord268 = panel ? 0 : r->word268;
  // The layout is not copied: the pointer leads into the panel record, which must therefore stay
  // alive as long as the layout is in use.
  d->pLayout = panel && panel->hasLayout ? (const MVoid *)&panel->layout : MNull;
  d->dwReserved[0] = kDescriptionWord33;
  d->dwBinID = l->binId;
  d->dwSceneID = sceneId;
  d->dwDrawOrder = r->drawOrder;
  // The last byte is left alone and is already zero from the memset above, so a tag that is too
  // long is cut but still terminated.
  strncpy(d->szClassName, r->tag, UIWT_CLASS_NAME_SIZE - 1);
  static_assert(sizeof(d->levelInfo) == sizeof(XulPath), "the description carries the path");
  memcpy(d->levelInfo, path, sizeof(XulPath));
  const bool ok =
      InOneBlock(l->app, block, [&](Carver &c) { WidgetArrays(c, *r, panel != MNull, d); });
  // The measuring run has already written counts beside null pointers, so the description is
  // cleared again to keep anyone from walking arrays that do not exist.
  if (!ok) {
    memset(d, 0, sizeof(*d));
    return MERR_NO_MEMORY;
  }
  return 0;
}

MRESULT XULLD_BuildPanel(const XulLoader *l, const XulPanelRecord *r, MHandle parent,
                         MHandle panelMgr, const XulPath *path, MDWord sceneId, UIPanelInitParam *d,
                         MVoid **block) {
  memset(d, 0, sizeof(*d));
  // Clears and fills the widget part, and finds the panel again from its embedded widget record.
  // On failure the whole panel description is still zero and the block is null, as the panel's own
  // words are written only afterwards.
  const MRESULT res = XULLD_BuildWidget(l, &r->widget, parent, path, sceneId, &d->widget, block);
  if (res != 0) return res;
  d->hPanelMgr = panelMgr;
  d->dwPanelWords[0] = r->word392;
  d->dwPanelWords[1] = r->word396;
  d->dwPanelWords[2] = r->word400;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Elements.

MRESULT XULLD_BuildElement(const XulLoader *l, MHandle owner, const XulElementRecord *r,
                           UIElementInitParam *d, MVoid **block) {
  memset(d, 0, sizeof(*d));
  d->dwElemID = r->elementId;
  d->dwObjID = r->objectIndex;
  d->lVisible = (MInt32)r->visible;
  d->hWidget = owner;
  d->dwClassID = XUL_ELEMENT_CLASS_ID;
  d->lStyle = (r->flags & XUL_ELEMENT_FLAG_STYLE3) ? UIET_STYLE_3D : UIET_STYLE_2D;
  d->lX = r->x;
  d->lY = r->y;
  // Only 0 is replaced; sizes of 1 to 3 are kept although they are below the minimum's value.
  d->lWidth = r->width ? r->width : XULLD_ELEMENT_MIN_SIZE;
  d->lHeight = r->height ? r->height : XULLD_ELEMENT_MIN_SIZE;
  d->lWrapType = (MInt32)r->wrapType;
  d->lFrameType = 0;
  d->hFrameTypeWidget = owner;
  d->hApp = l->app;
  d->pUID = l->uid;
  // The first flag wins when both are set.
  d->lUseType = (r->flags & XUL_ELEMENT_FLAG_USE_TYPE1)   ? 1
                : (r->flags & XUL_ELEMENT_FLAG_USE_TYPE2) ? 2
                                                          : 0;
  d->lMainElement = (r->flags & XUL_ELEMENT_FLAG_MAIN) ? 1 : 0;
  d->lHasTextures = (r->flags & XUL_ELEMENT_FLAG_TEXTURES) ? 1 : 0;
  d->lDrawOrder = (MInt32)r->drawOrder;
  const bool ok = InOneBlock(l->app, block, [&](Carver &c) {
    UIElementTexture *textures = c.Take<UIElementTexture>(r->contentCount);
    for (MDWord i = 0; i < r->contentCount; i++) {
      const XulContentEntry &e = r->contents[i];
      UIEA_TextureItem *items = c.Take<UIEA_TextureItem>(e.itemCount);
      // The items above are counted for each texture even while measuring; only the writing is
      // skipped, since textures is null then.
      if (!c.Filling()) continue;
      textures[i] = {e.textureId, e.background, e.width, e.height, e.itemCount, items};
      for (MDWord j = 0; j < e.itemCount; j++) FillItem(e.items[j], &items[j]);
    }
    // Carved after the items of all textures, in both passes alike.
    UIElementProperty *props = c.Take<UIElementProperty>(r->propertyCount);
    if (c.Filling())
      for (MDWord i = 0; i < r->propertyCount; i++) CopyProperty(r->properties[i], &props[i]);
    d->dwTextureCount = r->contentCount;
    d->pTextures = textures;
    d->dwPropCount = r->propertyCount;
    d->pProps = props;
  });
  // As for a widget, the counts left by the measuring run are cleared.
  if (!ok) {
    memset(d, 0, sizeof(*d));
    return MERR_NO_MEMORY;
  }
  return 0;
}

// Takes the block that the matching build call returned, with a loader of the same application,
// since the memory came from that application's allocator. The block is null for a description
// without arrays. Afterwards the array pointers in the description are no longer valid.
MVoid XULLD_FreeDescription(const XulLoader *l, MVoid *block) {
  UTIL_MMemFree(l->app, block);
}
