// Test-side writer of a UI library's string files ("text_en.dat" and the like), independent of
// the string loader: the count, 32 filler bytes, the index {ID, offset} and each text as its
// length, its UTF-16 units and a terminating 0, every word little-endian. Tests break the bytes
// afterwards through the offsets the writer reports.
#ifndef QVUI_TESTS_SUPPORT_STRING_FILE_WRITER_H
#define QVUI_TESTS_SUPPORT_STRING_FILE_WRITER_H

#include <stdint.h>

#include <string>
#include <vector>

namespace qvtest {

using Bytes = std::vector<uint8_t>;

struct TextEntry {
  uint32_t id = 0;
  std::u16string text;
};

struct StringFile {
  Bytes bytes;
  std::vector<uint32_t> textOffsets;  // where each entry's length word stands, in index order
};

// The entries in the order given (the loader expects them sorted by ID as signed numbers; see
// SortedById). The texts follow the index in the same order.
StringFile WriteStringFile(const std::vector<TextEntry> &entries);
std::vector<TextEntry> SortedById(std::vector<TextEntry> entries);

// Writes bytes to a file; false when it cannot.
bool WriteFile(const std::string &path, const Bytes &bytes);

}  // namespace qvtest

#endif
