// Test-side writer of string files (see string_file_writer.h).
#include "string_file_writer.h"

#include <stdio.h>

#include <algorithm>

namespace qvtest {

namespace {

void Le32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// Two passes over the entries: the first writes the index from offsets computed ahead, the second
// the texts. Both must agree on the size of a text, or the later offsets point wrong.
StringFile WriteStringFile(const std::vector<TextEntry> &entries) {
  StringFile f;
  Le32(f.bytes, uint32_t(entries.size()));
  f.bytes.resize(36, 0xA5);  // the 32 bytes nothing reads
  uint32_t at = uint32_t(36 + 8 * entries.size());
  for (const TextEntry &e : entries) {
    Le32(f.bytes, e.id);
    Le32(f.bytes, at);
    f.textOffsets.push_back(at);
    // Length word, units and terminating 0: a text of 3 units takes 4 + 2 x 4 = 12 bytes.
    at += uint32_t(4 + 2 * (e.text.size() + 1));
  }
  for (const TextEntry &e : entries) {
    Le32(f.bytes, uint32_t(e.text.size()));
    for (char16_t c : e.text) {
      f.bytes.push_back(uint8_t(c));
      f.bytes.push_back(uint8_t(c >> 8));
    }
    f.bytes.push_back(0);
    f.bytes.push_back(0);
  }
  return f;
}

std::vector<TextEntry> SortedById(std::vector<TextEntry> entries) {
  // Signed order puts 0xFFFFFFFF (-1) before 0; equal IDs keep their given order.
  std::stable_sort(entries.begin(), entries.end(), [](const TextEntry &a, const TextEntry &b) {
    return int32_t(a.id) < int32_t(b.id);
  });
  return entries;
}

bool WriteFile(const std::string &path, const Bytes &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed after a short write too.
  return fclose(f) == 0 && ok;
}

}  // namespace qvtest
