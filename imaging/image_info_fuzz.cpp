// libFuzzer target: format sniffing over arbitrary bytes in a memory stream, in both sniffer
// modes and with the GIF image count, from a start position the input chooses; the stream must
// come back to that position.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <vector>

#include "qvui/qvimginfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  if (copy.empty()) copy.push_back(0);
  MStream s = MStreamOpenFromMemoryBlock(copy.data(), (MInt32)size);
  if (s == nullptr) return 0;
  const MInt32 start = size > 0 ? (MInt32)(data[size - 1] % (size + 1)) : 0;
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, start);
  const MInt32 here = MStreamTell(s);
  MUInt32 type = 0;
  MSIZE dims{0, 0};
  MInt32 kind = 0, depth = 0;
  MdUtilsGetImgInfoEx(s, &type, &dims, &kind, &depth);
  if (MStreamTell(s) != here) abort();
  MdUtilsGetImgInfo(s, &type, nullptr, nullptr);
  MdUtilsGetThumbImgInfoEx(s, &type, &dims, &kind, &depth);
  if (MStreamTell(s) != here) abort();
  MImgGetFileInfo(nullptr, s, &type, &dims, &kind, &depth);
  if (MStreamTell(s) != here) abort();
  MStreamClose(s);
  return 0;
}
