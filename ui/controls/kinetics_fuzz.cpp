// Fuzz target for the kinetics: the bytes drive a gesture recogniser and a trackball with host
// touch records, clock ticks, time steps and trackball calls, and build motion models from raw
// parameter words. Checks beyond the sanitizers: flick and drop speeds stay within +-16000, the
// trackball's position within its outer range, and every model with a duration stops by the
// first query after it.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/qv_testhooks.h"
#include "ui/controls/dmpm_model.h"
#include "ui/controls/uitb_trackball.h"
#include "ui/controls/uitg_gesture.h"

namespace {

// Turns the input into values in sequence. Reading past the end gives 0 instead of failing, so an
// operation cut off in the middle still completes; loops must ask More() to finish.
class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t U8() { return p_ < end_ ? *p_++ : 0; }
  uint16_t U16() { return (uint16_t)(U8() | (U8() << 8)); }
  int32_t I32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)U8() << (8 * i);
    return (int32_t)v;
  }
  // Mostly small values, sometimes any 32-bit value.
  int32_t Value() {
    // The first byte picks the kind: 192 of 256 values give a signed 16-bit number, 48 give a
    // multiple of 1000 from -128000 to 127000, and 16 give a full 32-bit word.
    const uint8_t kind = U8();
    if (kind < 0xC0) return (int32_t)(int16_t)U16();
    if (kind < 0xF0) return (int32_t)(int8_t)U8() * 1000;
    return I32();
  }

 private:
  const uint8_t *p_;
  const uint8_t *end_;
};

// The one clock of the run: it stamps touch records, times the trackball's steps and starts the
// models. It moves only by amounts taken from the input, so a run can be repeated exactly.
MDWord s_now;
MDWord Clock(MVoid *) {
  return s_now;
}

// Traps in any build, unlike an assert, so a broken rule ends the process and the fuzzer keeps the
// input.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Reads the low half as a signed number: 0xFFFF becomes -1.
MInt16 Low(intptr_t p) {
  return (MInt16)(MUInt16)((MDWord)p & 0xFFFFu);
}
MInt16 High(intptr_t p) {
  return (MInt16)(MUInt16)((MDWord)p >> 16);
}

void Gesture(UITG_GESTURE *g, Reader &in, uint8_t op) {
  static const MDWord kIds[] = {UIMSG_ID_HOST_TOUCH_DOWN, UIMSG_ID_HOST_TOUCH_MOVE,
                                UIMSG_ID_HOST_TOUCH_UP, UIMSG_ID_HOST_TOUCH_CANCEL, 0x1234};
  UIMSG_Message m = {};
  if (op % 8 == 7) {
    // Unlike the branch below, this one goes on to translate the still zeroed message.
    UITG_NeedCheckLongPress(g);
  } else if (op % 8 == 6) {
    QVUI_GestureInfo info = {in.U8(), in.Value(), in.Value(), in.Value(), in.Value()};
    UITG_SetGestureinfo(g, &info);
    return;
  } else {
    m.dwMsgID = kIds[op % 5];
    m.x = in.Value();
    m.y = in.Value();
    // Packs y into the high half and the low 16 bits of x into the low half: x = 5 and y = 2 give
    // 0x00020005.
    m.lParam = (intptr_t)(MInt32)(((MDWord)m.y << 16) | ((MDWord)m.x & 0xFFFFu));
    m.dwTime = s_now + (MDWord)(int32_t)(int8_t)in.U8();  // stamps a little off the clock
  }
  UITG_TranslateMouseMsg(g, &m);
  // Translation rewrites the message in place, so the id is read again here; the two speeds sit in
  // the halves of wParam.
  if (m.dwMsgID == UIMSG_ID_GESTURE_FLICK || m.dwMsgID == UIMSG_ID_GESTURE_DROP) {
    Check(Low(m.wParam) >= -16000 && Low(m.wParam) <= 16000);
    Check(High(m.wParam) >= -16000 && High(m.wParam) <= 16000);
  }
  MLong h, v;
  UITG_GetDragDirection(g, &h, &v);
}

void Sort4(MLong *v) {
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++)
      if (v[j] < v[i]) {
        const MLong t = v[i];
        v[i] = v[j];
        v[j] = t;
      }
}

// Remainders 0 to 19 make one call each, and 20 to 23 run one to four frames. The position is
// checked after each operation, since a change of limits or position must keep it in range just as
// a step must.
void Trackball(UITB_TRACKBALL *tb, Reader &in, uint8_t op) {
  switch (op % 24) {
    case 0:
      UITB_DragBegin(tb);
      break;
    case 1:
      UITB_Drag(tb, in.Value());
      break;
    case 2:
      UITB_DragEnd(tb);
      break;
    case 3:
      UITB_Flick(tb, in.Value());
      break;
    case 4:
      UITB_TouchDrop(tb, in.Value());
      break;
    case 5:
      UITB_SlowStop(tb);
      break;
    case 6:
      UITB_Auto(tb);
      break;
    case 7: {
      // Read into a variable first, because the order in which call arguments are evaluated is not
      // fixed and the same bytes must always mean the same call.
      const MLong d = in.Value();
      UITB_Offset(tb, d, in.Value());
      break;
    }
    case 8: {
      const MLong d = in.Value();
      UITB_UniformOffset(tb, d, in.Value());
      break;
    }
    case 9:
      UITB_Uniform(tb, in.Value());
      break;
    case 10:
      UITB_Stop(tb);
      break;
    case 11: {
      MLong v[4] = {in.Value(), in.Value(), in.Value(), in.Value()};
      // An odd byte sorts the values into nested limits, with the inner pair between the outer
      // one; otherwise they may arrive in any order.
      if (in.U8() & 1) Sort4(v);
      UITB_SetLimit(tb, v[0], v[3], v[1], v[2]);
      break;
    }
    case 12:
      UITB_SetPos(tb, in.Value());
      break;
    case 13: {
      const MLong snap = in.U8() & 1;
      UITB_SetClip(tb, snap, in.Value());
      break;
    }
    case 14:
      UITB_SetMode(tb, in.U8() % 3);
      break;
    case 15: {
      const MLong locus = in.U8() % 5;
      MLong w[2] = {in.Value(), in.I32()};
      UITB_SetLocus(tb, locus, w);
      break;
    }
    case 16:
      UITB_SetMinSpeed(tb, in.Value());
      break;
    case 17:
      UITB_SetMaxSpeed(tb, in.Value());
      break;
    case 18:
      UITB_SetFriction(tb, in.Value());
      break;
    case 19: {
      MLong index, span;
      const MLong from = in.Value();
      UITB_SpanClipIdx(tb, from, in.Value(), &index, &span);
      UITB_GetStepIndex(tb);
      break;
    }
    default:
      // Frames: 1 to 256 ms apart, a few at a time.
      for (int n = 1 + op % 4; n > 0; n--) {
        s_now += 1 + in.U8();
        UITB_DoStep(tb);
        MLong omin, omax;
        UITB_GetLimit(tb, &omin, &omax, nullptr, nullptr);
        Check(UITB_GetPos(tb) >= omin && UITB_GetPos(tb) <= omax);
        UITB_GetSpeed(tb);
      }
      break;
  }
  MLong omin, omax;
  UITB_GetLimit(tb, &omin, &omax, nullptr, nullptr);
  Check(UITB_GetPos(tb) >= omin && UITB_GetPos(tb) <= omax);
}

// An upper bound of a model's duration in milliseconds from its words; negative: none.
double Bound(MLong type, const MLong *w) {
  // A snapped target lies at most two steps beyond the natural distance, so this bounds the extra
  // travel of the hold. Working in double keeps the most negative step from overflowing.
  const double step = fabs((double)w[3]) * 2 + 2;
  switch (type) {
    case DMPM_TYPE_FRICTION:
      if (w[3] && w[1]) return w[2] + 1.0;
      return fabs(w[4] / 1000.0) / (w[5] == 0 ? 0.002 : fabs((double)w[5]) / 1e6) + 2;
    case DMPM_TYPE_FTF:
      return w[0] == 0 ? 2000 : w[0] < 0 ? 0 : w[0];
    case DMPM_TYPE_ELAS2:
      return w[0];  // above 0, or the model is refused
    case DMPM_TYPE_UM:
      return w[0] == 0 ? 0 : ceil((fabs((double)w[2]) + 1) * 1000 / fabs((double)w[0])) + 1;
    case DMPM_TYPE_FTF2:
      return w[0] == 0 ? 200 : w[0] < 0 ? 0 : w[0];
    case DMPM_TYPE_FPF: {
      if (w[1] == 0) return 0;
      const double t = w[0] == 0 ? 2000 : w[0];
      // The hold at start speed plus the whole easing time. With step 100 and speed 450 the hold
      // is bounded by 202 * 1000 / 450, about 449 ms.
      return step * 1000 / fabs((double)w[1]) + 2 + (t > 0 ? t : 0) + 1;
    }
    case DMPM_TYPE_VISCOUS:
      return w[0] == 0 ? 250 : w[0] < 0 ? 0 : w[0];
    case DMPM_TYPE_UNIDEC: {
      if (w[1] == 0) return 0;
      const double v = fabs(w[1] / 1000.0), a = w[0] == 0 ? 0.002 : fabs((double)w[0]) / 1e6;
      return v / a + 1 + step / v + 1 + 1;
    }
    default:
      return -1;  // the elastic model has no duration
  }
}

// With room for the models' single-precision arithmetic.
double Duration(MLong type, const MLong *w) {
  const double b = Bound(type, w);
  if (b < 0) return type == DMPM_TYPE_ELASTIC ? -1 : 0;
  return b * (1 + 1e-6) + 2;
}

void Model(Reader &in) {
  DMPM_PARAM p = {};
  // Types 0 and 10 fall outside the known range, so the refusal path is run too.
  p.lType = in.U8() % 11;
  p.model.dwStartTime = s_now;
  for (int i = 0; i < 6; i++) p.model.w[i] = in.Value();
  DMPM_MODEL *m = nullptr;
  if (DMPM_Create(&p, &m) != 0) return;
  const double bound = Duration(p.lType, p.model.w);
  // Within half the clock's range, so that elapsed times stay positive.
  const bool checked = bound >= 0 && bound < 1e9;
  const MDWord start = s_now;
  MDWord t = s_now;
  for (int i = 0; i < 300 && DMPM_IsMoving(m, nullptr) == 1; i++) {
    // Once the input is used up, steps of 60001 ms carry long motions toward their bound within
    // the 300 queries.
    const MDWord dt = 1 + (in.More() ? in.U16() : 60000u);
    if ((double)(MDWord)(t + dt - start) >= 1.5e9) break;
    t += dt;
    MLong d;
    DMPM_GetPosition(m, t, &d);
    DMPM_GetSpeed(m);
    // Asked after the query, because a model notices the end of its time only when it is queried.
    if (checked && (double)(MDWord)(t - start) >= bound) Check(DMPM_IsMoving(m, nullptr) == 0);
  }
  DMPM_Destroy(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in(data, size);
  s_now = (MDWord)in.I32();
  // Installed before either object is created, so that neither starts from another clock.
  QvTestSetClock(Clock, nullptr);
  MHandle app = nullptr;
  UITG_GESTURE *g = nullptr;
  UITB_TRACKBALL *tb = nullptr;
  MLong limits[4] = {in.Value(), in.Value(), in.Value(), in.Value()};
  Sort4(limits);
  // The midpoint lies within the sorted outer limits. The span is formed in 64 bits because the
  // difference of two 32-bit limits can overflow.
  const MLong start = limits[0] + (MLong)(((int64_t)limits[3] - limits[0]) / 2);
  UITB_PARAM param = {nullptr,    start,      limits[0],  limits[3], limits[1],  limits[2],
                      in.Value(), in.Value(), in.Value(), {0, 0},    in.Value(), in.U8() & 1};
  if (UITG_Create(&app, &g) != 0 || UITB_Create(&param, &tb) != 0) {
    UITG_Destroy(g);
    QvTestSetClock(nullptr, nullptr);
    return 0;
  }
  while (in.More()) {
    const uint8_t op = in.U8();
    // Of the 256 values, 96 go to the gesture recogniser, 144 to the trackball and 16 to a motion
    // model. Each pass consumes at least one byte, so the loop ends.
    if (op < 0x60)
      Gesture(g, in, op);
    else if (op < 0xF0)
      Trackball(tb, in, op);
    else
      Model(in);
    if (op & 1) s_now += in.U8();
  }
  UITB_Destroy(tb);
  UITG_Destroy(g);
  // The hook outlives this call, and the next input runs in the same process, so it is cleared on
  // both ways out.
  QvTestSetClock(nullptr, nullptr);
  return 0;
}
