// Test helpers of the code generator: disassembly of generated words with the cross objdump,
// normalised so that words compare by meaning, and small generated functions run on 32-bit ARM.
#ifndef QVUI_EFFECTS_MIP_DYN_TEST_UTIL_H
#define QVUI_EFFECTS_MIP_DYN_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/compiler.h"
#include "qvui/qvkernel.h"

namespace mipdyn {

// Turns "#a, r" (an 8-bit value rotated right by r) into "#value" and drops comments and the
// symbolic targets objdump adds, so that two spellings of one word compare equal.
inline std::string Normalise(std::string s) {
  for (char &c : s)
    if (c == '\t') c = ' ';
  const size_t lt = s.find(" <");
  if (lt != std::string::npos) s.resize(lt);
  const size_t at = s.find(" @");
  std::string comment;
  if (at != std::string::npos) {
    comment = s.substr(at + 2);
    s.resize(at);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // A trailing immediate of a data-processing word: "#value" or "#imm, rot", printed as its
  // unsigned value.
  const size_t h = s.rfind('#');
  if (h != std::string::npos && s.find(']') == std::string::npos) {
    long imm = 0;
    unsigned long rot = 0;
    char tail[8];
    const int n = std::sscanf(s.c_str() + h, "#%ld, %lu%1s", &imm, &rot, tail);
    if (n == 1 || n == 2) {
      unsigned long v = (unsigned long)imm & 0xFFFFFFFFul;
      if (n == 2) v = rot ? ((v >> rot) | (v << (32 - rot))) & 0xFFFFFFFFul : v;
      s = s.substr(0, h) + "#" + std::to_string(v);
    }
  }
  (void)comment;
  return s;
}

// Disassembles words placed at address 0 onwards; one normalised line per word. `arch` is an
// objdump machine ("arm", "armv5te").
inline std::vector<std::string> Disassemble(const std::vector<MUInt32> &words,
                                            const char *arch = "arm") {
  std::vector<std::string> out;
  char path[] = "/tmp/qvui_dynXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return out;
  FILE *f = fdopen(fd, "wb");
  for (MUInt32 w : words) {
    const unsigned char b[4] = {MByte(w), MByte(w >> 8), MByte(w >> 16), MByte(w >> 24)};
    std::fwrite(b, 1, 4, f);
  }
  std::fclose(f);
  const std::string cmd = std::string("arm-linux-gnueabihf-objdump -D -b binary -m") + arch +
                          " -M reg-names-raw " + path + " 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (p) {
    char line[512];
    bool body = false;
    while (std::fgets(line, sizeof line, p)) {
      std::string l(line);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      if (l.find("<.data>:") != std::string::npos) {
        body = true;
        continue;
      }
      if (!body) continue;
      // "   4:	e1a06083 	lsl	r6, r3, #1"
      const size_t c1 = l.find(":\t");
      if (c1 == std::string::npos) continue;
      const size_t c2 = l.find('\t', c1 + 2);
      out.push_back(c2 == std::string::npos ? std::string("?") : Normalise(l.substr(c2 + 1)));
    }
    pclose(p);
  }
  std::remove(path);
  return out;
}

// Generated words made executable; the buffer is freed with the object.
struct Code {
  MCodeBuffer *buf = nullptr;
  void *entry = nullptr;
  explicit Code(const std::vector<MUInt32> &words) {
    buf = MCodeAlloc(MDWord(words.size() * 4));
    if (!buf) return;
    void *p = MCodeLock(buf, MDWord(words.size() * 4));
    if (!p) return;
    std::memcpy(p, words.data(), words.size() * 4);
    if (MCodeUnlock(buf, MDWord(words.size() * 4)) == 0) entry = p;
  }
  ~Code() { MCodeFree(buf); }
  Code(const Code &) = delete;
  Code &operator=(const Code &) = delete;
  template <class F>
  F As() const {
    F f;
    std::memcpy(&f, &entry, sizeof f);
    return f;
  }
};

// Runs an emitter in both passes into a vector; the counting pass's count must match.
template <class F>
std::vector<MUInt32> Emit(F &&emit) {
  MDynState st{0, nullptr, 14, 0};
  emit(&st);
  const MUInt32 counted = st.count;
  std::vector<MUInt32> words(counted + 1, 0xDEADBEEFu);
  st = MDynState{0, words.data(), 14, 0};
  emit(&st);
  EXPECT_EQ(st.count, counted) << "the two passes count differently";
  EXPECT_EQ(st.cur, words.data() + counted);
  EXPECT_EQ(words[counted], 0xDEADBEEFu) << "the emitting pass wrote past its count";
  words.resize(counted);
  return words;
}

}  // namespace mipdyn

#endif
