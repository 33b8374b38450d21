// Fuzzes the six UTF-8 / UCS-2 conversions with bounded buffers and checks their invariants:
// results stay inside the buffers, terminated forms terminate, measuring matches converting,
// and encoding then decoding gives the units back.

#include <stdint.h>
#include <string.h>

#include <vector>

#include "qvui/qvstring.h"

#define CHECK(cond)                \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks a destination size; the rest is the text under test.
  const MInt32 room = data[0];
  ++data;
  --size;

  // Bytes as an exact-size terminated string (a read past the 0 is caught by the sanitizer).
  std::vector<char> bytes(data, data + size);
  bytes.push_back(0);
  // The same bytes as 16-bit units, little-endian pairs, terminated.
  std::vector<MWChar> units(size / 2 + 1);
  for (size_t i = 0; i < size / 2; ++i)
    units[i] = static_cast<MWChar>(data[2 * i] | (data[2 * i + 1] << 8));
  units[size / 2] = 0;
  const MInt32 unitLen = static_cast<MInt32>(MWCsLen(units.data()));

  // MUTF8ToUnicode: measuring agrees with converting into enough room; bounded conversion stays
  // bounded and terminated.
  {
    const MInt32 need = MUTF8ToUnicode(bytes.data(), nullptr, 0);
    CHECK(need >= -1 && need <= static_cast<MInt32>(size));
    // Room for every byte as a unit, so only a bad lead byte can end the conversion early.
    std::vector<MWChar> out(size + 1, 0x5555);
    const MInt32 got = MUTF8ToUnicode(bytes.data(), out.data(), static_cast<MInt32>(out.size()));
    CHECK(got == need);
    if (got >= 0) CHECK(out[got] == 0);
    if (room > 0) {
      std::vector<MWChar> small(static_cast<size_t>(room));
      const MInt32 r = MUTF8ToUnicode(bytes.data(), small.data(), room);
      CHECK(r == -1 || (r >= 0 && r < room));
      if (need >= 0) CHECK(r == (need < room ? need : 0));
    }
  }

  // MUnicodeToUTF8 then MUTF8ToUnicode gives the units back.
  {
    const MInt32 need = MUnicodeToUTF8(units.data(), nullptr, 0);
    CHECK(need >= unitLen && need <= 3 * unitLen);
    std::vector<char> out(static_cast<size_t>(need) + 1, 'x');
    CHECK(MUnicodeToUTF8(units.data(), out.data(), need + 1) == need);
    CHECK(out[need] == 0);
    CHECK(strlen(out.data()) == static_cast<size_t>(need));
    std::vector<MWChar> back(static_cast<size_t>(unitLen) + 1);
    CHECK(MUTF8ToUnicode(out.data(), back.data(), unitLen + 1) == unitLen);
    CHECK(memcmp(back.data(), units.data(), (static_cast<size_t>(unitLen) + 1) * 2) == 0);
    if (room > 0) {
      std::vector<char> small(static_cast<size_t>(room), 'x');
      const MInt32 r = MUnicodeToUTF8(units.data(), small.data(), room);
      CHECK(r == (need < room ? need : 0));
      // Always terminated, with a prefix of the full encoding.
      const size_t len = strnlen(small.data(), static_cast<size_t>(room));
      CHECK(len < static_cast<size_t>(room));
      CHECK(memcmp(small.data(), out.data(), len) == 0);
    }
  }

  // MWideCharToMultiByte then MMultiByteToWideChar over the counted units (0 included).
  {
    const MInt32 n = static_cast<MInt32>(size / 2);
    if (n > 0) {
      std::vector<char> out(static_cast<size_t>(n) * 3 + 1, 'x');
      const MInt32 w =
          MWideCharToMultiByte(0, units.data(), n, out.data(), static_cast<MInt32>(out.size()));
      CHECK(w >= 0 && w < static_cast<MInt32>(out.size()));
      CHECK(out[w] == 0);
      for (MInt32 i = 0; i < w; ++i) CHECK(out[i] != 0);
      std::vector<MWChar> back(static_cast<size_t>(n));
      std::vector<char> exact(out.begin(), out.begin() + w);  // exact size: no slack to read
      CHECK(MMultiByteToWideChar(0, exact.data(), w, back.data(), n) == n);
      CHECK(memcmp(back.data(), units.data(), static_cast<size_t>(n) * 2) == 0);
      if (room > 0) {
        std::vector<char> small(static_cast<size_t>(room));
        const MInt32 r = MWideCharToMultiByte(0, units.data(), n, small.data(), room);
        CHECK(r >= 0 && r < room && small[r] == 0);
        CHECK(memcmp(small.data(), out.data(), static_cast<size_t>(r)) == 0);
      }
    }
  }

  // MMultiByteToWideChar on raw bytes with an exact-size source and a bounded destination.
  if (size > 0) {
    std::vector<char> raw(data, data + size);
    const MInt32 cap = room > 0 ? room : 1;
    std::vector<MWChar> out(static_cast<size_t>(cap));
    const MInt32 r =
        MMultiByteToWideChar(0, raw.data(), static_cast<MInt32>(size), out.data(), cap);
    CHECK(r >= 0 && r <= cap && r <= static_cast<MInt32>(size));
  }

  // MCharToWChar and MWCharToChar: bounded copies that round-trip the bytes.
  {
    const MInt32 cap = room;
    std::vector<MWChar> w(static_cast<size_t>(cap) + 1);
    const MInt32 a = MCharToWChar(bytes.data(), w.data(), cap);
    const size_t blen = strlen(bytes.data());
    if (cap == 0) {
      CHECK(a == 1);
    } else {
      const size_t copied =
          blen < static_cast<size_t>(cap - 1) ? blen : static_cast<size_t>(cap - 1);
      CHECK(a == static_cast<MInt32>(copied) + 1);
      CHECK(w[copied] == 0);
      std::vector<char> c(static_cast<size_t>(cap));
      CHECK(MWCharToChar(w.data(), c.data(), cap) == a);
      CHECK(memcmp(c.data(), bytes.data(), copied) == 0 && c[copied] == 0);
    }
    std::vector<char> c2(static_cast<size_t>(cap) + 1);
    const MInt32 b = MWCharToChar(units.data(), c2.data(), cap);
    CHECK(b >= 1 && b <= (cap > 0 ? cap : 1));
  }
  return 0;
}
