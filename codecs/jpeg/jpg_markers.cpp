// Marker parser: reads the marker segments of a JPEG stream through the main bit reader and
// fills the decoder handle (frame, tables, restart interval, scans).
#include <string.h>

#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpeg/jpg_tables.h"

// Consumes the pending marker (the reader stands on its FF).
static MVoid take_marker(JpgBitReader *r) {
  // Steps over both marker bytes, or clamps to the end of the buffer when fewer than two bytes are
  // left, so that next never passes the data. Clearing marker makes the header loop search for a
  // new one.
  const MByte *end = r->buf + r->dataLen;
  r->next = (end - r->next >= 2) ? r->next + 2 : end;
  r->marker = 0;
}

// A segment length counts its own two bytes, so anything below 2 is malformed. Callers pass len -
// 2 on as the payload size, which therefore cannot be negative.
static MRESULT read_length(JpgBitReader *r, MInt32 *len) {
  *len = JpgHufReadWord(r);
  if (r->overrun || *len < 2) return JPG_ERR_DATA;
  return 0;
}

// Derives the frame's geometry from the sampling factors: block layout of an MCU, component sizes,
// the sampling mode and the MCU counts. It needs width, height, nf and each component's h, v and
// tq to be set, and returns an error for layouts the decoder does not handle.
MRESULT JpgDecSetFrameInfo(JpgDecoder *d) {
  // A lone component is not interleaved, so its MCU is one block whatever factors the stream
  // gives.
  if (d->nf == 1) {
    d->comp[0]->h = 1;
    d->comp[0]->v = 1;
  }
  MInt32 hmax = 0, vmax = 0, blocks = 0;
  for (MInt32 i = 0; i < d->nf; i++) {
    JpgComponent *c = d->comp[i];
    // The modulo checks below divide by these factors, so zero has to be refused first.
    if (c->h == 0 || c->v == 0) return JPG_ERR_UNSUPPORTED;
    if (c->h > hmax) hmax = c->h;
    if (c->v > vmax) vmax = c->v;
  }
  for (MInt32 i = 0; i < d->nf; i++) {
    JpgComponent *c = d->comp[i];
    // firstBlock is a running sum of block positions within an MCU. With factors 2x2, 1x1 and 1x1
    // the components start at 0, 4 and 5, and blocks ends as 6.
    c->firstBlock = blocks;
    c->dq = d->dqt[c->tq];
    blocks += c->h * c->v;
  }
  if (blocks > JPG_MAX_BLOCKS) return JPG_ERR_UNSUPPORTED;
  JpgComponent *c0 = d->comp[0];
  if (c0->h != hmax || c0->v != vmax) return JPG_ERR_UNSUPPORTED;
  for (MInt32 i = 1; i < d->nf; i++) {
    // Every factor divides the largest one, so that component sizes are whole fractions.
    if (hmax % d->comp[i]->h || vmax % d->comp[i]->v) return JPG_ERR_UNSUPPORTED;
  }
  if (d->nf == 3 && (d->comp[1]->h != d->comp[2]->h || d->comp[1]->v != d->comp[2]->v))
    return JPG_ERR_UNSUPPORTED;
  d->hmax = hmax;
  d->vmax = vmax;
  d->blocksPerMcu = blocks;
  for (MInt32 i = 0; i < d->nf; i++) {
    JpgComponent *c = d->comp[i];
    // The output size rounds down while the block counts below round up. For width 5 and factors 1
    // of 2, width becomes 2, but cw is 3, because the stream codes the rounded-up size.
    c->width = d->width * c->h / hmax;
    c->height = d->height * c->v / vmax;
    c->hs = c->h;
    c->vs = c->v;
    // Block counts from the standard's rounded-up component size.
    MInt32 cw = (d->width * c->h + hmax - 1) / hmax;
    MInt32 ch = (d->height * c->v + vmax - 1) / vmax;
    c->blocksW = (cw + 7) / 8;
    c->blocksH = (ch + 7) / 8;
  }
  MByte mode;
  if (d->nf == 1) {
    mode = 4;
  } else if (hmax > 2 || vmax > 2) {
    mode = 5;
  } else {
    // Both maxima are 1 or 2 here, so the index runs from 4 (1x1) to 8 (2x2).
    mode = jpg_yuvsample_tbl[hmax + 3 * vmax];
    // The largest factors alone do not settle the 2x2 case, so the block total does: 12 means
    // three full components, while 8 means 4 + 2 + 2, where the second component's factors tell
    // its direction. A total of 6 keeps the table's value.
    if (d->nf == 3 && hmax == 2 && vmax == 2) {
      if (blocks == 12) {
        mode = 3;
      } else if (blocks == 8 && d->comp[1]->h == 1) {
        mode = 1;
      } else if (blocks == 8 && d->comp[1]->v == 1) {
        mode = 2;
      }
    }
  }
  d->sampling = mode;
  d->outKind = JPG_OUT_SAMPLES;
  // Rounded up to whole MCUs: width 17 with hmax 2 gives (17 + 15) / 16 = 2.
  d->mcusAcross = (d->width + 8 * hmax - 1) / (8 * hmax);
  d->mcuRows = (d->height + 8 * vmax - 1) / (8 * vmax);
  return 0;
}

// Reads the frame header, checks it and hands over to JpgDecSetFrameInfo. A second frame header is
// an error, since tables and scans already refer to the first.
static MRESULT get_sof(JpgDecoder *d, MInt32 progressive) {
  JpgBitReader *r = d->reader;
  if (d->sofSeen) return JPG_ERR_DATA;
  d->progressive = progressive;
  MInt32 lf = JpgHufReadWord(r);
  MInt32 p = JpgHufReadByte(r);
  MInt32 y = JpgHufReadWord(r);
  MInt32 x = JpgHufReadWord(r);
  MInt32 nf = JpgHufReadByte(r);
  if (r->overrun) return JPG_ERR_DATA;
  // 12-bit samples are a valid feature this decoder does not have; other precisions are bad.
  if (p == 12 && lf == 8 + 3 * nf && x && y && nf) return JPG_ERR_UNSUPPORTED;
  if (p != 8 || lf != 8 + 3 * nf || x == 0 || y == 0 || nf == 0 || nf > 4) return JPG_ERR_DATA;
  if (nf == 4) return JPG_ERR_UNSUPPORTED;
  d->precision = p;
  d->width = x;
  d->height = y;
  // Keeps the coded height, which a later DNL segment is checked against.
  d->frameHeight = y;
  d->nf = nf;
  for (MInt32 i = 0; i < nf; i++) {
    JpgComponent *c = d->comp[i];
    c->id = JpgHufReadByte(r);
    MInt32 hv = JpgHufReadByte(r);
    c->tq = JpgHufReadByte(r);
    c->index = i;
    c->h = hv >> 4;
    c->v = hv & 15;
    if (r->overrun || c->tq > 3) return JPG_ERR_DATA;
    if (c->h > 4 || c->v > 4) return JPG_ERR_DATA;
  }
  d->sofSeen = 1;
  d->rgb = 0;
  if (nf == 3) {
    MInt32 a = d->comp[0]->id, b = d->comp[1]->id, c = d->comp[2]->id;
    // Component ids spelling R, G, B in either case are the only sign used here that the data is
    // RGB.
    if ((a == 'R' || a == 'r') && (b == 'G' || b == 'g') && (c == 'B' || c == 'b')) d->rgb = 1;
  }
  return JpgDecSetFrameInfo(d);
}

// Reads one or more quantization tables from a single segment; the tables must fill it exactly.
static MRESULT get_dqt(JpgDecoder *d, MInt32 len) {
  JpgBitReader *r = d->reader;
  MInt32 remain = len - 2;
  while (remain > 0) {
    MInt32 pqtq = JpgHufReadByte(r);
    if (r->overrun) return JPG_ERR_DATA;
    MInt32 tq = pqtq & 15;
    MInt32 wide = pqtq >> 4;
    if (tq > 3) return JPG_ERR_DATA;
    // One selector byte plus 64 entries of one or two bytes each.
    MInt32 need = wide ? 129 : 65;
    if (remain < need) return JPG_ERR_DATA;
    MUInt16 *qt = d->qt[tq];
    for (MInt32 i = 0; i < 64; i++) {
      MInt32 v = wide ? JpgHufReadWord(r) : JpgHufReadByte(r);
      // Entries arrive in zigzag order and are stored at their natural position in the block.
      qt[jpg_natural_order[i]] = (MUInt16)v;
    }
    if (r->overrun) return JPG_ERR_DATA;
    JpgDecSetDeQuantScale(d, tq);
    remain -= need;
  }
  if (remain != 0) return JPG_ERR_DATA;
  d->dqtSeen = 1;
  return 0;
}

// Reads one or more Huffman tables. Each takes 17 bytes, a selector and 16 code-length counts,
// followed by as many symbols as the counts add up to.
static MRESULT get_dht(JpgDecoder *d, MInt32 len) {
  JpgBitReader *r = d->reader;
  MInt32 remain = len - 2;
  if (remain >= 1 && remain <= 16) return JPG_ERR_DATA;
  while (remain > 16) {
    MInt32 tc = JpgHufReadByte(r);
    MInt32 ac = (tc & 0x10) != 0;
    // One range check covers bad selectors too: 0x11 gives AC table 1, whereas 0x21 has no AC bit
    // and 0x31 leaves 33, both above 3.
    MInt32 index = ac ? tc - 16 : tc;
    if (r->overrun || index > 3 || index < 0) return JPG_ERR_DATA;
    JpgHuffSpec *huff = ac ? d->acSpec[index] : d->dcSpec[index];
    MInt32 sum = 0;
    huff->bits[0] = 0;
    for (MInt32 l = 1; l <= 16; l++) {
      huff->bits[l] = (MByte)JpgHufReadByte(r);
      sum += huff->bits[l];
    }
    // The symbols must fit in what remains of the segment and, at 256 at most, in vals.
    if (r->overrun || sum > remain - 17 || sum > 256) return JPG_ERR_DATA;
    memset(huff->vals, 0, sizeof(huff->vals));
    for (MInt32 i = 0; i < sum; i++) huff->vals[i] = (MByte)JpgHufReadByte(r);
    if (r->overrun) return JPG_ERR_DATA;
    huff->built = 0;
    MRESULT res = JpgDecSetHuffTable(d, index, ac);
    if (res) return res;
    remain -= 17 + sum;
  }
  if (remain != 0) return JPG_ERR_DATA;
  d->dhtSeen = 1;
  return 0;
}

// Checks that the tables a scan will use are defined. In progressive mode a first DC scan needs
// only DC tables, an AC scan only AC tables, and a DC refinement neither, because it reads plain
// bits. Sequential scans need both.
MRESULT JpgDecCheckScanTables(JpgDecoder *d) {
  JpgBitReader *r = d->reader;
  MInt32 needDC = 1, needAC = 1;
  if (d->progressive) {
    needDC = r->ss == 0 && r->ah == 0;
    needAC = r->ss > 0;
  }
  for (MInt32 i = 0; i < d->ns; i++) {
    JpgComponent *c = d->scanComp[i];
    if (needDC && !r->dc[c->td]) return JPG_ERR_DATA;
    if (needAC && !r->ac[c->ta]) return JPG_ERR_DATA;
  }
  return 0;
}

// Reads a scan header into the main reader and the handle. Sets done for a sequential scan holding
// all components, which can be decoded directly; otherwise the scan is stored as a record and
// parsing goes on.
static MRESULT get_sos(JpgDecoder *d, MInt32 *done) {
  JpgBitReader *r = d->reader;
  *done = 0;
  if (!d->sofSeen) return JPG_ERR_DATA;
  MInt32 ls = JpgHufReadWord(r);
  MInt32 ns = JpgHufReadByte(r);
  if (r->overrun || ns == 0 || ns > 4 || ls != 6 + 2 * ns) return JPG_ERR_DATA;
  if (ns > d->nf) return JPG_ERR_DATA;
  for (MInt32 i = 0; i < ns; i++) {
    MInt32 cs = JpgHufReadByte(r);
    MInt32 t = JpgHufReadByte(r);
    if (r->overrun) return JPG_ERR_DATA;
    JpgComponent *c = nullptr;
    for (MInt32 k = 0; k < d->nf; k++) {
      if (d->comp[k]->id == cs) {
        c = d->comp[k];
        break;
      }
    }
    if (!c) return JPG_ERR_DATA;
    for (MInt32 k = 0; k < i; k++) {
      if (d->scanComp[k] == c) return JPG_ERR_DATA;  // a component twice in one scan
    }
    c->td = t >> 4;
    c->ta = t & 15;
    // The limit comes from the SOF type: two tables of each class for baseline, four otherwise.
    if (c->td >= d->tableLimit || c->ta >= d->tableLimit) return JPG_ERR_DATA;
    d->scanComp[i] = c;
  }
  MInt32 ss = JpgHufReadByte(r);
  MInt32 se = JpgHufReadByte(r);
  MInt32 a = JpgHufReadByte(r);
  if (r->overrun) return JPG_ERR_DATA;
  d->ns = ns;
  r->ss = ss;
  r->ah = a >> 4;
  r->al = a & 15;
  if (d->progressive) {
    // A progressive scan is either DC only (0 to 0) or an AC band of a single component. So 1 to 5
    // with one component passes, and 0 to 5 fails.
    if (se > 63 || ss > se || (ss == 0 && se != 0) || (ss > 0 && ns != 1) || r->ah > 13 ||
        r->al > 13)
      return JPG_ERR_DATA;
  }
  // Sequential scans always carry whole blocks; their limit follows the output scale.
  r->limit = d->progressive ? se : jpg_scalese_tbl[d->shift];
  r->rstLeft = r->rstInterval;
  d->state = JPG_STATE_SCAN_FOUND;
  r->marker = 0;
  r->eobrun = 0;
  r->rstNext = 0;
  if (d->mode == JPG_MODE_SEQUENTIAL) {
    r->scanStart = JpgHufBitPos(r);
    // A first scan without all components means that more must follow, so the image switches to
    // the record-based path.
    if (ns < d->nf) d->mode = JPG_MODE_MULTISCAN;
  }
  MRESULT res = JpgDecCheckScanTables(d);
  if (res) return res;
  res = JpgDecSetScanInfo(d);
  if (res) return res;
  d->scanCount++;
  if (d->mode == JPG_MODE_SEQUENTIAL) {
    *done = 1;
    return 0;
  }
  // Every record costs memory and work per row, so the number of scans is bounded.
  if (d->scanCount > JPG_MAX_SCANS) return JPG_ERR_DATA;
  return JpgDecMakeScanRecord(d);
}

// Runs through the segments until a directly decodable scan or the end of the image. For
// progressive and multi-scan images it therefore collects all scan records before any row is
// decoded.
MRESULT JpgDecReadHeader(JpgDecoder *d) {
  JpgBitReader *r = d->reader;
  JpgHufAlign(r);
  for (;;) {
    if (!r->marker) {
      MRESULT res = NextMarker(r);
      if (res) return res;
    }
    MInt32 m = r->marker;
    take_marker(r);
    // Markers ahead of SOI are dropped, so leading junk does not stop the parse.
    if (!d->soiSeen) {
      if (m == 0xD8) {
        d->soiSeen = 1;
        r->rstInterval = 0;
      }
      continue;
    }
    MInt32 len = 0;
    MRESULT res = 0;
    // TEM and the restart markers carry no length field, so nothing may be read after them.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
    if (m < 0xC0) return JPG_ERR_UNSUPPORTED;
    switch (m) {
      case 0xC0:
        d->tableLimit = 2;
        res = get_sof(d, 0);
        break;
      case 0xC1:
        d->tableLimit = 4;
        res = get_sof(d, 0);
        break;
      case 0xC2:
        d->tableLimit = 4;
        d->mode = JPG_MODE_PROGRESSIVE;
        res = get_sof(d, 1);
        break;
      case 0xC4:
        res = read_length(r, &len);
        if (!res) res = get_dht(d, len);
        break;
      case 0xCC:
        return JPG_ERR_UNSUPPORTED;
      case 0xD8:
        return JPG_ERR_DATA;
      case 0xD9:
        d->state = JPG_STATE_END;
        return 0;
      case 0xDA: {
        if (d->mode == JPG_MODE_SEQUENTIAL && d->scanCount > 0) {
          // A further scan after a complete single-scan image: the image is done.
          d->state = JPG_STATE_END;
          return 0;
        }
        MInt32 done = 0;
        res = get_sos(d, &done);
        if (res) return res;
        if (done) return 0;
        break;
      }
      case 0xDB:
        res = read_length(r, &len);
        if (!res) res = get_dqt(d, len);
        break;
      // DNL and DRI share one layout: length 4 and a single 16-bit value.
      case 0xDC:
      case 0xDD: {
        res = read_length(r, &len);
        if (res) break;
        if (len != 4) return JPG_ERR_DATA;
        MInt32 v = JpgHufReadWord(r);
        if (r->overrun) return JPG_ERR_DATA;
        if (m == 0xDD) {
          r->rstInterval = v;
        } else if (v > 0 && v <= d->frameHeight) {
          // The frame geometry stays as the SOF gave it; a smaller height only cuts output.
          d->height = v;
          for (MInt32 i = 0; i < d->nf; i++)
            d->comp[i]->height = v * d->comp[i]->v / (d->vmax ? d->vmax : 1);
        }
        break;
      }
      case 0xDE:
      case 0xDF:
        return JPG_ERR_UNSUPPORTED;
      case 0xFE:
        res = read_length(r, &len);
        if (!res) JpgHufSkip(r, len - 2);
        break;
      default:
        if (m >= 0xE0 && m <= 0xEF) {
          res = read_length(r, &len);
          if (!res) JpgHufSkip(r, len - 2);
        } else if (m >= 0xF0 && m <= 0xFD) {
          return JPG_ERR_UNSUPPORTED;
        } else {
          // SOF3, SOF5 to SOF15 (other frame types, arithmetic coding) and JPG.
          d->mode = JPG_MODE_UNSUPPORTED;
          return JPG_ERR_UNSUPPORTED;
        }
        break;
    }
    if (res) return res;
    if (r->overrun) return JPG_ERR_DATA;
  }
}
