// UI library fixtures: a library with every record kind, shared by the reader's tests and the
// generator of its fuzz seeds, and the tree-side half of the tests' checks (finding a record by
// path, applying a template parameter to a tree).
#ifndef QVUI_TESTS_SUPPORT_XUL_FIXTURES_H
#define QVUI_TESTS_SUPPORT_XUL_FIXTURES_H

#include <stdint.h>

#include <vector>

#include "xul_writer.h"

namespace qvtest {
namespace xul {

// Panels 10 and 20 with every record kind: nested panels (10 > 12 > 22 > 31) and layouts (a grid
// whose cell holds a linear layout whose cell holds a grid), content items of types 1, 2, 3 and 4,
// animations with and without the preset fields, properties of types 1, 2, 3 and 9, text,
// object-ID, touch and compound-animation records; template and array instances among panel 10's
// children. Templates 500 (source [10, 11]) and 501 (source [10, 12], a panel); arrays 600 (three
// copies of [10, 12, 21] with per-copy patches) and 601 (two copies of panel [10, 12]); two display
// surfaces.
Library RichLibrary();

// The widget (or panel) of `lib` that a path names, following the reader's rule: after a widget
// that is not last, the next ID is searched among the same panel's children. Null when none.
const Widget *FindByPath(const Library &lib, const std::vector<uint32_t> &path);

// Applies a template parameter to a tree as the byte image would: the low byte of the value into
// byte (offset % 4) of the word at `offset`, or into a string's byte. Only the offsets the tests
// use are known.
void ApplyPatch(Widget &w, const Param &p);

// A content item of type 1, 2 or 4: the kinds a template parameter can target.
bool IsTypedItem(const Item &it);

}  // namespace xul
}  // namespace qvtest

#endif
