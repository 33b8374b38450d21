// Arenas and the parser of panel records (see xul_tree.h).
//
// Sections: arenas, the parser.
//
// The parser follows the file order of each record kind field by field. Every count is checked
// against the bytes left in the file before its records are allocated: each record takes at least
// one byte, so a larger count is impossible and fails like an allocation.
#include "ui/resources/xul_tree.h"

#include <string.h>

#include "qvui/qverror.h"
#include "platform/ui_alloc.h"

// ---------------------------------------------------------------------------------------------
// Arenas.

struct _tag_XulArenaChunk {
  XulArenaChunk *next;
  MDWord bytes;  // after the header
};

namespace {

constexpr size_t kChunkHeader = XulAlignUp(sizeof(XulArenaChunk));
// The first chunk suits a small panel; later ones double up to the largest.
constexpr size_t kFirstChunk = 2048;
constexpr size_t kLargestChunk = 256 * 1024;
// No single request may come near the allocator's 32-bit size.
constexpr MUInt64 kLargestRequest = 0x7FFFFF00u;

MByte *NewChunk(XulArena *a, size_t bytes) {
  XulArenaChunk *c = (XulArenaChunk *)UTIL_MMemAlloc(a->app, (MDWord)(kChunkHeader + bytes));
  if (!c) return nullptr;
  c->next = a->chunks;
  c->bytes = (MDWord)bytes;
  a->chunks = c;
  // Zeroed once here rather than at every allocation.
  memset((MByte *)c + kChunkHeader, 0, bytes);
  return (MByte *)c + kChunkHeader;
}

MVoid *AllocSlow(XulArena *a, size_t bytes) {
  if (bytes > a->grow / 2) return NewChunk(a, bytes);  // a large array gets a chunk of its own
  MByte *chunk = NewChunk(a, a->grow);
  if (!chunk) return nullptr;
  a->next = chunk + bytes;
  a->left = a->grow - bytes;
  if (a->grow < kLargestChunk) a->grow *= 2;
  return chunk;
}

}  // namespace

void XulArenaInit(XulArena *arena, MHandle app) {
  arena->app = app;
  arena->chunks = nullptr;
  arena->next = nullptr;
  arena->left = 0;
  arena->grow = kFirstChunk;
}

MVoid *XulArenaAlloc(XulArena *a, MDWord count, size_t size) {
  const MUInt64 wanted = (MUInt64)count * size;
  if (wanted == 0 || wanted > kLargestRequest) return nullptr;
  const size_t bytes = XulAlignUp((size_t)wanted);
  if (bytes > a->left) return AllocSlow(a, bytes);
  MByte *at = a->next;
  a->next += bytes;
  a->left -= bytes;
  return at;
}

void XulArenaRelease(XulArena *a) {
  XulArenaChunk *c = a->chunks;
  while (c) {
    XulArenaChunk *next = c->next;
    UTIL_MMemFree(a->app, c);
    c = next;
  }
  a->chunks = nullptr;
  a->next = nullptr;
  a->left = 0;
}

// ---------------------------------------------------------------------------------------------
// The parser.

namespace {

// Reads fields straight from the buffered bytes through a cursor that stays in registers (a field
// store cannot alias it); the input is synchronised only around refills and string reads.
struct Parser {
  const MByte *at;
  const MByte *end;
  XulInput *in;
  XulArena *arena;
  size_t allocated = 0;

  Parser(XulInput *input, XulArena *a) : in(input), arena(a) { Reload(); }
  void Sync() { in->pos = (MDWord)(at - in->buffer); }
  void Reload() {
    at = in->buffer + in->pos;
    end = in->buffer + in->valid;
  }

  // One VLUIMSBF8; a value that runs past the buffered bytes is read again by the input.
  bool Var(MDWord *value) {
    MDWord v = 0;
    for (const MByte *p = at; p != end;) {
      const MByte b = *p++;
      v = (v << 7) | (b & 0x7Fu);
      if (!(b & 0x80u)) {
        at = p;
        *value = v;
        return true;
      }
    }
    Sync();
    const bool ok = XulInputVar(in, value);
    Reload();
    return ok;
  }
  void F(MDWord *field) { (void)Var(field); }
  void F(MInt32 *field) {
    MDWord v;
    if (Var(&v)) *field = (MInt32)v;
  }
  void Words(MDWord *fields, size_t n) {
    for (size_t i = 0; i < n; ++i) F(&fields[i]);
  }
  // Several fields in file order.
  template <class... T>
  void All(T *...fields) {
    (F(fields), ...);
  }
  void String(MChar *field, MDWord capacity) {
    // Most strings are short and buffered whole.
    if (at != end && *at < 0x80) {
      const MDWord n = *at;
      if (n < capacity && (size_t)(end - at) > n) {
        memcpy(field, at + 1, n);
        at += 1 + n;
        return;
      }
    }
    Sync();
    XulInputString(in, field, capacity);
    Reload();
  }
  void Decimal(MFloat *value) {
    Sync();
    XulInputDecimal(in, value);
    Reload();
  }
  MInt64 Left() const {
    if (in->stuck) return 0;
    const MInt64 left = in->size - (in->end - in->valid + (at - in->buffer));
    return left > 0 ? left : 0;
  }

  // Zeroed records from the arena. `allocated` adds up what the tree holds, which is what a copy
  // of it carves.
  MVoid *Alloc(MDWord count, size_t size) {
    MVoid *at = XulArenaAlloc(arena, count, size);
    if (at) allocated += XulAlignUp((size_t)count * size);
    return at;
  }
  template <class T>
  T *One() {
    return (T *)Alloc(1, sizeof(T));
  }

  // Reads a count and allocates that many zeroed records (none for 0).
  template <class T>
  MRESULT Array(MDWord *count, T **out) {
    F(count);
    if (*count == 0) return MERR_NONE;
    if ((MInt64)*count > Left()) return MERR_NO_MEMORY;
    *out = (T *)Alloc(*count, sizeof(T));
    return *out ? MERR_NONE : MERR_NO_MEMORY;
  }
};

#define XUL_TRY(expr)                   \
  do {                                  \
    const MRESULT res_ = (expr);        \
    if (res_ != MERR_NONE) return res_; \
  } while (0)

void ParseItem(Parser &p, XulContentItem *item) {
  p.F(&item->type);
  switch (item->type) {
    case XUL_ITEM_COLOUR:
      p.F(&item->itemId);
      p.F(&item->param[XUL_ITEM_COLOUR_VALUE]);
      break;
    case XUL_ITEM_IMAGE:
      p.F(&item->itemId);
      p.Words(item->param, 3);
      break;
    case XUL_ITEM_TEXT:
      p.F(&item->itemId);
      p.Words(item->param, 7);
      p.String(item->faceName, XUL_FACE_NAME_CAPACITY);
      break;
    default:
      item->type = XUL_ITEM_OTHER;
      break;
  }
}

MRESULT ParseEntry(Parser &p, XulContentEntry *e) {
  p.F(&e->textureId);
  p.F(&e->word4);
  p.F(&e->background);
  p.F(&e->width);
  p.F(&e->height);
  XUL_TRY(p.Array(&e->itemCount, &e->items));
  for (MDWord i = 0; i < e->itemCount; ++i) ParseItem(p, &e->items[i]);
  return MERR_NONE;
}

MRESULT ParseProperty(Parser &p, XulPropertyRecord *r) {
  p.F(&r->id);
  p.F(&r->type);
  if (r->type == XUL_PROPERTY_INT || r->type == XUL_PROPERTY_INT3) {
    p.F(&r->value);
  } else if (r->type == XUL_PROPERTY_STRING) {
    r->text = (MChar *)p.Alloc(1, XUL_TEXT_CAPACITY);
    if (!r->text) return MERR_NO_MEMORY;
    p.String(r->text, XUL_TEXT_CAPACITY);
  }
  return MERR_NONE;
}

MRESULT ParseAnimation(Parser &p, XulAnimationRecord *a) {
  p.F(&a->resourceId);
  p.F(&a->animationId);
  p.F(&a->mode);
  p.F(&a->presetFlag);
  if (a->presetFlag) {
    p.F(&a->presetClass);
    p.F(&a->frameCount);
    p.F(&a->frameRate);
    p.Decimal(&a->presetValueA);
    p.F(&a->referenceObject);
    p.Words(a->presetWords, XUL_PRESET_WORDS);
    p.Decimal(&a->rotateAngle);
  }
  XUL_TRY(p.Array(&a->ruleCount, &a->rules));
  for (MDWord i = 0; i < a->ruleCount; ++i) {
    XulMessageRule *m = &a->rules[i];
    p.All(&m->messageId, &m->wParam, &m->checkWParam, &m->lParam, &m->checkLParam, &m->operation);
  }
  XUL_TRY(p.Array(&a->eventCount, &a->events));
  for (MDWord i = 0; i < a->eventCount; ++i) {
    XulAnimationEvent *e = &a->events[i];
    p.All(&e->extra, &e->messageId, &e->operation);
  }
  XUL_TRY(p.Array(&a->groupCount, &a->groups));
  for (MDWord i = 0; i < a->groupCount; ++i) {
    XulBindingGroup *g = &a->groups[i];
    p.F(&g->track);
    XUL_TRY(p.Array(&g->itemCount, &g->items));
    for (MDWord j = 0; j < g->itemCount; ++j)
      p.All(&g->items[j].objectIndex, &g->items[j].unused, &g->items[j].kind);
  }
  XUL_TRY(p.Array(&a->curveCount, &a->curve));
  for (MDWord i = 0; i < a->curveCount; ++i) p.All(&a->curve[i].word, &a->curve[i].value);
  return MERR_NONE;
}

MRESULT ParseProperties(Parser &p, MDWord *count, XulPropertyRecord **out) {
  XUL_TRY(p.Array(count, out));
  for (MDWord i = 0; i < *count; ++i) XUL_TRY(ParseProperty(p, &(*out)[i]));
  return MERR_NONE;
}

MRESULT ParseAnimations(Parser &p, MDWord *count, XulAnimationRecord **out) {
  XUL_TRY(p.Array(count, out));
  for (MDWord i = 0; i < *count; ++i) XUL_TRY(ParseAnimation(p, &(*out)[i]));
  return MERR_NONE;
}

// File order: object index, element ID, class (dropped), flags, word 16, visible, x, y, width,
// height, word 52, word 56, draw order, wrap type, contents, animations, properties.
MRESULT ParseElement(Parser &p, XulElementRecord *e) {
  p.F(&e->objectIndex);
  p.F(&e->elementId);
  MDWord dropped = 0;
  p.F(&dropped);
  e->classId = XUL_ELEMENT_CLASS_ID;
  p.F(&e->flags);
  p.F(&e->word16);
  p.F(&e->visible);
  p.F(&e->x);
  p.F(&e->y);
  p.F(&e->width);
  p.F(&e->height);
  p.F(&e->word52);
  p.F(&e->word56);
  p.F(&e->drawOrder);
  p.F(&e->wrapType);
  XUL_TRY(p.Array(&e->contentCount, &e->contents));
  for (MDWord i = 0; i < e->contentCount; ++i) XUL_TRY(ParseEntry(p, &e->contents[i]));
  XUL_TRY(ParseAnimations(p, &e->animationCount, &e->animations));
  return ParseProperties(p, &e->propertyCount, &e->properties);
}

MRESULT ParseWidgetPart(Parser &p, XulWidgetRecord *w) {
  p.F(&w->resourceId);
  p.F(&w->id);
  p.F(&w->classId);
  p.String(w->tag, XUL_TAG_CAPACITY);
  p.F(&w->word268);
  p.F(&w->visible);
  p.F(&w->enable);
  p.F(&w->x);
  p.F(&w->y);
  p.F(&w->width);
  p.F(&w->height);
  p.F(&w->isWidget);
  p.F(&w->frameFlag);
  p.F(&w->defaultFrameType);
  p.F(&w->instanceKind);
  p.F(&w->deferred);
  p.F(&w->load);
  p.F(&w->drawOrder);
  XUL_TRY(p.Array(&w->elementCount, &w->elements));
  for (MDWord i = 0; i < w->elementCount; ++i) XUL_TRY(ParseElement(p, &w->elements[i]));
  XUL_TRY(ParseAnimations(p, &w->animationCount, &w->animations));
  XUL_TRY(p.Array(&w->textCount, &w->texts));
  for (MDWord i = 0; i < w->textCount; ++i) {
    p.Words(w->texts[i].word, 3);
    p.String(w->texts[i].text, XUL_TEXT_CAPACITY);
  }
  XUL_TRY(ParseProperties(p, &w->propertyCount, &w->properties));
  XUL_TRY(p.Array(&w->objectIdCount, &w->objectIds));
  for (MDWord i = 0; i < w->objectIdCount; ++i)
    p.All(&w->objectIds[i].objectId, &w->objectIds[i].word);
  XUL_TRY(p.Array(&w->touchCount, &w->touches));
  for (MDWord i = 0; i < w->touchCount; ++i) {
    XulTouchRecord *t = &w->touches[i];
    p.All(&t->animationId, &t->axis, &t->pageCount, &t->phaseLength, &t->phaseCount, &t->reverse);
    p.Words(t->unused, 4);
  }
  XUL_TRY(p.Array(&w->compoundCount, &w->compounds));
  for (MDWord i = 0; i < w->compoundCount; ++i) {
    XulCompoundRecord *c = &w->compounds[i];
    p.All(&c->id, &c->unused1, &c->mode, &c->unused3, &c->duration);
    XUL_TRY(p.Array(&c->stepCount, &c->steps));
    for (MDWord j = 0; j < c->stepCount; ++j)
      p.All(&c->steps[j].word0, &c->steps[j].word1, &c->steps[j].unused);
  }
  return MERR_NONE;
}

MRESULT ParseLayout(Parser &p, XulLayoutInfo *l, MDWord depth) {
  if (depth > XUL_LAYOUT_DEPTH_MAX) return QVUI_ERR_XUL_LAYOUT;
  p.F(&l->word0);
  p.F(&l->word1);
  p.F(&l->type);
  p.F(&l->direction);
  p.Words(l->param, 6);
  p.F(&l->word10);
  p.F(&l->word11);
  if (l->type == XUL_LAYOUT_GRID) {
    p.F(&l->gridA);
    p.F(&l->gridB);
  }
  XUL_TRY(p.Array(&l->cellCount, &l->cells));
  for (MDWord i = 0; i < l->cellCount; ++i) {
    XulLayoutCell *c = &l->cells[i];
    p.Words(c->word, XUL_CELL_WORDS);
    p.F(&c->hasSubLayout);
    if (!c->hasSubLayout) continue;
    c->subLayout = p.One<XulLayoutInfo>();
    if (!c->subLayout) return MERR_NO_MEMORY;
    XUL_TRY(ParseLayout(p, c->subLayout, depth + 1));
  }
  return MERR_NONE;
}

// A panel at nesting level `depth` (the top-level panel is level 1).
MRESULT ParsePanel(Parser &p, XulPanelRecord *r, MDWord depth) {
  const size_t before = p.allocated;
  XUL_TRY(ParseWidgetPart(p, &r->widget));
  r->widget.isWidget = 0;  // parsed as a panel: it stays one
  p.F(&r->word388);
  p.F(&r->word392);
  p.F(&r->word396);
  p.F(&r->word400);
  p.F(&r->hasLayout);
  if (r->hasLayout) XUL_TRY(ParseLayout(p, &r->layout, 1));
  XUL_TRY(p.Array(&r->childCount, &r->children));
  // Children sit one level deeper; a path cannot name a record below the last level.
  if (r->childCount && depth >= XUL_PATH_MAX) return QVUI_ERR_XUL_WIDGET;
  for (MDWord i = 0; i < r->childCount; ++i) {
    MDWord kind = XUL_CHILD_PANEL;
    p.F(&kind);
    if (kind == XUL_CHILD_PANEL) {
      XulPanelRecord *child = p.One<XulPanelRecord>();
      if (!child) return MERR_NO_MEMORY;
      r->children[i] = &child->widget;
      XUL_TRY(ParsePanel(p, child, depth + 1));
    } else {
      XulWidgetRecord *child = p.One<XulWidgetRecord>();
      if (!child) return MERR_NO_MEMORY;
      r->children[i] = child;
      const size_t start = p.allocated;
      XUL_TRY(ParseWidgetPart(p, child));
      child->copyBytes = p.allocated - start;
      // Parsed as a widget: it stays one, whatever the file's flag said.
      if (child->isWidget == 0) child->isWidget = XUL_IS_WIDGET;
    }
  }
  r->widget.copyBytes = p.allocated - before;
  return MERR_NONE;
}

}  // namespace

MRESULT XulParsePanel(XulInput *in, XulArena *arena, XulPanelRecord **out) {
  *out = nullptr;
  XulPanelRecord *r = (XulPanelRecord *)XulArenaAlloc(arena, 1, sizeof(XulPanelRecord));
  if (!r) return MERR_NO_MEMORY;
  Parser p(in, arena);
  const MRESULT res = ParsePanel(p, r, 1);
  p.Sync();
  if (res == MERR_NONE) *out = r;
  return res;
}
