// Deep copies of record trees into one block (see xul_tree.h).
//
// A copy is made in two walks over the source: the first adds up the bytes of every array below
// the record, the second carves the same arrays in the same order from a block of that size.
// Copying a record copies its scalars and, for the moment, its pointers; each array is then
// replaced by a copy carved from the block, and the walk goes on inside the copy. The walks follow
// counts and pointers, not flags, so everything the source holds is copied.
#include "ui/resources/xul_tree.h"

#include <string.h>

namespace {

template <class T>
size_t Bytes(MDWord count, const T *array) {
  return array ? XulAlignUp((size_t)count * sizeof(T)) : 0;
}

size_t MeasureAnimation(const XulAnimationRecord &a) {
  size_t n = Bytes(a.ruleCount, a.rules) + Bytes(a.eventCount, a.events) +
             Bytes(a.groupCount, a.groups) + Bytes(a.curveCount, a.curve);
  if (a.groups)
    for (MDWord i = 0; i < a.groupCount; ++i) n += Bytes(a.groups[i].itemCount, a.groups[i].items);
  return n;
}

size_t MeasureAnimations(MDWord count, const XulAnimationRecord *a) {
  size_t n = Bytes(count, a);
  if (a)
    for (MDWord i = 0; i < count; ++i) n += MeasureAnimation(a[i]);
  return n;
}

size_t MeasureElement(const XulElementRecord &e) {
  size_t n = Bytes(e.contentCount, e.contents) + Bytes(e.propertyCount, e.properties) +
             MeasureAnimations(e.animationCount, e.animations);
  if (e.contents)
    for (MDWord i = 0; i < e.contentCount; ++i)
      n += Bytes(e.contents[i].itemCount, e.contents[i].items);
  return n;
}

size_t MeasureLayout(const XulLayoutInfo &l) {
  size_t n = Bytes(l.cellCount, l.cells);
  if (l.cells)
    for (MDWord i = 0; i < l.cellCount; ++i)
      if (l.cells[i].subLayout)
        n += XulAlignUp(sizeof(XulLayoutInfo)) + MeasureLayout(*l.cells[i].subLayout);
  return n;
}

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
    if (copy)
      memcpy(copy, *array, (size_t)*count * sizeof(T));
    else
      *count = 0;
    *array = copy;
  }
};

void CopyAnimation(Carver &c, XulAnimationRecord *a) {
  c.Array(&a->ruleCount, &a->rules);
  c.Array(&a->eventCount, &a->events);
  c.Array(&a->groupCount, &a->groups);
  c.Array(&a->curveCount, &a->curve);
  for (MDWord i = 0; i < a->groupCount; ++i) c.Array(&a->groups[i].itemCount, &a->groups[i].items);
}

void CopyAnimations(Carver &c, MDWord *count, XulAnimationRecord **a) {
  c.Array(count, a);
  for (MDWord i = 0; i < *count; ++i) CopyAnimation(c, &(*a)[i]);
}

void CopyElement(Carver &c, XulElementRecord *e) {
  c.Array(&e->contentCount, &e->contents);
  c.Array(&e->propertyCount, &e->properties);
  CopyAnimations(c, &e->animationCount, &e->animations);
  for (MDWord i = 0; i < e->contentCount; ++i)
    c.Array(&e->contents[i].itemCount, &e->contents[i].items);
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
  c.Array(&w->propertyCount, &w->properties);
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

size_t XulMeasureBelow(const XulWidgetRecord *w) {
  size_t n = Bytes(w->elementCount, w->elements) +
             MeasureAnimations(w->animationCount, w->animations) + Bytes(w->textCount, w->texts) +
             Bytes(w->propertyCount, w->properties) + Bytes(w->objectIdCount, w->objectIds) +
             Bytes(w->touchCount, w->touches) + Bytes(w->compoundCount, w->compounds);
  if (w->elements)
    for (MDWord i = 0; i < w->elementCount; ++i) n += MeasureElement(w->elements[i]);
  if (w->compounds)
    for (MDWord i = 0; i < w->compoundCount; ++i)
      n += Bytes(w->compounds[i].stepCount, w->compounds[i].steps);
  const XulPanelRecord *panel = XulAsPanelConst(w);
  if (!panel) return n;
  n += MeasureLayout(panel->layout) + Bytes(panel->childCount, panel->children);
  if (panel->children)
    for (MDWord i = 0; i < panel->childCount; ++i) {
      const XulWidgetRecord *child = panel->children[i];
      n += XulAlignUp(XulRecordBytes(child)) + XulMeasureBelow(child);
    }
  return n;
}

bool XulCopyRecord(const XulWidgetRecord *source, XulWidgetRecord *copy, MByte **next, MByte *end) {
  memcpy(copy, source, XulRecordBytes(source));
  Carver c{*next, end, true};
  CopyBelow(c, copy);
  *next = c.next;
  return c.fits;
}
