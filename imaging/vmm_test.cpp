// The paging memory manager: swap-out order and counters, limits, the storage folder's files
// (inside the folder, mode 0600, never through a link, gone after destroy) and a randomized run
// against a byte-array model.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "md_file_support.h"
#include "qvui/qvvmm.h"

namespace {

// Names starting with a dot are skipped, which also removes "." and "..". A folder that cannot be
// opened gives the same empty list as an empty one.
std::vector<std::string> Files(const std::string &dir) {
  std::vector<std::string> out;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') out.push_back(e->d_name);
  closedir(d);
  return out;
}

// Owns one manager for the length of a test. A test that destroys it early sets m to null, which
// VMM_Destroy accepts. The helpers use EXPECT, so after a failed call they return null and the
// test goes on.
struct Manager {
  VMMManager *m = nullptr;
  Manager() { EXPECT_EQ(VMM_Create(nullptr, &m), 0u); }
  ~Manager() { VMM_Destroy(m); }
  VMMBlock *Alloc(MUInt32 size, MInt32 priority = 2) {
    VMMBlock *b = nullptr;
    EXPECT_EQ(VMM_Alloc(m, size, priority, &b), 0u);
    return b;
  }
  MByte *Lock(VMMBlock *b) {
    MVoid *p = nullptr;
    EXPECT_EQ(VMM_Lock(m, b, &p), 0u);
    return static_cast<MByte *>(p);
  }
  // Uses the totals, which VMM_ReadWriteReset does not clear.
  MUInt32 Written() {
    MUInt32 r = 0, w = 0;
    VMM_ReadWriteGetTotalBytes(m, &r, &w);
    return w;
  }
};

TEST(Vmm, WithoutStorageALockNeedingRoomFails) {
  Manager v;
  ASSERT_EQ(VMM_SetMaxMem(v.m, 100), 0u);
  // Both allocations succeed under a limit of 100 because a block takes no memory until it is
  // locked.
  VMMBlock *a = v.Alloc(60), *b = v.Alloc(60);
  v.Lock(a);
  VMM_Unlock(v.m, a, MFALSE);
  MVoid *p = nullptr;
  // Block a is unlocked but has no file path, so it cannot be evicted: 40 bytes are free and 60
  // are needed.
  EXPECT_EQ(VMM_Lock(v.m, b, &p), 4u);
  EXPECT_EQ(v.Written(), 0u);
  EXPECT_EQ(VMM_IsSetStorageSpace(v.m), MFALSE);
  VMMBlock *big = nullptr;
  EXPECT_EQ(VMM_Alloc(v.m, 101, 0, &big), 4u);
  EXPECT_EQ(VMM_Alloc(v.m, 0, 0, &big), 2u);
  // There is room for 10 bytes, so it is the priority that is refused: the valid ones are 0 to 4.
  EXPECT_EQ(VMM_Alloc(v.m, 10, 5, &big), 2u);
}

TEST(Vmm, SwapOutAndReadBack) {
  qvtest::TempDir dir;
  Manager v;
  ASSERT_EQ(VMM_SetStoragePath(v.m, dir.path.c_str()), 0u);
  // A second folder is refused even when it is the same one.
  EXPECT_EQ(VMM_SetStoragePath(v.m, dir.path.c_str()), 5u);
  EXPECT_EQ(VMM_IsSetStorageSpace(v.m), MTRUE);
  EXPECT_TRUE(Files(dir.path).empty());  // the probe is gone
  ASSERT_EQ(VMM_SetMaxMem(v.m, 100), 0u);
  VMMBlock *a = v.Alloc(60), *b = v.Alloc(60);
  MByte *pa = v.Lock(a);
  for (int i = 0; i < 60; ++i) pa[i] = MByte(i * 3);
  VMM_Unlock(v.m, a, MTRUE);
  // Needs 60 bytes with 40 free, which pushes a out.
  v.Lock(b);
  // The first block went to its file inside the folder, mode 0600.
  const std::vector<std::string> files = Files(dir.path);
  ASSERT_EQ(files.size(), 1u);
  struct stat st;
  ASSERT_EQ(stat((dir / files[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 60);
  VMMInfo info{};
  ASSERT_EQ(VMM_GetInfo(v.m, &info), 0u);
  // Only b is resident and it is locked; a exists only in its file. Each of the three figures is
  // therefore one block of 60.
  EXPECT_EQ(info.memoryInUse, 60u);
  EXPECT_EQ(info.bytesInFiles, 60u);
  EXPECT_EQ(info.lockedBytes, 60u);
  VMM_Unlock(v.m, b, MTRUE);
  pa = v.Lock(a);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(pa[i], MByte(i * 3)) << i;
  MUInt32 read = 0, written = 0;
  VMM_ReadWriteGetBytes(v.m, &read, &written);
  // One read, of a, and two writes: a when b was locked, then b when a was locked again.
  EXPECT_EQ(read, 60u);
  EXPECT_EQ(written, 120u);
  VMM_ReadWriteReset(v.m);
  VMM_ReadWriteGetBytes(v.m, &read, &written);
  EXPECT_EQ(read + written, 0u);
  VMM_Destroy(v.m);
  v.m = nullptr;
  EXPECT_TRUE(Files(dir.path).empty());
}

TEST(Vmm, UnmodifiedBlocksAreWrittenOnce) {
  qvtest::TempDir dir;
  Manager v;
  // The trailing slash also exercises the separator choice when file names are built.
  ASSERT_EQ(VMM_SetStoragePath(v.m, (dir.path + "/").c_str()), 0u);
  VMM_SetMaxMem(v.m, 100);
  VMMBlock *a = v.Alloc(60), *b = v.Alloc(60);
  for (int round = 0; round < 3; ++round) {
    v.Lock(a);
    VMM_Unlock(v.m, a, MFALSE);
    v.Lock(b);
    VMM_Unlock(v.m, b, MFALSE);
  }
  // The first lock of b writes a, and the second lock of a writes b. From then on both have a
  // current file, so the later evictions only free memory.
  EXPECT_EQ(v.Written(), 120u);  // each block once
  v.Lock(a);
  VMM_Unlock(v.m, a, MTRUE);  // modified: its file copy is dropped
  v.Lock(b);
  // Locking b evicts a, whose copy was dropped, so its 60 bytes are written again: 120 + 60.
  EXPECT_EQ(v.Written(), 180u);
}

// Blocks a and b, 10 bytes each, are locked in that order, so b is the more recently used.
// Different priorities send out the lower one. At equal priority 1 the older a goes, while at 3
// the newer b goes.
TEST(Vmm, LowerPrioritiesGoFirst) {
  struct {
    MInt32 pa, pb;
    bool aFirst;
  } cases[] = {{0, 4, true}, {4, 0, false}, {1, 1, true}, {3, 3, false}};
  for (const auto &c : cases) {
    qvtest::TempDir dir;
    Manager v;
    ASSERT_EQ(VMM_SetStoragePath(v.m, dir.path.c_str()), 0u);
    VMM_SetMaxMem(v.m, 30);
    VMMBlock *a = v.Alloc(10, c.pa), *b = v.Alloc(10, c.pb), *x = v.Alloc(20, 2);
    v.Lock(a);
    VMM_Unlock(v.m, a, MTRUE);
    v.Lock(b);
    VMM_Unlock(v.m, b, MTRUE);
    // With 20 bytes resident the target is 30 - 20 = 10, so evicting a single block is enough.
    v.Lock(x);  // room for 20 of 30: one of the two goes
    VMMInfo info{};
    VMM_GetInfo(v.m, &info);
    EXPECT_EQ(info.bytesInFiles, 10u);
    // The one still resident locks without a read.
    VMM_ReadWriteReset(v.m);
    v.Lock(c.aFirst ? b : a);
    // Starts at 1 so that the expected 0 can only come from the call.
    MUInt32 read = 1;
    VMM_ReadWriteGetBytes(v.m, &read, nullptr);
    EXPECT_EQ(read, 0u) << c.pa << " " << c.pb;
  }
}

TEST(Vmm, StorageFolderThatCannotBeWritten) {
  Manager v;
  EXPECT_EQ(VMM_SetStoragePath(v.m, "/no/such/folder"), 0x1008u);
  EXPECT_EQ(VMM_IsSetStorageSpace(v.m), MFALSE);
  EXPECT_EQ(VMM_SetStoragePath(v.m, ""), 2u);
  qvtest::TempDir dir;
  // The failed attempts left no folder set, so a usable one is still accepted.
  EXPECT_EQ(VMM_SetStoragePath(v.m, dir.path.c_str()), 0u);
}

TEST(Vmm, TwoManagersShareAFolder) {
  qvtest::TempDir dir;
  Manager one, two;
  ASSERT_EQ(VMM_SetStoragePath(one.m, dir.path.c_str()), 0u);
  // A limit of 10 holds exactly one block, so each lock of the other block forces a swap.
  VMM_SetMaxMem(one.m, 10);
  VMMBlock *a1 = one.Alloc(10), *b1 = one.Alloc(10);
  MByte *p = one.Lock(a1);
  memset(p, 1, 10);
  VMM_Unlock(one.m, a1, MTRUE);
  one.Lock(b1);  // a1 is in its file now
  VMM_Unlock(one.m, b1, MTRUE);
  // The second manager's probe of the folder leaves the first one's file alone.
  ASSERT_EQ(VMM_SetStoragePath(two.m, dir.path.c_str()), 0u);
  VMM_SetMaxMem(two.m, 10);
  EXPECT_EQ(one.Lock(a1)[0], 1);
  // Unlocked as unmodified, a1 keeps its file, which is one of the three counted below.
  VMM_Unlock(one.m, a1, MFALSE);
  VMMBlock *a2 = two.Alloc(10), *b2 = two.Alloc(10);
  p = two.Lock(a2);
  memset(p, 2, 10);
  VMM_Unlock(two.m, a2, MTRUE);
  // b1 is read back but its file stays while it is unmodified, and a1 is evicted without a write.
  // Locking b2 then writes a2, which makes three files.
  one.Lock(b1);
  two.Lock(b2);
  ASSERT_EQ(Files(dir.path).size(), 3u);  // names of their own: a1, b1 and a2
  // Marking b1 as modified drops its file, so the next lock of a1 has to write b1 afresh.
  VMM_Unlock(one.m, b1, MTRUE);
  VMM_Unlock(two.m, b2, MTRUE);
  EXPECT_EQ(one.Lock(a1)[0], 1);
  EXPECT_EQ(two.Lock(a2)[0], 2);
}

TEST(Vmm, ALinkAtABlocksFileNameIsNotWrittenThrough) {
  qvtest::TempDir dir;
  Manager v;
  ASSERT_EQ(VMM_SetStoragePath(v.m, dir.path.c_str()), 0u);
  VMM_SetMaxMem(v.m, 10);
  // The blocks take indexes 0 and 1 in order of allocation, which the test uses to work out b's
  // file name.
  VMMBlock *a = v.Alloc(10), *b = v.Alloc(10);
  v.Lock(a);
  VMM_Unlock(v.m, a, MTRUE);
  MByte *p = v.Lock(b);  // a goes to its file (index 0)
  memset(p, 7, 10);
  VMM_Unlock(v.m, b, MTRUE);
  const std::vector<std::string> files = Files(dir.path);
  ASSERT_EQ(files.size(), 1u);
  std::string name = files[0];
  // Searched from the end, because only the last match is sure to be the index and not part of the
  // tag.
  const size_t at = name.rfind("_0.tmp");
  ASSERT_NE(at, std::string::npos);
  name.replace(at, 6, "_1.tmp");  // b's file, not written yet
  const std::string victim = dir / "victim";
  FILE *f = fopen(victim.c_str(), "wb");
  fputs("keep", f);
  fclose(f);
  ASSERT_EQ(symlink(victim.c_str(), (dir / name).c_str()), 0);
  // Writing b first unlinks its path, which removes the link itself and not the file it points to,
  // and then creates a regular file there.
  v.Lock(a);  // b goes to its file
  EXPECT_EQ(qvtest::ReadFile(victim), qvtest::Bytes({'k', 'e', 'e', 'p'}));
  struct stat st;
  // lstat looks at the name itself; stat would follow a link and hide it.
  ASSERT_EQ(lstat((dir / name).c_str(), &st), 0);
  EXPECT_FALSE(S_ISLNK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  VMM_Unlock(v.m, a, MTRUE);
  EXPECT_EQ(v.Lock(b)[0], 7);
}

TEST(Vmm, LimitsAddUpInSixtyFourBits) {
  Manager v;
  VMM_SetStorageSpace(v.m, 0xFFFFFFF0u);
  VMM_SetMaxMem(v.m, 0xFFFFFFF0u);
  // The unsigned 32-bit sum of the limits wraps to a small number; in 64 bits there is room.
  VMMBlock *b = nullptr;
  // The block is never locked, so the test does not need 2 GB of memory.
  EXPECT_EQ(VMM_Alloc(v.m, 0x7FFFFFF0u, 0, &b), 0u);
  VMM_SetMaxMem(v.m, 16);
  VMM_SetStorageSpace(v.m, 0);
  // 17 exceeds the memory limit of 16, which is refused whatever the storage space is.
  EXPECT_EQ(VMM_Alloc(v.m, 17, 0, &b), 4u);
}

// Up to 12 blocks of at most 150 bytes can reach 1800 bytes against a limit of 600, so blocks keep
// moving to files and back. The model holds the bytes each block must show at its next lock.
TEST(Vmm, RandomRunAgainstAModel) {
  qvtest::TempDir dir;
  Manager v;
  ASSERT_EQ(VMM_SetStoragePath(v.m, dir.path.c_str()), 0u);
  VMM_SetMaxMem(v.m, 600);
  std::mt19937 rnd(12345);
  std::map<VMMBlock *, std::vector<MByte>> model;
  std::map<VMMBlock *, bool> locked;
  for (int step = 0; step < 3000; ++step) {
    const int op = int(rnd() % 10);
    if (op < 2 && model.size() < 12) {
      VMMBlock *b = nullptr;
      const MUInt32 size = 1 + rnd() % 150;
      if (VMM_Alloc(v.m, size, MInt32(rnd() % 5), &b) == 0) {
        model[b] = std::vector<MByte>(size, 0);
        locked[b] = false;
        // A new block has no defined content: give it some.
        MVoid *p = nullptr;
        if (VMM_Lock2(v.m, b, &p) == 0) {
          memset(p, 0, size);
          VMM_Unlock(v.m, b, MTRUE);
        } else {
          // Blocks kept locked can leave no room. Without a first fill the content would be
          // undefined and could not be compared, so the block is given up.
          VMM_Free(v.m, b);
          model.erase(b);
          locked.erase(b);
        }
      }
    } else if (model.empty()) {
      continue;
    } else {
      auto it = model.begin();
      std::advance(it, long(rnd() % model.size()));
      VMMBlock *b = it->first;
      if (op == 2) {
        if (locked[b]) VMM_Unlock(v.m, b, MFALSE);
        ASSERT_EQ(VMM_Free(v.m, b), 0u);
        model.erase(b);
        locked.erase(b);
      } else if (op < 7 && !locked[b]) {
        MVoid *p = nullptr;
        const MRESULT r = VMM_Lock(v.m, b, &p);
        // Nothing was changed, so the model still matches and the step can be skipped.
        if (r == 4) continue;  // no room while others are locked
        ASSERT_EQ(r, 0u);
        ASSERT_EQ(0, memcmp(p, it->second.data(), it->second.size())) << "step " << step;
        const bool modify = rnd() % 2;
        if (modify)
          for (MByte &x : it->second) x = MByte(rnd());
        // The model changes first and is then copied into the block, so both agree whether or not
        // this step modified it.
        memcpy(p, it->second.data(), it->second.size());
        if (rnd() % 3 == 0) {
          // Some blocks stay locked over later steps, so eviction has to work around them.
          locked[b] = true;
        } else {
          VMM_Unlock(v.m, b, modify ? MTRUE : MFALSE);
        }
      } else if (locked[b]) {
        // Whether the bytes changed while the lock was held is not recorded, so the block is
        // always unlocked as modified.
        VMM_Unlock(v.m, b, MTRUE);
        locked[b] = false;
      } else {
        // Reached by an unlocked block when op is 7 or more, or below 2 with 12 blocks already
        // present.
        VMM_SetPriority(v.m, b, MInt32(rnd() % 5));
      }
    }
  }
  VMM_Destroy(v.m);
  v.m = nullptr;
  EXPECT_TRUE(Files(dir.path).empty());
}

TEST(Vmm, FailingEachAllocationLeaksNothing) {
  qvtest::TempDir dir;
  // The lambda reports whether every step worked. Once the manager exists, VMM_Destroy runs on
  // each path, including those where a step failed halfway.
  const int runs = qvtest::FailEachAllocation([&] {
    VMMManager *m = nullptr;
    if (VMM_Create(nullptr, &m) != 0) return false;
    bool ok = VMM_SetStoragePath(m, dir.path.c_str()) == 0;
    VMMBlock *a = nullptr, *b = nullptr;
    MVoid *p = nullptr;
    ok = ok && VMM_SetMaxMem(m, 20) == 0 && VMM_Alloc(m, 20, 0, &a) == 0 &&
         VMM_Alloc(m, 20, 0, &b) == 0 && VMM_Lock(m, a, &p) == 0;
    if (ok) VMM_Unlock(m, a, MTRUE);
    // With a limit of 20, locking b evicts a, so the file path of the code is covered too.
    ok = ok && VMM_Lock(m, b, &p) == 0;
    VMM_Destroy(m);
    return ok;
  });
  // A full run makes nine MMemAlloc calls in the manager alone: itself, the folder, the probe
  // name, two blocks with a path each and two block memories.
  EXPECT_GT(runs, 3);
  EXPECT_TRUE(Files(dir.path).empty());
}

}  // namespace
