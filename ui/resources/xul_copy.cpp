// Deep copies of record trees into one block (see xul_tree.h).
//
// The parser keeps in every widget and panel record the bytes that the arrays below it take (see
// copyBytes), so a copy is one block of known size, filled in one walk. Copying a record copies
// its scalars and, for the moment, its pointers; each array is then replaced by a copy carved
// from the block, and the walk goes on inside the copy. The walk follows counts and pointers, not
// flags, so everything the source holds is copied, and it carves exactly what the parser
// allocated, in the order the parser allocated it: the copy is written as one stream, in the
// order in which the source lies in memory.
#include "ui/resources/xul_tree.h"

#include <string.h>

namespace {

// Carves copies from [next, end).
struct Carver {
  MByte *next;
  MByte *end;
  bool fits;

  MByte *Take(size_t bytes) {
    const size_t aligned = XulAlignUp(bytes);
    if ((size_t)(end - next) < aligned) {
      fits = false;
      return nullptr;
    }
    MByte *at = next;
    next += aligned;
    return at;
  }

  // Replaces an array with a copy of it; an array that does not fit is left empty.
  template <class T>
  void Array(MDWord *count, T **array) {
    if (!*array) return;
    T *copy = (T *)Take((size_t)*count * sizeof(T));
    if (!copy)
      *count = 0;
    else if (*count == 1)
      memcpy(copy, *array, sizeof(T));  // most arrays hold one record: a fixed-size copy
    else
      memcpy(copy, *array, (size_t)*count * sizeof(T));
    *array = copy;
  }

  void Properties(MDWord *count, XulPropertyRecord **properties) {
    Array(count, properties);
    for (MDWord i = 0; i < *count; ++i) {
      MChar *&text = (*properties)[i].text;
      if (!text) continue;
      MChar *copy = (MChar *)Take(XUL_TEXT_CAPACITY);
      if (copy) memcpy(copy, text, XUL_TEXT_CAPACITY);
      text = copy;
    }
  }
};

void CopyAnimation(Carver &c, XulAnimationRecord *a) {
  c.Array(&a->ruleCount, &a->rules);
  c.Array(&a->eventCount, &a->events);
  c.Array(&a->groupCount, &a->groups);
  for (MDWord i = 0; i < a->groupCount; ++i) c.Array(&a->groups[i].itemCount, &a->groups[i].items);
  c.Array(&a->curveCount, &a->curve);
}

void CopyAnimations(Carver &c, MDWord *count, XulAnimationRecord **a) {
  c.Array(count, a);
  for (MDWord i = 0; i < *count; ++i) CopyAnimation(c, &(*a)[i]);
}

void CopyElement(Carver &c, XulElementRecord *e) {
  c.Array(&e->contentCount, &e->contents);
  for (MDWord i = 0; i < e->contentCount; ++i)
    c.Array(&e->contents[i].itemCount, &e->contents[i].items);
  CopyAnimations(c, &e->animationCount, &e->animations);
  c.Properties(&e->propertyCount, &e->properties);
}

void CopyLayout(Carver &c, XulLayoutInfo *l) {
  c.Array(&l->cellCount, &l->cells);
  for (MDWord i = 0; i < l->cellCount; ++i) {
    XulLayoutCell *cell = &l->cells[i];
    if (!cell->subLayout) continue;
    XulLayoutInfo *sub = (XulLayoutInfo *)c.Take(sizeof(XulLayoutInfo));
    if (sub) {
      *sub = *cell->subLayout;
      CopyLayout(c, sub);
    }
    cell->subLayout = sub;
  }
}

// Replaces every array below a record that already holds the source's scalars and pointers.
void CopyBelow(Carver &c, XulWidgetRecord *w) {
  c.Array(&w->elementCount, &w->elements);
  for (MDWord i = 0; i < w->elementCount; ++i) CopyElement(c, &w->elements[i]);
  CopyAnimations(c, &w->animationCount, &w->animations);
  c.Array(&w->textCount, &w->texts);
  c.Properties(&w->propertyCount, &w->properties);
  c.Array(&w->objectIdCount, &w->objectIds);
  c.Array(&w->touchCount, &w->touches);
  c.Array(&w->compoundCount, &w->compounds);
  for (MDWord i = 0; i < w->compoundCount; ++i)
    c.Array(&w->compounds[i].stepCount, &w->compounds[i].steps);
  XulPanelRecord *panel = XulAsPanel(w);
  if (!panel) return;
  CopyLayout(c, &panel->layout);
  c.Array(&panel->childCount, &panel->children);
  for (MDWord i = 0; i < panel->childCount; ++i) {
    const XulWidgetRecord *source = panel->children[i];
    const size_t bytes = XulRecordBytes(source);
    XulWidgetRecord *child = (XulWidgetRecord *)c.Take(bytes);
    if (!child) {
      // Keep the children that were copied; the rest are dropped.
      panel->childCount = i;
      return;
    }
    memcpy(child, source, bytes);
    CopyBelow(c, child);
    panel->children[i] = child;
  }
}

}  // namespace

size_t XulRecordBytes(const XulWidgetRecord *record) {
  return record->isWidget ? sizeof(XulWidgetRecord) : sizeof(XulPanelRecord);
}

bool XulCopyRecord(const XulWidgetRecord *source, XulWidgetRecord *copy, MByte **next, MByte *end) {
  memcpy(copy, source, XulRecordBytes(source));
  Carver c{*next, end, true};
  CopyBelow(c, copy);
  *next = c.next;
  return c.fits;
}
