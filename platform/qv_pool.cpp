// Static memory pool core (see qv_pool.h for the layout and the rules).
#include "platform/qv_pool.h"

#include <cstdint>
#include <cstring>

#include "platform/qv_testhooks.h"

namespace {

// Bookkeeping words are read and written through memcpy: the buffer is the caller's memory of
// any declared type, and the compiler turns these into plain 32-bit loads and stores.
inline MDWord Ld(const MByte *p) {
  MDWord v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void St(MByte *p, MDWord v) {
  std::memcpy(p, &v, sizeof v);
}

// Word offsets inside the bookkeeping part of the pool header.
constexpr size_t kTailIndex = 0, kTailCount = 4, kHead = 8;
// Word offsets inside the bookkeeping part of a block header; a link is an (index, count) pair.
constexpr size_t kIndex = 0, kCount = 4, kNext = 8;

// A pool seen through its layout.
struct View {
  MByte *hdr;   // the tail index word of the pool header
  MByte *base;  // unit 0
  MDWord bw;    // byte offset of the unit-index word inside a block header
  MDWord pay;   // bytes of a block header (the payload offset inside a block)

  View(const QvPoolLayout &l, MHandle pool)
      : hdr(static_cast<MByte *>(pool) + 4 * size_t(l.headerWord)),
        base(static_cast<MByte *>(pool) + l.headerBytes),
        bw(4 * l.blockWord),
        pay(l.blockBytes) {}

  MByte *Block(MDWord i) const { return base + size_t(i) * kQvPoolUnit + bw; }
  MByte *Payload(MDWord i) const { return base + size_t(i) * kQvPoolUnit + pay; }
  MByte *HeadLink() const { return hdr + kHead; }

  void Clear(MByte *b) const { std::memset(b, 0, 16); }
  void SetHeader(MByte *b, MDWord i, MDWord n, MDWord nextIndex, MDWord nextCount) const {
    St(b + kIndex, i);
    St(b + kCount, n);
    St(b + kNext, nextIndex);
    St(b + kNext + 4, nextCount);
  }
};

// Units for a request of `size` bytes; false when the request is refused.
inline bool UnitsFor(const QvPoolLayout &l, MDWord size, MDWord *units) {
  if (size == 0 || (l.requestCap != 0 && size >= l.requestCap)) return false;
  const uint64_t n = (uint64_t(size) + l.blockBytes + kQvPoolUnit - 1) / kQvPoolUnit;
  if (n > UINT32_MAX) return false;
  *units = MDWord(n);
  return true;
}

inline MVoid *AllocUnits(const View &v, MDWord n) {
  const MDWord tailIndex = Ld(v.hdr + kTailIndex);
  const MDWord tailCount = Ld(v.hdr + kTailCount);
  if (tailCount >= n) {
    v.SetHeader(v.Block(tailIndex), tailIndex, n, 0, 0);
    St(v.hdr + kTailIndex, tailIndex + n);
    St(v.hdr + kTailCount, tailCount - n);
    return v.Payload(tailIndex);
  }
  // First fit, highest address first.
  MByte *link = v.HeadLink();
  for (;;) {
    const MDWord xc = Ld(link + 4);
    if (xc == 0) return nullptr;
    const MDWord xi = Ld(link);
    MByte *x = v.Block(xi);
    if (xc >= n) {
      if (xc == n) {
        St(link, Ld(x + kNext));
        St(link + 4, Ld(x + kNext + 4));
        St(x + kNext, 0);
        St(x + kNext + 4, 0);
      } else {
        // The allocation takes the lower units; the remainder takes the block's place.
        const MDWord ri = xi + n, rc = xc - n;
        v.SetHeader(v.Block(ri), ri, rc, Ld(x + kNext), Ld(x + kNext + 4));
        St(link, ri);
        St(link + 4, rc);
        v.SetHeader(x, xi, n, 0, 0);
      }
      return v.Payload(xi);
    }
    link = x + kNext;
  }
}

// Returns units [i, i + n) whose block header holds {i, n}. Blocks that overlap the tail or a
// free block (a double free) are ignored.
inline void FreeUnits(const View &v, MDWord i, MDWord n) {
  MByte *b = v.Block(i);
  MDWord tailIndex = Ld(v.hdr + kTailIndex);
  if (i + n == tailIndex) {
    MDWord tailCount = Ld(v.hdr + kTailCount) + n;
    tailIndex = i;
    v.Clear(b);
    MByte *head = v.HeadLink();
    const MDWord hi = Ld(head), hc = Ld(head + 4);
    if (hc != 0 && hi + hc == i) {
      MByte *h = v.Block(hi);
      tailIndex = hi;
      tailCount += hc;
      St(head, Ld(h + kNext));
      St(head + 4, Ld(h + kNext + 4));
      v.Clear(h);
    }
    St(v.hdr + kTailIndex, tailIndex);
    St(v.hdr + kTailCount, tailCount);
    return;
  }

  // Find the free blocks around B: U above it (pointed to by `up`), X below it (by `link`).
  MByte *up = nullptr;
  MByte *link = v.HeadLink();
  MDWord xi = 0, xc = 0;
  for (;;) {
    xc = Ld(link + 4);
    if (xc == 0) {
      xi = 0;
      break;
    }
    xi = Ld(link);
    if (xi < i) break;
    if (xi < i + n) return;  // B overlaps a free block: freed twice
    up = link;
    link = v.Block(xi) + kNext;
  }
  if (xc != 0 && xi + xc > i) return;  // overlaps the free block below

  const bool low = xc != 0 && xi + xc == i;
  const MDWord ui = up ? Ld(up) : 0, uc = up ? Ld(up + 4) : 0;
  const bool high = up != nullptr && i + n == ui;
  if (low && high) {
    // X, B and U become one block at X's place.
    MByte *x = v.Block(xi);
    MByte *u = v.Block(ui);
    const MDWord total = xc + n + uc;
    St(x + kCount, total);
    St(up, xi);
    St(up + 4, total);
    v.Clear(u);
    v.Clear(b);
  } else if (low) {
    MByte *x = v.Block(xi);
    St(x + kCount, xc + n);
    St(link + 4, xc + n);
    v.Clear(b);
  } else if (high) {
    MByte *u = v.Block(ui);
    v.SetHeader(b, i, n + uc, Ld(u + kNext), Ld(u + kNext + 4));
    St(up, i);
    St(up + 4, n + uc);
    v.Clear(u);
  } else {
    St(b + kNext, xi);
    St(b + kNext + 4, xc);
    St(link, i);
    St(link + 4, n);
  }
}

// Finds the block of `payload` and checks its header against the unit range: it must start on
// a unit, below the tail, and say {its own index, a count that ends at or below the tail}.
inline bool LocateBlock(const View &v, const MVoid *payload, MDWord *index, MDWord *count) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(payload);
  const uintptr_t first = reinterpret_cast<uintptr_t>(v.base) + v.pay;
  if (a < first || (a - first) % kQvPoolUnit != 0) return false;
  const uintptr_t i = (a - first) / kQvPoolUnit;
  const MDWord tailIndex = Ld(v.hdr + kTailIndex);
  if (i >= tailIndex) return false;
  const MByte *b = v.Block(MDWord(i));
  const MDWord n = Ld(b + kCount);
  if (Ld(b + kIndex) != i || n == 0 || n > tailIndex - i) return false;
  *index = MDWord(i);
  *count = n;
  return true;
}

// True when the block is live: its next pair is clear and no free block overlaps it.
bool IsLive(const View &v, MDWord i, MDWord n) {
  const MByte *b = v.Block(i);
  if (Ld(b + kNext) != 0 || Ld(b + kNext + 4) != 0) return false;
  const MByte *link = v.HeadLink();
  for (MDWord xc = Ld(link + 4); xc != 0; xc = Ld(link + 4)) {
    const MDWord xi = Ld(link);
    if (xi < i) return xi + xc <= i;
    if (xi < i + n) return false;
    link = v.Block(xi) + kNext;
  }
  return true;
}

}  // namespace

MHandle QvPoolCreate(const QvPoolLayout &layout, MVoid *buffer, MDWord size) {
  if (buffer == nullptr) return nullptr;
  // The smallest header address h >= buffer for which every payload is kQvPoolAlign-aligned.
  const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t lead = uintptr_t(layout.headerBytes) + layout.blockBytes;
  const uintptr_t end = start + lead + (kQvPoolAlign - 1);
  if (end < start) return nullptr;
  const uintptr_t h = (end & ~uintptr_t(kQvPoolAlign - 1)) - lead;
  const uintptr_t skip = h - start;
  if (skip >= size) return nullptr;
  const MDWord usable = MDWord(size - skip) & ~MDWord(3);
  if (usable <= layout.headerBytes) return nullptr;
  MHandle pool = reinterpret_cast<MHandle>(h);
  MByte *hdr = static_cast<MByte *>(pool) + 4 * size_t(layout.headerWord);
  St(hdr + kTailIndex, 0);
  St(hdr + kTailCount, (usable - layout.headerBytes) / kQvPoolUnit);
  St(hdr + kHead, 0);
  St(hdr + kHead + 4, 0);
  return pool;
}

MVoid *QvPoolAlloc(const QvPoolLayout &layout, MHandle pool, MDWord size) {
  MDWord n;
  if (pool == nullptr || !UnitsFor(layout, size, &n)) return nullptr;
  if (QvTestAllocationShouldFail()) return nullptr;
  return AllocUnits(View(layout, pool), n);
}

MVoid QvPoolFree(const QvPoolLayout &layout, MHandle pool, MVoid *payload) {
  if (pool == nullptr || payload == nullptr) return;
  const View v(layout, pool);
  MDWord i, n;
  if (!LocateBlock(v, payload, &i, &n)) return;
  const MByte *b = v.Block(i);
  if (Ld(b + kNext) != 0 || Ld(b + kNext + 4) != 0) return;  // a free block, or not a block
  FreeUnits(v, i, n);
}

MVoid *QvPoolRealloc(const QvPoolLayout &layout, MHandle pool, MVoid *payload, MDWord size) {
  MDWord n2;
  if (pool == nullptr || payload == nullptr || !UnitsFor(layout, size, &n2)) return nullptr;
  if (QvTestAllocationShouldFail()) return nullptr;
  const View v(layout, pool);
  MDWord i, n;
  if (!LocateBlock(v, payload, &i, &n) || !IsLive(v, i, n)) return nullptr;
  if (n2 == n) return payload;
  if (n2 > n) {
    MVoid *grown = AllocUnits(v, n2);
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, payload, size_t(n) * kQvPoolUnit - v.pay);
    FreeUnits(v, i, n);
    return grown;
  }
  // Shrink in place: the spare units become a block of their own and are freed.
  St(v.Block(i) + kCount, n2);
  v.SetHeader(v.Block(i + n2), i + n2, n - n2, 0, 0);
  FreeUnits(v, i + n2, n - n2);
  return payload;
}

MBool QvPoolContains(const QvPoolLayout &layout, MHandle pool, const MVoid *address) {
  if (pool == nullptr || address == nullptr) return MFALSE;
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  const uintptr_t first = reinterpret_cast<uintptr_t>(pool) + layout.headerBytes;
  return a >= first && a - first < uintptr_t(QvPoolUnitCount(layout, pool)) * kQvPoolUnit;
}

MDWord QvPoolUnitCount(const QvPoolLayout &layout, MHandle pool) {
  if (pool == nullptr) return 0;
  const MByte *hdr = static_cast<const MByte *>(pool) + 4 * size_t(layout.headerWord);
  return Ld(hdr + kTailIndex) + Ld(hdr + kTailCount);
}
