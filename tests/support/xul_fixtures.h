// UI library fixtures for the reader's tests, its fuzz seeds and its benchmark, and the checks
// that compare what the reader parsed with the writer's tree field by field.
#ifndef QVUI_TESTS_SUPPORT_XUL_FIXTURES_H
#define QVUI_TESTS_SUPPORT_XUL_FIXTURES_H

#include <gtest/gtest.h>

#include <string>

#include "qvui/qvstream.h"
#include "ui/resources/xul_reader.h"
#include "ui/resources/xul_reader_seams.h"
#include "ui/resources/xul_records.h"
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

// Checks every field of a parsed record (and everything below it) against the tree it was written
// from. `panel` says whether the record was parsed as a panel.
void ExpectRecord(const XulWidgetRecord *r, const Widget &w, bool panel);

// A reader over a memory stream of the bytes, created and loaded (the result in `loaded`), with
// the given stream operations; destroyed with the stream.
struct OpenReader {
  Bytes data;
  MStream stream = nullptr;
  XulReader *reader = nullptr;
  MRESULT loaded = 0;

  explicit OpenReader(Bytes bytes, const XulStreamOps *ops = nullptr) : data(std::move(bytes)) {
    stream = MStreamOpenFromMemoryBlock(data.empty() ? nullptr : data.data(),
                                        static_cast<MInt32>(data.size()));
    const XulReaderParam param = {nullptr, 0};
    EXPECT_EQ(QVUI_XulRCreate(&param, &reader), 0u);
    XulReaderSetStreamOps(reader, ops);
    loaded = QVUI_XulRLoad(reader, stream);
  }
  ~OpenReader() {
    QVUI_XulRUnload(reader);
    QVUI_XulRDestroy(reader);
    MStreamClose(stream);
  }
  OpenReader(const OpenReader &) = delete;
  OpenReader &operator=(const OpenReader &) = delete;
};

}  // namespace xul
}  // namespace qvtest

#endif
