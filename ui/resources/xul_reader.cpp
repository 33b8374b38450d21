// The UI library reader (see xul_reader.h).
//
// Index: tables (load, unload), the panel cache, copies, path resolution, templates and arrays,
// template parameters, resource names and display, seams.
//
// Only the five section tables that the reader addresses are read; the top table may name more
// sections, whose tables nothing uses. Every copy handed out is one block: a small header, the
// records of the lock, then every array below them (see xul_tree.h), so releasing a copy is one
// free and can never touch the cache.
#include "ui/resources/xul_reader.h"

#include <string.h>

#include "platform/dmli.h"
#include "qvui/qverror.h"
#include "ui/resources/xul_input.h"
#include "ui/resources/xul_reader_seams.h"
#include "ui/resources/xul_tree.h"
#include "platform/ui_alloc.h"

namespace {

// Offsets count from the start of the stream: the version is read at position 0, and a table's
// offset goes straight to XulInputMove.
struct TableEntry {
  MDWord id;
  MDWord offset;
};

// Header and entries are one allocation, so a single Free releases a table and `entries` must
// never be freed by itself.
struct SectionTable {
  MDWord count;
  TableEntry *entries;  // follow the table in the same block
};

// The record is built with memory from the arena beside it, so releasing the arena ends the record
// too. The entry itself is a separate block.
struct CacheEntry {
  MDWord panelId;
  XulPanelRecord *record;
  XulArena arena;
};

// Marks a block that a lock handed out.
constexpr MDWord kCopyMagic = 0x58434F50u;  // "XCOP"

// Sits directly in front of the first record of a lock; HeaderOf steps back from the record
// pointer to find it.
struct CopyHeader {
  MDWord magic;
  MDWord count;
};
constexpr size_t kCopyHeaderBytes = XulAlignUp(sizeof(CopyHeader));

// A template parameter; only the first XUL_TARGET_PATH_MAX IDs of a longer target path are kept,
// since such a parameter is refused by its length.
struct Param {
  MDWord copyIndex;  // arrays only
  MDWord offset;
  MDWord value;
  MDWord length;
  MDWord path[XUL_TARGET_PATH_MAX];
};

// A template or array entry.
struct Expansion {
  MDWord copies;  // arrays only
  MDWord length;
  MDWord path[XUL_PATH_MAX];
  MDWord paramCount;
  // Owned by whoever declared the Expansion: LockTemplate and LockArray free it on every way out,
  // including a failed read.
  Param *params;
};

}  // namespace

struct _tag_XulReader {
  MHandle app;
  MDWord unused;
  const XulStreamOps *ops;
  MStream stream;
  MByte *buffer;
  // One read position shared by all parsing. Resolving a path may parse a panel and so move it,
  // which means no code may expect its place to survive a call to LockWidget or QVUI_XulRLock.
  XulInput in;
  MDWord sectionCount;      // entries of the top table
  TableEntry *top;          // the top table
  SectionTable **sections;  // one reference per top-table position; null: not read
  DMLIList *cache;          // CacheEntry values
};

namespace {

// The largest block the UI allocator's 32-bit size can ask for.
constexpr MUInt64 kLargestBlock = 0xFFFFFFF0u;

MVoid *Alloc(const XulReader *r, size_t bytes) {
  // The size is narrowed to 32 bits for the allocator, so larger requests are refused first.
  // Without the check, 0x100000010 bytes would ask for a block of only 16.
  if (bytes == 0 || bytes > kLargestBlock) return nullptr;
  return UTIL_MMemAlloc(r->app, (MDWord)bytes);
}

// Callers pass null here as a matter of course, for instance for sections that were not read, so
// the allocator's free has to accept it.
void Free(const XulReader *r, MVoid *block) {
  UTIL_MMemFree(r->app, block);
}

// ---------------------------------------------------------------------------------------------
// Tables.

void FreeTables(XulReader *r) {
  // The loop needs the old sectionCount, so the count is reset only at the end. With everything
  // cleared, a second call finds nothing to free and Section reports every table as absent.
  if (r->sections) {
    for (MDWord k = 0; k < r->sectionCount; ++k) Free(r, r->sections[k]);
    Free(r, r->sections);
  }
  Free(r, r->top);
  r->sections = nullptr;
  r->top = nullptr;
  r->sectionCount = 0;
}

// A table count: 5 at the end of the file, 4 when it cannot be a count of 8-byte entries.
MRESULT ReadTableCount(XulInput *in, MDWord *count) {
  if (!XulInputVar(in, count)) return MERR_BAD_STATE;
  if (*count >= 0x80000000u) return MERR_NO_MEMORY;
  // Checked before anything is allocated, so a damaged count cannot ask for a huge block: 3
  // entries need 24 bytes left in the file. The product is taken in 64 bits because a count just
  // under 2^31 times 8 does not fit in 32.
  if ((MInt64)*count * XUL_TABLE_ENTRY_BYTES > XulInputLeft(in)) return MERR_NO_MEMORY;
  return MERR_NONE;
}

// Stops at the first value that cannot be read and leaves the remaining entries unset, so callers
// must discard the whole array on failure.
MRESULT ReadPairs(XulInput *in, TableEntry *entries, MDWord count) {
  for (MDWord i = 0; i < count; ++i)
    if (!XulInputDWord32(in, &entries[i].id) || !XulInputDWord32(in, &entries[i].offset))
      return MERR_BAD_STATE;
  return MERR_NONE;
}

// A section is known by its position k in the top table; the ID stored there is not looked at. The
// table is put into r->sections only once it is completely read, so a failure leaves that position
// null.
MRESULT ReadSectionTable(XulReader *r, MDWord k) {
  if (!XulInputMove(&r->in, r->top[k].offset)) return MERR_BAD_STATE;
  MDWord count = 0;
  MRESULT res = ReadTableCount(&r->in, &count);
  if (res != MERR_NONE) return res;
  // On a 64-bit build a table of 3 entries takes 16 + 3 * 8 = 40 bytes, with the entries starting
  // at byte 16.
  SectionTable *t = (SectionTable *)Alloc(r, sizeof(SectionTable) + count * sizeof(TableEntry));
  if (!t) return MERR_NO_MEMORY;
  t->count = count;
  t->entries = (TableEntry *)(t + 1);
  res = ReadPairs(&r->in, t->entries, count);
  if (res != MERR_NONE) {
    Free(r, t);
    return res;
  }
  r->sections[k] = t;
  return MERR_NONE;
}

MRESULT ReadTables(XulReader *r) {
  MDWord version = 0;
  if (!XulInputMove(&r->in, 0) || !XulInputDWord32(&r->in, &version)) return MERR_BAD_STATE;
  if (version != XUL_FILE_VERSION) return MERR_BAD_STATE;
  MDWord n = 0;
  MRESULT res = ReadTableCount(&r->in, &n);
  if (res != MERR_NONE) return res;
  // An empty top table counts as a successful load. No section exists afterwards, so later locks
  // answer MERR_BAD_STATE.
  if (n == 0) return MERR_NONE;
  TableEntry *top = (TableEntry *)Alloc(r, n * sizeof(TableEntry));
  if (!top) return MERR_NO_MEMORY;
  res = ReadPairs(&r->in, top, n);
  if (res != MERR_NONE) {
    Free(r, top);
    return res;
  }
  SectionTable **sections = (SectionTable **)Alloc(r, n * sizeof(SectionTable *));
  if (!sections) {
    Free(r, top);
    return MERR_NO_MEMORY;
  }
  // FreeTables and Section look at every position, also those whose tables are never read, so the
  // references must be null before the array is handed to the reader.
  memset(sections, 0, n * sizeof(SectionTable *));
  // From here the reader owns both arrays. The failures above free them by hand, while a failing
  // section below simply returns and leaves the cleanup to QVUI_XulRUnload.
  r->top = top;
  r->sections = sections;
  r->sectionCount = n;
  // A short top table is accepted: with 3 entries only positions 0 to 2 are read, and the sections
  // after them count as absent.
  const MDWord used = n < XUL_SECTION_USED ? n : XUL_SECTION_USED;
  for (MDWord k = 0; k < used; ++k) {
    res = ReadSectionTable(r, k);
    if (res != MERR_NONE) return res;
  }
  return MERR_NONE;
}

// The table at position k, or null when it is absent.
const SectionTable *Section(const XulReader *r, MDWord k) {
  if (!r->sections || k >= r->sectionCount) return nullptr;
  return r->sections[k];
}

// The record offset of the first entry with the ID; false when there is none.
bool FindEntry(const SectionTable *t, MDWord id, MDWord *offset) {
  // A linear search in file order, so when an ID occurs twice the later entry is never reached.
  // `offset` is left untouched when nothing matches.
  for (MDWord i = 0; i < t->count; ++i)
    if (t->entries[i].id == id) {
      *offset = t->entries[i].offset;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The panel cache.

MVoid DestroyCacheEntry(DMLIList *list, MVoid *value) {
  // Registered with the list in QVUI_XulRCreate. The arena lies inside the entry and must be
  // released before it, and the app handle comes from the list because the callback gets no
  // reader.
  CacheEntry *e = (CacheEntry *)value;
  XulArenaRelease(&e->arena);
  UTIL_MMemFree(DMLI_GetApp(list), e);
}

// The key is the address of a panel ID, as QVUI_XulRLock passes it to DMLI_Search.
MBool MatchPanel(MVoid *value, MVoid *key) {
  return ((CacheEntry *)value)->panelId == *(const MDWord *)key;
}

// ---------------------------------------------------------------------------------------------
// Copies.

CopyHeader *HeaderOf(XulWidgetRecord *records) {
  // Valid only for the pointer that a lock returned, which is the first record; later records of
  // an array have no header in front of them.
  return (CopyHeader *)((MByte *)records - kCopyHeaderBytes);
}

// `count` copies of `source` in one block; 4 when memory runs out or the block would exceed
// `limit` bytes.
MRESULT CopyRecords(XulReader *r, const XulWidgetRecord *source, MDWord count, MUInt64 limit,
                    XulWidgetRecord **out) {
  *out = nullptr;
  // The block is laid out as header, all records, then all arrays. With a stride of 100, 50 bytes
  // of arrays and 3 copies, the arrays start 300 bytes after the header and the block ends 450
  // bytes after it.
  const MUInt64 stride = XulRecordBytes(source);
  const MUInt64 each = stride + source->copyBytes;
  if (limit > kLargestBlock) limit = kLargestBlock;
  // Dividing the limit avoids overflow in count * each, and testing for 0 first avoids dividing by
  // zero. The header counts towards the limit: with 16 MiB allowed and 1 MiB per copy, 15 copies
  // pass but 16 do not.
  if (count == 0 || each > (limit - kCopyHeaderBytes) / count) return MERR_NO_MEMORY;
  const MUInt64 bytes = kCopyHeaderBytes + count * each;
  MByte *block = (MByte *)Alloc(r, (size_t)bytes);
  if (!block) return MERR_NO_MEMORY;
  CopyHeader *h = (CopyHeader *)block;
  h->magic = kCopyMagic;
  h->count = count;
  MByte *records = block + kCopyHeaderBytes;
  // A single cursor serves all copies: each XulCopyRecord call takes its arrays from where the
  // previous one stopped, with `end` as the bound.
  MByte *next = records + count * stride;
  MByte *end = block + bytes;
  bool fits = true;
  for (MDWord i = 0; i < count; ++i)
    fits &= XulCopyRecord(source, (XulWidgetRecord *)(records + i * stride), &next, end);
  if (!fits) {  // cannot happen: the walks measure and carve the same arrays
    Free(r, block);
    return MERR_NO_MEMORY;
  }
  *out = (XulWidgetRecord *)records;
  return MERR_NONE;
}

MRESULT ReleaseCopy(XulReader *r, XulWidgetRecord **records) {
  if (!r || !records) return MERR_INVALID_PARAM;
  // An empty reference is a success, which lets LockArray release its source without asking
  // whether it ever got one.
  if (!*records) return MERR_NONE;
  CopyHeader *h = HeaderOf(*records);
  if (h->magic != kCopyMagic) return MERR_INVALID_PARAM;
  // The mark is removed before the block goes back, so the freed memory does not carry a valid
  // mark into its next use.
  h->magic = 0;
  Free(r, h);
  *records = nullptr;
  return MERR_NONE;
}

// ---------------------------------------------------------------------------------------------
// Path resolution, templates and arrays.

MRESULT LockWidget(XulReader *r, MDWord length, const MDWord *path, XulWidgetRecord **out,
                   MDWord *count, MPOINT *position, MDWord *sceneId, MDWord depth);

// Reads a template (arrays: true) entry at the input's position. 2 for a source path longer than
// a path can be; 4 for an impossible parameter count or when memory runs out.
MRESULT ReadExpansion(XulReader *r, bool array, Expansion *x) {
  XulInput *in = &r->in;
  MDWord word = 0;
  // This word is read only to get past it. The order of the reads is the file layout: word, copies
  // (arrays only), path length, path, parameter count, parameters.
  XulInputField(in, &word);
  if (array) XulInputField(in, &x->copies);
  XulInputField(in, &x->length);
  // Must come before the loop, which writes into an array of XUL_PATH_MAX entries.
  if (x->length > XUL_PATH_MAX) return MERR_INVALID_PARAM;
  for (MDWord i = 0; i < x->length; ++i) XulInputField(in, &x->path[i]);
  XulInputField(in, &x->paramCount);
  if (x->paramCount == 0) return MERR_NONE;
  // A parameter takes up file space, so there cannot be more of them than bytes left: with 40
  // bytes left, a count of 41 is refused before the allocation.
  if ((MInt64)x->paramCount > XulInputLeft(in)) return MERR_NO_MEMORY;
  x->params = (Param *)Alloc(r, (size_t)x->paramCount * sizeof(Param));
  if (!x->params) return MERR_NO_MEMORY;
  memset(x->params, 0, (size_t)x->paramCount * sizeof(Param));
  for (MDWord i = 0; i < x->paramCount; ++i) {
    Param *p = &x->params[i];
    if (array) XulInputField(in, &p->copyIndex);
    XulInputField(in, &p->offset);
    XulInputField(in, &p->value);
    XulInputField(in, &p->length);
    if ((MInt64)p->length > XulInputLeft(in)) return MERR_NO_MEMORY;
    // All IDs are read even though only the first four are stored, because the next parameter
    // begins after the last one. A length of 6 keeps IDs 0 to 3, passes over two, and later makes
    // QVUI_XulRChangeWidgetInfo return MERR_UNSUPPORTED.
    for (MDWord j = 0; j < p->length; ++j) {
      MDWord id = 0;
      XulInputField(in, &id);
      if (j < XUL_TARGET_PATH_MAX) p->path[j] = id;
    }
  }
  return MERR_NONE;
}

// Finds and reads the entry of a template or array ID; 2 when the section does not hold it.
MRESULT FindExpansion(XulReader *r, MDWord section, MDWord id, bool array, Expansion *x) {
  // Has to happen before any return, since the callers free x->params whatever the result is.
  memset(x, 0, sizeof(*x));
  // The panel section is required as well, because the source path of every entry starts at a
  // top-level panel.
  if (!Section(r, XUL_SECTION_PANELS) || !Section(r, section)) return MERR_BAD_STATE;
  MDWord offset = 0;
  // An ID the section does not hold resolves the empty path.
  if (!FindEntry(Section(r, section), id, &offset)) return MERR_INVALID_PARAM;
  XulInputMove(&r->in, offset);
  // The entry is read to its end before the caller resolves the source path, which may move the
  // shared input elsewhere.
  return ReadExpansion(r, array, x);
}

// Lets LockWidget make the copy of the source directly in `out`, then patches that copy in place.
// The cached panel is not touched, so the next lock of the same template starts from unpatched
// values.
MRESULT LockTemplate(XulReader *r, MDWord id, XulWidgetRecord **out, MDWord depth) {
  *out = nullptr;
  Expansion x;
  MRESULT res = FindExpansion(r, XUL_SECTION_TEMPLATES, id, false, &x);
  if (res == MERR_NONE) {
    MDWord count = 0, scene = 0;
    // Position and scene of the source are dropped; a widget lock reports those of the instance
    // that led here.
    MPOINT position;
    res = LockWidget(r, x.length, x.path, out, &count, &position, &scene, depth);
    for (MDWord i = 0; res == MERR_NONE && i < x.paramCount; ++i) {
      const Param &p = x.params[i];
      // If the source path leads to an array, `*out` is its first copy and only that one is
      // patched. If that array is empty, `*out` is null and a parameter with a non-empty path
      // fails.
      res = QVUI_XulRChangeWidgetInfo(r, p.length, p.path, p.offset, p.value, *out);
    }
  }
  Free(r, x.params);
  return res;
}

// Works in two stages: the source is locked as a temporary copy, with its own expansion already
// applied, and that copy is then multiplied into one block and released. Parameters are applied
// last, to the final copies.
MRESULT LockArray(XulReader *r, MDWord id, XulWidgetRecord **out, MDWord *count, MDWord depth) {
  *out = nullptr;
  *count = 0;
  Expansion x;
  MRESULT res = FindExpansion(r, XUL_SECTION_ARRAYS, id, true, &x);
  XulWidgetRecord *source = nullptr;
  if (res == MERR_NONE) {
    MDWord sourceCount = 0, scene = 0;
    MPOINT position;
    res = LockWidget(r, x.length, x.path, &source, &sourceCount, &position, &scene, depth);
    // The source can be null after a success when it is itself an array of 0 copies. CopyRecords
    // reads its source, so this case has to be stopped here.
    if (res == MERR_NONE && x.copies > 0 && !source) res = MERR_INVALID_PARAM;
  }
  if (res == MERR_NONE && x.copies > 0) {
    // Only the first record of the source serves as the model, also when the source is an array
    // with several copies.
    res = CopyRecords(r, source, x.copies, XUL_ARRAY_BYTES_MAX, out);
    if (res == MERR_NONE) *count = x.copies;
  }
  // Runs on failure too, because a source whose patching failed has still been handed out and
  // would otherwise leak.
  ReleaseCopy(r, &source);
  for (MDWord i = 0; res == MERR_NONE && i < x.paramCount; ++i) {
    const Param &p = x.params[i];
    // With 3 copies the valid indexes are 0 to 2. With 0 copies every parameter fails here, before
    // the null `*out` could be used.
    if (p.copyIndex >= x.copies) {
      res = MERR_INVALID_PARAM;
      break;
    }
    res = QVUI_XulRChangeWidgetInfo(r, p.length, p.path, p.offset, p.value,
                                    XulRecordAt(*out, p.copyIndex));
  }
  Free(r, x.params);
  return res;
}

// The centre of all widget locks. It walks the cached panel records, then copies a plain record or
// passes an instance to LockTemplate or LockArray, which call back here for their source; `depth`
// is what ends that recursion.
MRESULT LockWidget(XulReader *r, MDWord length, const MDWord *path, XulWidgetRecord **out,
                   MDWord *count, MPOINT *position, MDWord *sceneId, MDWord depth) {
  if (length == 0 || length > XUL_PATH_MAX) return MERR_INVALID_PARAM;
  XulPanelRecord *top = nullptr;
  // `top` and everything reached from it belong to the cache, so nothing here is unlocked or
  // changed. The pointers stay good during nested locks because the cache only grows until the
  // reader is destroyed.
  MRESULT res = QVUI_XulRLock(r, path[0], &top);
  if (res != MERR_NONE) return res;
  *sceneId = top->widget.resourceId;
  // Summed as unsigned so that extreme coordinates wrap instead of overflowing a signed integer.
  // Negative offsets still work: 10 plus -3 is 10 + 0xFFFFFFFD, which wraps to 7.
  MDWord x = (MDWord)top->widget.x, y = (MDWord)top->widget.y;
  const XulWidgetRecord *found = &top->widget;
  if (length == 1) {
    // The ID in the section table and the one inside the record are separate values in the file,
    // and a path of one ID needs both to match.
    if (top->widget.id != path[0]) return MERR_INVALID_PARAM;
  } else {
    const XulPanelRecord *panel = top;
    // Each ID takes the first child that carries it. `found` is reset for every step, so an ID
    // that is missing cannot pass as the record of the step before.
    for (MDWord i = 1; i < length; ++i) {
      found = nullptr;
      for (MDWord c = 0; c < panel->childCount; ++c)
        if (panel->children[c]->id == path[i]) {
          found = panel->children[c];
          break;
        }
      if (!found) return MERR_INVALID_PARAM;
      x += (MDWord)found->x;
      y += (MDWord)found->y;
      // A panel that is not last is entered; after a widget the search stays in this panel.
      if (i + 1 < length && XulAsPanelConst(found)) panel = XulAsPanelConst(found);
    }
  }
  position->x = (MInt32)x;
  position->y = (MInt32)y;
  if (found->instanceKind == XUL_INSTANCE_PLAIN) {
    // The all-ones limit means no limit of its own; CopyRecords lowers it to the largest block the
    // allocator can give.
    res = CopyRecords(r, found, 1, ~(MUInt64)0, out);
    *count = *out ? 1 : 0;
    return res;
  }
  // A widget lock starts at depth 0 and each expansion adds one, so 8 nested expansions succeed
  // and a ninth is refused. The test comes after the plain case, so a plain record at depth 8 is
  // still copied.
  if (depth >= XUL_EXPANSION_DEPTH_MAX) return QVUI_ERR_XUL_WIDGET;
  // Templates and arrays are keyed by the record's resource ID, as when its panel loads it.
  if (found->instanceKind == XUL_INSTANCE_TEMPLATE) {
    res = LockTemplate(r, found->resourceId, out, depth + 1);
    *count = *out ? 1 : 0;
    return res;
  }
  // Any instance kind other than plain or template ends up here and is looked up as an array.
  return LockArray(r, found->resourceId, out, count, depth + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public functions.

MRESULT QVUI_XulRCreate(const XulReaderParam *param, XulReader **reader) {
  if (!param || !reader) return MERR_INVALID_PARAM;
  XulReader *r = (XulReader *)UTIL_MMemAlloc(param->app, sizeof(XulReader));
  if (!r) return MERR_NO_MEMORY;
  memset(r, 0, sizeof(*r));
  r->app = param->app;
  r->unused = param->unused;
  // Set before any load, since QVUI_XulRLoad hands r->ops to the input when it binds the stream.
  r->ops = &g_xulDefaultStreamOps;
  r->cache = DMLI_Create(param->app);
  if (!r->cache) {
    UTIL_MMemFree(param->app, r);
    return MERR_NO_MEMORY;
  }
  // Registered while the list is still empty, so no entry can exist that the list would not know
  // how to destroy.
  DMLI_RegCBDestroyFnc(r->cache, DestroyCacheEntry);
  *reader = r;
  return MERR_NONE;
}

MRESULT QVUI_XulRLoad(XulReader *r, MStream stream) {
  if (!r) return MERR_INVALID_PARAM;
  if (!stream) return MERR_FILE_OPEN;
  // Comes after the argument checks: a null stream leaves an earlier library loaded, while any
  // later failure has already dropped it.
  QVUI_XulRUnload(r);
  r->buffer = (MByte *)Alloc(r, XUL_READ_AHEAD_BYTES);
  if (!r->buffer) return MERR_NO_MEMORY;
  memset(r->buffer, 0, XUL_READ_AHEAD_BYTES);
  r->stream = stream;
  if (!XulInputBind(&r->in, stream, r->ops, r->buffer)) return MERR_BAD_STATE;
  return ReadTables(r);
}

MRESULT QVUI_XulRUnload(XulReader *r) {
  if (!r) return MERR_NONE;
  FreeTables(r);
  Free(r, r->buffer);
  r->buffer = nullptr;
  r->stream = nullptr;
  // The input was bound to the buffer and the stream that have just been given up, so it must not
  // keep them.
  memset(&r->in, 0, sizeof(r->in));
  return MERR_NONE;
}

MRESULT QVUI_XulRDestroy(XulReader *r) {
  if (!r) return MERR_NONE;
  QVUI_XulRUnload(r);
  // Destroying the list runs DestroyCacheEntry for its entries, which ends every record that
  // QVUI_XulRLock returned. The reader itself goes last because it holds the list and the app
  // handle.
  DMLI_Destroy(r->cache);
  UTIL_MMemFree(r->app, r);
  return MERR_NONE;
}

MHandle QVUI_XulRGetApp(const XulReader *r) {
  return r ? r->app : MNull;
}

MRESULT QVUI_XulRLock(XulReader *r, MDWord panelId, XulPanelRecord **record) {
  if (!r || !record) return MERR_INVALID_PARAM;
  // Checked before the cache, so after an unload even a panel that is still cached gives
  // MERR_BAD_STATE, although records handed out earlier remain valid.
  const SectionTable *panels = Section(r, XUL_SECTION_PANELS);
  if (!panels) return MERR_BAD_STATE;
  DMLINode *hit = DMLI_Search(r->cache, &panelId, MatchPanel);
  if (hit) {
    *record = ((CacheEntry *)DMLI_Value(r->cache, hit))->record;
    return MERR_NONE;
  }
  MDWord offset = 0;
  if (!FindEntry(panels, panelId, &offset)) return MERR_INVALID_PARAM;
  // Allocated before parsing because the arena that receives the panel's records is part of the
  // entry.
  CacheEntry *e = (CacheEntry *)Alloc(r, sizeof(CacheEntry));
  if (!e) return MERR_NO_MEMORY;
  e->panelId = panelId;
  XulArenaInit(&e->arena, r->app);
  // A record out of the file's reach reads as zeros, like one cut short by its end.
  XulInputMove(&r->in, offset);
  MRESULT res = XulParsePanel(&r->in, &e->arena, &e->record);
  // The entry joins the cache only when it is completely parsed. If the list cannot take it, the
  // cleanup below still owns both the arena and the entry.
  if (res == MERR_NONE && !DMLI_PushBack(r->cache, e)) res = MERR_NO_MEMORY;
  if (res != MERR_NONE) {
    XulArenaRelease(&e->arena);
    Free(r, e);
    return res;
  }
  *record = e->record;
  return MERR_NONE;
}

MRESULT QVUI_XulRUnlock(XulReader *, XulPanelRecord *) {
  return MERR_NONE;
}

MRESULT QVUI_XulRLockWidget(XulReader *r, MDWord length, const MDWord *path,
                            XulWidgetRecord **record, MDWord *count, MPOINT *position,
                            MDWord *sceneId) {
  if (!r || !path || !record || !count || !position || !sceneId) return MERR_INVALID_PARAM;
  *record = nullptr;
  *count = 0;
  // `sceneId` is written as soon as the top-level panel is found and `position` once the whole
  // path is resolved, so both may be set although the lock then fails.
  return LockWidget(r, length, path, record, count, position, sceneId, 0);
}

MRESULT QVUI_XulRUnlockWidget(XulReader *r, XulWidgetRecord **record) {
  return ReleaseCopy(r, record);
}

MRESULT QVUI_XulRLockTemplateWidget(XulReader *r, MDWord templateId, XulWidgetRecord **record) {
  if (!r || !record) return MERR_INVALID_PARAM;
  // Depth 0 does not count this template itself, so XUL_EXPANSION_DEPTH_MAX further expansions may
  // follow below it.
  return LockTemplate(r, templateId, record, 0);
}

MRESULT QVUI_XulRUnLockTemplateWidget(XulReader *r, XulWidgetRecord **record) {
  return ReleaseCopy(r, record);
}

MRESULT QVUI_XulRLockArrayWidgets(XulReader *r, MDWord arrayId, XulWidgetRecord **records,
                                  MDWord *count) {
  if (!r || !records || !count) return MERR_INVALID_PARAM;
  return LockArray(r, arrayId, records, count, 0);
}

MRESULT QVUI_XulRUnLockArrayWidgets(XulReader *r, XulWidgetRecord **records) {
  return ReleaseCopy(r, records);
}

MRESULT QVUI_XulRChangeWidgetInfo(XulReader *, MDWord length, const MDWord *path, MDWord offset,
                                  MDWord value, XulWidgetRecord *record) {
  // The order of these checks matters: the length alone decides the first two results, so an empty
  // path succeeds even with a null path or record.
  if (length > XUL_TARGET_PATH_MAX) return MERR_UNSUPPORTED;
  if (length == 0) return MERR_NONE;
  // The first ID is compared with the resource ID, not with the `id` that LockWidget matches.
  if (!path || !record || path[0] != record->resourceId) return MERR_INVALID_PARAM;
  // Each further ID narrows the target by one level, and the path length says where to stop: {7,
  // 2} on a record with resource ID 7 patches its first element whose object index is 2. Of
  // several matches on a level, only the first can be reached.
  if (length == 1)
    return XulPatchImage(record->isWidget ? XUL_IMAGE_WIDGET : XUL_IMAGE_PANEL, record, offset,
                         value);
  XulElementRecord *element = nullptr;
  for (MDWord i = 0; i < record->elementCount && !element; ++i)
    if (record->elements[i].objectIndex == path[1]) element = &record->elements[i];
  if (!element) return MERR_INVALID_PARAM;
  if (length == 2) return XulPatchImage(XUL_IMAGE_ELEMENT, element, offset, value);
  XulContentEntry *entry = nullptr;
  for (MDWord i = 0; i < element->contentCount && !entry; ++i)
    if (element->contents[i].textureId == path[2]) entry = &element->contents[i];
  if (!entry) return MERR_INVALID_PARAM;
  if (length == 3) return XulPatchImage(XUL_IMAGE_CONTENT_ENTRY, entry, offset, value);
  XulContentItem *item = nullptr;
  for (MDWord i = 0; i < entry->itemCount && !item; ++i) {
    XulContentItem *it = &entry->items[i];
    // The type test is part of the match, so an item of another type that has the wanted ID is
    // passed over and the search goes on.
    const bool typed =
        it->type == XUL_ITEM_COLOUR || it->type == XUL_ITEM_IMAGE || it->type == XUL_ITEM_TEXT;
    if (typed && it->itemId == path[3]) item = it;
  }
  if (!item) return MERR_INVALID_PARAM;
  return XulPatchImage(XUL_IMAGE_CONTENT_ITEM, item, offset, value);
}

MRESULT QVUI_XulRGetResource(XulReader *r, MDWord, MChar *names) {
  if (!r || !names) return MERR_INVALID_PARAM;
  const SectionTable *t = Section(r, XUL_SECTION_RESOURCES);
  if (!t || t->count == 0) return MERR_BAD_STATE;
  // Clears all slots first, so a string that cannot be read leaves an empty name and not old
  // buffer contents.
  memset(names, 0, XUL_RESOURCE_BYTES);
  // Entry 0 is used whatever its ID is. The strings follow one another in the file, while in the
  // buffer string 2 starts at byte 512.
  XulInputMove(&r->in, t->entries[0].offset);
  for (MDWord i = 0; i < XUL_RESOURCE_SLOTS; ++i)
    XulInputString(&r->in, names + i * XUL_RESOURCE_SLOT_BYTES, XUL_RESOURCE_SLOT_BYTES);
  return MERR_NONE;
}

MRESULT QVUI_XulRLockDisplay(XulReader *r, XulDisplayRecord **display) {
  if (!r || !display) return MERR_INVALID_PARAM;
  *display = nullptr;
  const SectionTable *t = Section(r, XUL_SECTION_DISPLAY);
  if (!t || t->count == 0) return MERR_BAD_STATE;
  XulDisplayRecord *d = (XulDisplayRecord *)Alloc(r, sizeof(XulDisplayRecord));
  if (!d) return MERR_NO_MEMORY;
  memset(d, 0, sizeof(*d));
  // A fixed value that does not come from the file.
  d->driverClass = XUL_DISPLAY_DRIVER_CLASS;
  *display = d;
  XulInputMove(&r->in, t->entries[0].offset);
  MDWord count = 0;
  XulInputField(&r->in, &count);
  // Without surfaces the record is complete as it is: `surfaces` stays null and the surfaceWord
  // values stay 0.
  if (count == 0) return MERR_NONE;
  // The record is handed out (and must be unlocked) also when its surfaces fail.
  if ((MInt64)count > XulInputLeft(&r->in)) return MERR_NO_MEMORY;
  d->surfaces = (XulSurfaceEntry *)Alloc(r, (size_t)count * sizeof(XulSurfaceEntry));
  if (!d->surfaces) return MERR_NO_MEMORY;
  memset(d->surfaces, 0, (size_t)count * sizeof(XulSurfaceEntry));
  // Set only once the array exists, so a record handed out after a failed allocation shows 0
  // surfaces and not a count with a null array.
  d->surfaceCount = count;
  for (MDWord i = 0; i < count; ++i)
    for (MDWord w = 0; w < XUL_SURFACE_WORDS; ++w) XulInputField(&r->in, &d->surfaces[i].word[w]);
  // Repeats words 3 to 6 of the first surface in the record itself. Surface 0 exists here because
  // a count of 0 has already returned.
  for (MDWord w = 0; w < 4; ++w) d->surfaceWord[w] = d->surfaces[0].word[3 + w];
  return MERR_NONE;
}

MRESULT QVUI_XulRUnlockDisplay(XulReader *r, XulDisplayRecord **display) {
  if (!r || !display) return MERR_INVALID_PARAM;
  if (!*display) return MERR_NONE;
  // The surfaces are a block of their own, reachable only through the record, so they must be
  // freed first.
  Free(r, (*display)->surfaces);
  Free(r, *display);
  *display = nullptr;
  return MERR_NONE;
}

// ---------------------------------------------------------------------------------------------
// Seams.

MVoid XulReaderSetStreamOps(XulReader *r, const XulStreamOps *ops) {
  // Null restores the default operations. A change takes effect at the next load, because a stream
  // already bound was given the earlier ones.
  if (r) r->ops = ops ? ops : &g_xulDefaultStreamOps;
}

// A null reader, an absent section and an empty table all give 0.
MDWord XulReaderSectionSize(const XulReader *r, MDWord k) {
  const SectionTable *t = r ? Section(r, k) : nullptr;
  return t ? t->count : 0;
}

MDWord XulReaderSectionEntryId(const XulReader *r, MDWord k, MDWord i) {
  const SectionTable *t = r ? Section(r, k) : nullptr;
  // An index past the end also gives 0, which looks the same as an entry whose ID is 0; compare
  // the index with XulReaderSectionSize to tell them apart.
  return (t && i < t->count) ? t->entries[i].id : 0;
}
