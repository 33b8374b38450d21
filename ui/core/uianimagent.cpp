// The animation agent: creation of the widget's engine objects and animations, their completion
// once the widget's subtree exists, destruction, and the operations on animations by ID.
//
// Creation is forgiving towards the engine (a refused object or animation ends that pass and the
// agent keeps what was made, since UI libraries rely on it) but not towards memory: an
// allocation that fails undoes everything and gives 4.
#include "ui/core/uianimagent.h"

#include <math.h>
#include <string.h>

#include "engine/qvae_anim.h"
#include "engine/qvae_gone.h"
#include "engine/qvae_object.h"
#include "platform/qv_saturate.h"
#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/uianimagent_priv.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uiwidget.h"

namespace {

// The most entries of a description's arrays: their copies must fit the allocator's 32-bit size.
template <typename T>
bool CountFits(MDWord count) {
  // A worked limit: a curve point is 8 bytes, so 536870911 points pass (4294967288 bytes) and one
  // more is refused.
  return count <= 0xFFFFFFFFu / sizeof(T);
}

// Runs for each entry that leaves an animation's list of bind records. The report comes first,
// while the pointer still names a live record.
MVoid s_UIAA_DestoryBindItem(DMLIList *list, MVoid *value) {
  QVAE_ReportGone(value);
  UTIL_MMemFree(DMLI_GetApp(list), value);
}

// Frees memory only: the engine animation in hAnim has to be destroyed and unregistered by the
// caller beforehand. It also takes an item whose arrays were never copied, so it relies on
// UTIL_MMemFree accepting null.
MVoid FreeAnimItem(MHandle app, UIAA_AnimItem *item) {
  if (!item) return;
  DMLI_Destroy(item->binds);
  UTIL_MMemFree(app, item->info.pBinds);
  UTIL_MMemFree(app, item->info.pCurvePoints);
  UTIL_MMemFree(app, item);
}

// By the time the list drops an item its engine handle must already be gone, because nothing here
// talks to the engine.
MVoid s_ANIM_CBDestroy(DMLIList *list, MVoid *value) {
  FreeAnimItem(DMLI_GetApp(list), (UIAA_AnimItem *)value);
}

// An object item owns no further blocks, so one free is enough; the engine object itself is
// destroyed by whoever removes the item.
MVoid s_OBJ_CBDestroy(DMLIList *list, MVoid *value) {
  UTIL_MMemFree(DMLI_GetApp(list), value);
}

// A zeroed block of the application allocator.
MVoid *Zeroed(MHandle app, MDWord size) {
  MVoid *p = UTIL_MMemAlloc(app, size);
  if (p) memset(p, 0, size);
  return p;
}

UIAA_ObjItem *NewObjItem(MHandle app, MDWord index, MDWord elemId, QVAE_Object obj, MHandle el) {
  UIAA_ObjItem *it = (UIAA_ObjItem *)Zeroed(app, sizeof(UIAA_ObjItem));
  if (!it) return MNull;
  it->dwObjIndex = index;
  it->dwElemID = elemId;
  it->hObject = obj;
  it->hElement = el;
  // Filling every byte with 0xFF makes each 8-bit slot -1, which is "none"; the zeroes from the
  // allocation would read as slot 0.
  memset(it->texSlot, -1, sizeof(it->texSlot));
  return it;
}

// Appends an object item; false when memory runs out (the item is not kept).
bool AppendObj(UIAnimAgent *a, UIAA_ObjItem *it) {
  // A null item means NewObjItem ran out of memory. Taking it here lets callers nest the two calls
  // and test a single result.
  if (it && DMLI_PushBack(a->objs, it)) return true;
  UTIL_MMemFree(a->app, it);
  return false;
}

// One element's engine object (creation steps 1 to 5). 0 and the object; 1 when the engine
// refused a step (the pass ends, nothing is left); 4 when memory ran out.
MRESULT MakeElementObject(UIAnimAgent *a, MHandle el) {
  // Without an engine the first element already ends the object pass, and MakeObjects reports that
  // as success.
  if (!a->engine) return 1;
  const QVAE_Interface *vt = UIAA_Vt(a);
  QVAE_Object obj = MNull;
  // A success code with a null handle counts as a refusal too. Nothing exists yet at this point,
  // so there is nothing to undo.
  if (vt->CreateObject(a->engine, (MInt32)a->dwBinID, (MInt32)a->dwSceneID,
                       (MInt32)UIET_GetobjID(el), &obj) != 0 ||
      !obj)
    return 1;
  MHandle owner = el;
  bool ok = vt->SetObjectProp(a->engine, obj, QVAE_OBJPROP_OWNER_ELEMENT, &owner,
                              (MInt32)sizeof(owner)) == 0;
  // The engine copies what the size covers: the whole record.
  QVUI_ElemInfo *info = UIET_GetQVUIElemInfo(el);
  // The chain stops at the first refusal: once ok is false, the later property calls are skipped
  // and control falls through to the clean-up at the end.
  ok = ok && info &&
       vt->SetObjectProp(a->engine, obj, QVAE_OBJPROP_ELEM_INFO, info,
                         (MInt32)sizeof(QVUI_ElemInfo)) == 0;
  if (ok) {
    // The element receives its object before its own wrap type is set again, so that the second
    // call already finds the object in place.
    UIET_SetQVAEObject(el, obj);
    ok = UIET_SetWrapType(el, UIET_GetWrapType(el)) == 0;
  }
  if (ok) {
    // A type of 0 sends nothing. The engine takes this property as a single byte, and its answer
    // does not affect the outcome.
    const MInt32 use = UIET_GetType(el);
    if (use != 0) {
      MUInt8 b = (MUInt8)use;
      vt->SetObjectProp(a->engine, obj, QVAE_OBJPROP_USE_TYPE, &b, 1);
    }
    UIET_RepresentVisible(el);
    vt->MoveObject(a->engine, obj, 3);
    // This is the only way out with success. When it fails, ok is still true, and that is how the
    // last line tells lack of memory (4) from a refusal (1).
    if (AppendObj(a, NewObjItem(a->app, UIET_GetobjID(el), UIET_GetID(el), obj, el))) return 0;
  }
  // A refused step or no memory: the object goes again, so that nothing names it.
  UIET_SetQVAEObject(el, MNull);
  vt->DestroyObject(a->engine, obj);
  return ok ? MERR_NO_MEMORY : 1;
}

// Creation step 2 and 3: the elements' objects, then the widget's own object.
MRESULT MakeObjects(UIAnimAgent *a) {
  // Elements are handled in list order and each gets its own item. Only lack of memory is passed
  // up; a refusal returns 0, so UIAA_Create still goes on to the animations with the objects made
  // so far.
  UIWidgetBlock *b = UIWT_Block(a->widget);
  DMLIList *els = b->elemList;
  MDWord lastId = 0;
  for (DMLINode *n = DMLI_Begin(els); n; n = DMLI_Next(els, n)) {
    MHandle el = DMLI_Value(els, n);
    // A null entry ends the whole function, so the widget's own object is not made either. The
    // same holds for a refused element below.
    if (!el) return 0;
    const MRESULT r = MakeElementObject(a, el);
    if (r == MERR_NO_MEMORY) return r;
    if (r != 0) return 0;
    // The widget's own object is filed under the ID of the last element, or 0 when there are no
    // elements. Since it is appended after them, a search by that ID meets the element's item
    // first.
    lastId = UIET_GetID(el);
  }
  // Index 0 stands for a widget without an object of its own.
  if (b->dwOwnObjIndex == 0 || !a->engine) return 0;
  const QVAE_Interface *vt = UIAA_Vt(a);
  QVAE_Object obj = MNull;
  if (vt->CreateObject(a->engine, (MInt32)a->dwBinID, (MInt32)a->dwSceneID,
                       (MInt32)b->dwOwnObjIndex, &obj) != 0 ||
      !obj)
    return 0;
  // The null element marks the item as the widget's own, which UndoObjects and
  // UIAA_RemoveElementObj depend on.
  if (AppendObj(a, NewObjItem(a->app, b->dwOwnObjIndex, lastId, obj, MNull))) return 0;
  vt->DestroyObject(a->engine, obj);
  return MERR_NO_MEMORY;
}

// A copy of the description with its own arrays; 2 for arrays that cannot be copied, 4.
MRESULT CopyInfo(MHandle app, const UIAnimInfo *src, UIAnimInfo *dst) {
  *dst = *src;
  // The structure copy above also copied the source's pointers. They must be cleared before any
  // return, or FreeAnimItem would free arrays that belong to the description.
  dst->pBinds = MNull;
  dst->pCurvePoints = MNull;
  // A count without an array becomes 0, so later loops that trust dwBindCount never read through
  // null.
  if (!src->pBinds) dst->dwBindCount = 0;
  if (!src->pCurvePoints) dst->dwCurvePointCount = 0;
  // Checked before the multiplications below, whose 32-bit product would otherwise wrap to a small
  // size. MakeAnimations treats this result as the end of the pass, not as an error.
  if (!CountFits<UIAnimBindInfo>(dst->dwBindCount) ||
      !CountFits<UIAnimCurvePoint>(dst->dwCurvePointCount))
    return MERR_INVALID_PARAM;
  if (dst->dwBindCount) {
    const MDWord size = dst->dwBindCount * (MDWord)sizeof(UIAnimBindInfo);
    dst->pBinds = (UIAnimBindInfo *)UTIL_MMemAlloc(app, size);
    // The copy may be half made when this returns; the caller hands the item to FreeAnimItem,
    // which frees whatever was allocated.
    if (!dst->pBinds) return MERR_NO_MEMORY;
    memcpy(dst->pBinds, src->pBinds, size);
  }
  if (dst->dwCurvePointCount) {
    const MDWord size = dst->dwCurvePointCount * (MDWord)sizeof(UIAnimCurvePoint);
    dst->pCurvePoints = (UIAnimCurvePoint *)UTIL_MMemAlloc(app, size);
    if (!dst->pCurvePoints) return MERR_NO_MEMORY;
    memcpy(dst->pCurvePoints, src->pCurvePoints, size);
  }
  return 0;
}

// The preset parameter of the class: the reference object is the element's engine object.
MVoid PresetParam(const UIAnimAgent *a, const UIAnimInfo *info, QVAE_PresetParam *p,
                  QVAE_Object *ref) {
  // Words that a class does not set stay 0, and a class not listed below sends all words as 0.
  memset(p, 0, sizeof(*p));
  *ref = info->dwRefObject ? UIAA_GetObjHandle(a, info->dwRefObject) : MNull;
  // A 32-bit word holds the handle on 32-bit builds only; elsewhere 0x1039 carries it.
#if UINTPTR_MAX == 0xFFFFFFFFu
  const MInt32 refWord = (MInt32)(uintptr_t)*ref;
#else
  const MInt32 refWord = 0;
#endif
  MInt32 *w = p->alWords;
  switch (info->dwPresetClass) {
    // Both directions share one layout. MakeAnimation passes the class itself to the engine
    // separately, so the direction is not lost.
    case UIAA_PRESET_MOVE_OUT:
    case UIAA_PRESET_MOVE_IN:
      w[0] = 7;
      w[1] = refWord;
      w[2] = (MInt32)info->dwMoveParam;
      w[3] = 0;
      break;
    case UIAA_PRESET_ZOOM_OUT:
    case UIAA_PRESET_ZOOM_IN:
      w[0] = 7;
      w[1] = refWord;
      w[2] = (MInt32)info->dwZoomParam[0];
      w[3] = (MInt32)info->dwZoomParam[1];
      break;
    case UIAA_PRESET_ROTATE:
      w[0] = 0xF;
      w[1] = refWord;
      w[2] = (MInt32)info->dwRotateParam[0];
      w[3] = (MInt32)info->dwRotateParam[1];
      // The angle goes over as an integer in hundredths of a degree: 45.5 becomes 4550.
      w[4] = (MInt32)QvFloatToUInt32(info->fRotateAngle * 100.0f);
      break;
    // Other classes take no reference object, and clearing it also keeps MakeAnimation from
    // setting the reference property.
    default:
      *ref = MNull;
      break;
  }
}

// The engine animation of a description (creation steps 4.3 and 4.4); 1 when the pass ends.
MRESULT MakeAnimation(UIAnimAgent *a, const UIAnimInfo *info, QVAE_Animation *anim) {
  *anim = MNull;
  // An animation from the model resource needs the engine's consent: a refusal or a null handle
  // gives 1, and the caller drops the item and ends the pass.
  if (!info->lPreset) {
    if (!a->engine) return 1;
    const MRESULT r = UIAA_Vt(a)->CreateAnimation(
        a->engine, (MInt32)a->dwBinID, (MInt32)a->dwSceneID, (MInt32)info->dwResID, anim);
    return r != 0 || !*anim ? 1 : 0;
  }
  // A preset is kept whatever the engine answers.
  if (!a->engine) return 0;
  QVAE_PresetParam p;
  QVAE_Object ref = MNull;
  PresetParam(a, info, &p, &ref);
  // The frame count sits in the upper 16 bits and the rate in the lower 16: 30 frames at rate 25
  // give 0x001E0019. A count above 65535 loses its upper bits.
  const MDWord framesAndRate = (info->dwFrameCount << 16) | (info->dwFrameRate & 0xFFFFu);
  const QVAE_Interface *vt = UIAA_Vt(a);
  // The handle is reset after a refusal so that no value left in it is taken for a live animation.
  if (vt->CreatePreSetAnimation(a->engine, info->dwPresetClass, anim, framesAndRate, &p) != 0)
    *anim = MNull;
#if UINTPTR_MAX != 0xFFFFFFFFu
  if (*anim && ref)
    vt->SetAnimationProp(a->engine, *anim, QVAE_ANIMPROP_REF_OBJECT, ref, (MInt32)sizeof(MHandle));
#endif
  return 0;
}

// Creation step 4: the animations. 0 (also when the pass ended early), or 4.
MRESULT MakeAnimations(UIAnimAgent *a, const UIAA_CreateParam *param) {
  if (!param->pAnims) return 0;
  UINotifyMgr *notify = UIAPP_GetNotifyMgr(a->app);
  for (MDWord i = 0; i < param->dwAnimCount; i++) {
    const UIAnimInfo *info = &param->pAnims[i];
    // No item is made for it, so lookups by this ID find nothing, while the descriptions after it
    // are still processed.
    if (info->dwPresetClass == UIAA_PRESET_PAGE_TURN) continue;
    UIAA_AnimItem *item = (UIAA_AnimItem *)Zeroed(a->app, sizeof(UIAA_AnimItem));
    if (!item) return MERR_NO_MEMORY;
    item->binds = DMLI_Create(a->app);
    if (!item->binds) {
      UTIL_MMemFree(a->app, item);
      return MERR_NO_MEMORY;
    }
    // From here on FreeAnimItem can take the item whole, bind records included; before this point
    // only the bare block had to be freed.
    DMLI_RegCBDestroyFnc(item->binds, s_UIAA_DestoryBindItem);
    MRESULT r = CopyInfo(a->app, info, &item->info);
    if (r != 0) {
      FreeAnimItem(a->app, item);
      // Arrays too large to copy end the pass quietly and the animations already in the list stay;
      // only lack of memory fails the creation.
      return r == MERR_NO_MEMORY ? r : 0;
    }
    for (MDWord k = 0; k < item->info.dwBindCount; k++) {
      UIAnimBindInfo *bi = &item->info.pBinds[k];
      // Only this widget's own objects are searched, and any handle in the description is
      // overwritten. Object bindings still null here get a second search among the sub-widgets in
      // CompleteAnimation.
      const UIAA_ObjItem *o = UIAA_FindObjItemByIndex(a, bi->dwObjIndex);
      bi->hObject = o ? o->hObject : MNull;
    }
    QVAE_Animation anim = MNull;
    if (MakeAnimation(a, info, &anim) != 0) {
      FreeAnimItem(a->app, item);
      return 0;
    }
    item->hAnim = anim;
    item->dwAnimID = info->dwAnimID;
    item->dwResID = info->dwResID;
    if (anim) {
      // The animation is registered under the widget and its ID before the item enters the list,
      // so a failed append below has to take back both the registration and the animation.
      r = UINTMG_AddAnimation(notify, anim, a->widget, (MInt32)info->dwAnimID);
      if (r != 0) {
        UIAA_Vt(a)->DestroyAnimation(a->engine, anim);
        FreeAnimItem(a->app, item);
        return r == MERR_NO_MEMORY ? r : 0;
      }
    }
    if (!DMLI_PushBack(a->anims, item)) {
      if (anim) {
        UINTMG_RemoveAnimation(notify, anim);
        UIAA_Vt(a)->DestroyAnimation(a->engine, anim);
      }
      FreeAnimItem(a->app, item);
      return MERR_NO_MEMORY;
    }
  }
  return 0;
}

// Records a binding of the description at the front of the item's list; false when memory runs
// out.
bool RecordDescriptionBind(UIAnimAgent *a, UIAA_AnimItem *item, QVAE_Object obj, MInt32 track) {
  // The record identifies its animation by agent and resource ID, not by a pointer to the item.
  UIAA_BindItem *bi = (UIAA_BindItem *)Zeroed(a->app, sizeof(UIAA_BindItem));
  if (!bi) return false;
  bi->pAgent = a;
  bi->dwResID = item->dwResID;
  bi->hObject = obj;
  bi->lTrack = track;
  bi->dwGroup = UIAA_GROUP_DESCRIPTION;
  if (DMLI_PushFront(item->binds, bi)) return true;
  UTIL_MMemFree(a->app, bi);
  return false;
}

// Completion of one animation: reference object, bindings, easing curve. 0 or 4.
MRESULT CompleteAnimation(UIAnimAgent *a, UIAA_AnimItem *item) {
  // False without an engine or for a preset the engine refused. The bindings are then still
  // recorded and only the engine calls are left out.
  const bool engine = a->engine && item->hAnim;
  const QVAE_Interface *vt = engine ? UIAA_Vt(a) : MNull;
  UIAnimInfo *info = &item->info;
  // Flag 0 makes this a search by object index, through this agent and then the sub-widgets,
  // whereas PresetParam looked the same number up as an element ID. It is repeated on every call,
  // since lBound does not guard it.
  if (info->lPreset && info->dwRefObject && engine) {
    // The value argument is the handle itself.
    QVAE_Object ref = UIAA_FindObjInWidget(a, info->dwRefObject, 0);
    vt->SetAnimationProp(a->engine, item->hAnim, QVAE_ANIMPROP_REF_OBJECT, ref,
                         (MInt32)sizeof(MHandle));
  }
  // The description's bindings are made once.
  if (!item->lBound) {
    // All missing objects are looked up before the first binding is made. One that is still not
    // found is passed over below without an error.
    for (MDWord k = 0; k < info->dwBindCount; k++) {
      UIAnimBindInfo *bi = &info->pBinds[k];
      if (bi->lKind == UIAA_BIND_OBJECT && !bi->hObject)
        bi->hObject = UIAA_FindObjInSubWidgets(a, bi->dwObjIndex, 0);
    }
    for (MDWord k = 0; k < info->dwBindCount; k++) {
      UIAnimBindInfo *bi = &info->pBinds[k];
      if (bi->lKind == UIAA_BIND_OBJECT && bi->hObject) {
        if (engine)
          vt->AnimationBindObj(a->engine, item->hAnim, bi->hObject, (MInt32)bi->dwTrack,
                               (MInt32)bi->dwArgument, MNull);
        if (!RecordDescriptionBind(a, item, bi->hObject, (MInt32)bi->dwTrack))
          return MERR_NO_MEMORY;
      } else if (bi->lKind == UIAA_BIND_CAMERA) {
        // The engine gets the address of the index inside the agent's own copy of the description.
        // A record is kept only when creation found an object for that index.
        if (engine)
          vt->AnimationBindCamera(a->engine, item->hAnim, (const MInt32 *)&bi->dwObjIndex,
                                  (MInt32)bi->dwTrack, (MInt32)bi->dwArgument, MNull);
        if (bi->hObject && !RecordDescriptionBind(a, item, bi->hObject, (MInt32)bi->dwTrack))
          return MERR_NO_MEMORY;
      }
      // Set after the first entry has been dealt with, whatever its kind, so that a later call
      // does not bind it twice. A description without bindings leaves it at 0.
      item->lBound = 1;
    }
  }
  if (info->dwCurvePointCount && engine) {
    // The points are handed over by a cast, so UIAnimCurvePoint must keep the same layout as the
    // engine's point. The size passed is that of this small record, not of the point array.
    QVAE_EasingCurve c = {(MInt32)info->dwCurvePointCount,
                          (const QVAE_EasingPoint *)info->pCurvePoints};
    vt->SetAnimationProp(a->engine, item->hAnim, QVAE_ANIMPROP_EASING, &c, (MInt32)sizeof(c));
  }
  return 0;
}

// The widget's objects go: elements still alive forget theirs.
MVoid UndoObjects(UIAnimAgent *a) {
  // Needed only when creation fails. It has to run before UIAA_Destroy, which frees the items that
  // lead to the elements and does not clear the elements' handles itself.
  for (DMLINode *n = DMLI_Begin(a->objs); n; n = DMLI_Next(a->objs, n)) {
    UIAA_ObjItem *it = (UIAA_ObjItem *)DMLI_Value(a->objs, n);
    if (it->hElement) UIET_SetQVAEObject(it->hElement, MNull);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared lookups.

UIAA_AnimItem *UIAA_FindAnimItem(const UIAnimAgent *agent, MDWord animId) {
  // With duplicate IDs the earliest item in the list wins.
  for (DMLINode *n = agent->anims->head; n; n = n->next) {
    UIAA_AnimItem *it = (UIAA_AnimItem *)n->value;
    if (it && it->dwAnimID == animId) return it;
  }
  return MNull;
}

UIAA_AnimItem *UIAA_FindAnimItemByResID(const UIAnimAgent *agent, MDWord resId) {
  for (DMLINode *n = agent->anims->head; n; n = n->next) {
    UIAA_AnimItem *it = (UIAA_AnimItem *)n->value;
    if (it && it->dwResID == resId) return it;
  }
  return MNull;
}

UIAA_ObjItem *UIAA_FindObjItem(const UIAnimAgent *agent, MDWord elementId) {
  for (DMLINode *n = agent->objs->head; n; n = n->next) {
    UIAA_ObjItem *it = (UIAA_ObjItem *)n->value;
    if (it && it->dwElemID == elementId) return it;
  }
  return MNull;
}

UIAA_ObjItem *UIAA_FindObjItemByIndex(const UIAnimAgent *agent, MDWord objIndex) {
  for (DMLINode *n = agent->objs->head; n; n = n->next) {
    UIAA_ObjItem *it = (UIAA_ObjItem *)n->value;
    if (it && it->dwObjIndex == objIndex) return it;
  }
  return MNull;
}

MRESULT UIAA_Ratio(const UIAnimAgent *agent, MFloat *x, MFloat *y) {
  const MRESULT r = UIAPP_GetRatio(agent->app, x, y);
  if (r != 0) return r;
  // Zero, infinity and NaN are all replaced by 1, so positions multiplied by the ratio stay finite
  // and do not collapse to 0. NaN passes the comparison with 0 and is caught by isfinite.
  if (!(*x != 0.0f && isfinite(*x))) *x = 1.0f;
  if (!(*y != 0.0f && isfinite(*y))) *y = 1.0f;
  return 0;
}

UIAnimAgent *UIAA_GetWidgetAgent(MHandle widget) {
  UIWidgetBlock *b = UIWT_Block(widget);
  return b ? (UIAnimAgent *)b->hAgent : MNull;
}

// ---------------------------------------------------------------------------------------------
// Life.

MRESULT UIAA_Create(const UIAA_CreateParam *param, UIAnimAgent **agent) {
  if (!param || !param->widget || !agent) return MERR_INVALID_PARAM;
  *agent = MNull;
  UIAA_InstallElementCalls();
  UIWidgetBlock *b = UIWT_Block(param->widget);
  MHandle app = b->hApp;
  UIAnimAgent *a = (UIAnimAgent *)Zeroed(app, sizeof(UIAnimAgent));
  if (!a) return MERR_NO_MEMORY;
  a->app = app;
  a->anims = DMLI_Create(app);
  a->objs = DMLI_Create(app);
  // Either list may be the one that failed, so DMLI_Destroy has to accept null here.
  if (!a->anims || !a->objs) {
    DMLI_Destroy(a->anims);
    DMLI_Destroy(a->objs);
    UTIL_MMemFree(app, a);
    return MERR_NO_MEMORY;
  }
  DMLI_RegCBDestroyFnc(a->anims, s_ANIM_CBDestroy);
  DMLI_RegCBDestroyFnc(a->objs, s_OBJ_CBDestroy);
  a->widget = param->widget;
  // The engine is read once and kept for the agent's life. It may be null; the agent is still
  // made, but without engine objects.
  a->engine = UIAPP_GetCurQVAE(app);
  a->dwBinID = b->dwBinID;
  a->dwSceneID = b->dwSceneID;
  // Objects come first because MakeAnimations resolves bindings and reference objects through the
  // list filled here.
  MRESULT r = MakeObjects(a);
  if (r == 0) r = MakeAnimations(a, param);
  if (r != 0) {
    UndoObjects(a);
    UIAA_Destroy(a);
    return r;
  }
  // The first group handed out by UIAA_GetNewGroupID is therefore 1.
  a->dwGroupID = 0;
  *agent = a;
  return 0;
}

MRESULT UIAA_InitObjInAnimation(UIAnimAgent *agent) {
  if (!agent) return MERR_INVALID_PARAM;
  // May be called again: lBound keeps the description's bindings from being made twice, while
  // reference objects and curves are simply sent anew. The walk stops at the first animation that
  // runs out of memory.
  for (DMLINode *n = DMLI_Begin(agent->anims); n; n = DMLI_Next(agent->anims, n)) {
    const MRESULT r = CompleteAnimation(agent, (UIAA_AnimItem *)DMLI_Value(agent->anims, n));
    if (r != 0) return r;
  }
  return 0;
}

MRESULT UIAA_Destroy(UIAnimAgent *agent) {
  if (!agent) return MERR_INVALID_PARAM;
  UINotifyMgr *notify = UIAPP_GetNotifyMgr(agent->app);
  for (DMLINode *n = DMLI_Begin(agent->anims); n; n = DMLI_Next(agent->anims, n)) {
    UIAA_AnimItem *it = (UIAA_AnimItem *)DMLI_Value(agent->anims, n);
    // An item without an engine animation has nothing to destroy or unregister; its bind records
    // go later, when the list frees the item.
    if (!it->hAnim) continue;
    if (agent->engine) UIAA_Vt(agent)->DestroyAnimation(agent->engine, it->hAnim);
    if (notify) UINTMG_RemoveAnimation(notify, it->hAnim);
    // The records of this animation go before the second loop destroys the objects they name.
    DMLI_Clear(it->binds);
  }
  for (DMLINode *n = DMLI_Begin(agent->objs); n; n = DMLI_Next(agent->objs, n)) {
    UIAA_ObjItem *it = (UIAA_ObjItem *)DMLI_Value(agent->objs, n);
    if (!it->hObject) continue;
    // Done while the handle is still valid, before the engine destroys the object.
    UIAA_ForgetObject(agent, it->hObject);
    if (agent->engine) UIAA_Vt(agent)->DestroyObject(agent->engine, it->hObject);
  }
  // The list callbacks free only memory, which is why both loops above had to release the engine
  // handles first.
  DMLI_Destroy(agent->anims);
  DMLI_Destroy(agent->objs);
  UTIL_MMemFree(agent->app, agent);
  return 0;
}

MDWord UIAA_GetBinID(const UIAnimAgent *agent) {
  return agent ? agent->dwBinID : MERR_INVALID_PARAM;
}

MDWord UIAA_GetSceneID(const UIAnimAgent *agent) {
  return agent ? agent->dwSceneID : MERR_INVALID_PARAM;
}

MDWord UIAA_GetCurrentGroupID(const UIAnimAgent *agent) {
  return agent ? agent->dwGroupID : MERR_INVALID_PARAM;
}

MDWord UIAA_GetNewGroupID(UIAnimAgent *agent) {
  if (!agent) return MERR_INVALID_PARAM;
  // Raised before it is returned, so 0 is never the first group. Bindings from the description use
  // the separate value 0xFFFFFFFF.
  return ++agent->dwGroupID;
}

MRESULT UIAA_RemoveElementObj(UIAnimAgent *agent, MHandle element) {
  if (!agent || !element) return MERR_INVALID_PARAM;
  for (DMLINode *n = DMLI_Begin(agent->objs); n; n = DMLI_Next(agent->objs, n)) {
    UIAA_ObjItem *it = (UIAA_ObjItem *)DMLI_Value(agent->objs, n);
    // The widget's own object has a null element and element is not null here, so that object can
    // never match.
    if (it->hElement != element) continue;
    if (it->hObject) {
      UIAA_ForgetObject(agent, it->hObject);
      if (agent->engine) UIAA_Vt(agent)->DestroyObject(agent->engine, it->hObject);
    }
    UIET_SetQVAEObject(element, MNull);
    // The function returns straight after the erase, so the loop does not step on from a removed
    // node.
    DMLI_Erase(agent->objs, n);
    return 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Animation operations.

namespace {

// The item of an operation: 2 for a null agent, 5 for an unknown ID, then 2 without engine.
MRESULT Lookup(const UIAnimAgent *agent, MDWord animId, UIAA_AnimItem **item) {
  if (!agent) return MERR_INVALID_PARAM;
  *item = UIAA_FindAnimItem(agent, animId);
  // An item whose preset the engine refused has a null handle and is answered like an unknown ID.
  if (!*item || !(*item)->hAnim) return MERR_BAD_STATE;
  if (!agent->engine) return MERR_INVALID_PARAM;
  return 0;
}

}  // namespace

MRESULT UIAA_DoAnimation(UIAnimAgent *agent, MDWord animId, MDWord operation, MVoid *param) {
  UIAA_AnimItem *it;
  const MRESULT r = Lookup(agent, animId, &it);
  if (r != 0) return r;
  // Bits above the low 8 are dropped: 0x107 reaches the engine as 7, a seek.
  return UIAA_Vt(agent)->AnimationOperate(agent->engine, it->hAnim, (MInt32)(operation & 0xFFu),
                                          param);
}

MRESULT UIAA_SeekAnimation(UIAnimAgent *agent, MDWord animId, MInt32 position) {
  // The engine receives the address of this parameter, which is valid only until the call returns.
  return UIAA_DoAnimation(agent, animId, UIAA_OP_SEEK, &position);
}

MRESULT UIAA_GetAnimationStatus(UIAnimAgent *agent, MDWord animId, MDWord *status) {
  if (!status) return MERR_INVALID_PARAM;
  UIAA_AnimItem *it;
  const MRESULT r = Lookup(agent, animId, &it);
  if (r != 0) return r;
  MUInt8 state = 0;
  const MRESULT g =
      UIAA_Vt(agent)->GetAnimationProp(agent->engine, it->hAnim, QVAE_ANIMPROP_STATE, &state, 1);
  // The engine writes one byte, which is widened here; after a failure the caller's value stays
  // untouched.
  if (g == 0) *status = state;
  return g;
}

MRESULT UIAA_GetAnimationPlaytime(UIAnimAgent *agent, MDWord animId, MInt32 *playtime) {
  if (!playtime) return MERR_INVALID_PARAM;
  UIAA_AnimItem *it;
  const MRESULT r = Lookup(agent, animId, &it);
  if (r != 0) return r;
  return UIAA_Vt(agent)->GetAnimationProp(agent->engine, it->hAnim, QVAE_ANIMPROP_EASED_POSITION,
                                          playtime, 4);
}

MRESULT UIAA_GetAnimationTime(UIAnimAgent *agent, MDWord animId, MInt32 *start, MInt32 *end) {
  UIAA_AnimItem *it;
  const MRESULT r = Lookup(agent, animId, &it);
  if (r != 0) return r;
  // Written before the engine is asked, so it is set even when the duration query then fails.
  if (start) *start = 0;
  if (!end) return 0;
  // The engine is asked until it succeeds once; after that the stored value is returned. A failed
  // query leaves the flag at 0, so the next call tries again.
  if (!it->lDurationKnown) {
    const MRESULT g = UIAA_Vt(agent)->GetAnimationProp(agent->engine, it->hAnim,
                                                       QVAE_ANIMPROP_DURATION, &it->lDuration, 4);
    if (g != 0) return g;
    it->lDurationKnown = 1;
  }
  *end = it->lDuration;
  return 0;
}

MRESULT UIAA_GetRepeatState(UIAnimAgent *agent, MDWord animId, MInt32 *repeat) {
  if (!agent || !repeat) return MERR_INVALID_PARAM;
  // Reads only the description copy, so it works without an engine and for a refused preset. This
  // is why it does not use Lookup.
  const UIAA_AnimItem *it = UIAA_FindAnimItem(agent, animId);
  if (!it) return MERR_INVALID_PARAM;
  *repeat = it->info.lRepeat;
  return 0;
}

MRESULT UIAA_RepeatAnimation(UIAnimAgent *agent, MDWord animId, MInt32 repeat) {
  if (!agent) return MERR_INVALID_PARAM;
  UIAA_AnimItem *it = UIAA_FindAnimItem(agent, animId);
  if (!it) return MERR_INVALID_PARAM;
  // Nothing is sent to the engine; the new value takes effect when UIAA_HandleAnimEnd next reads
  // it.
  it->info.lRepeat = repeat;
  return 0;
}

MRESULT UIAA_HandleAnimEnd(UIAnimAgent *agent, MDWord animId) {
  if (!agent) return MERR_INVALID_PARAM;
  const UIAA_AnimItem *it = UIAA_FindAnimItem(agent, animId);
  if (!it) return MERR_BAD_STATE;
  // Any value other than 0 repeats, not just 1. The replay goes through UIAA_DoAnimation and can
  // return its errors.
  if (!it->info.lRepeat) return 0;
  return UIAA_DoAnimation(agent, animId, UIAA_OP_PLAY, MNull);
}

MRESULT UIAA_SetEvent(UIAnimAgent *agent, MDWord animId, MInt32 time, MInt32 eventId,
                      MInt32 value) {
  if (!agent) return MERR_INVALID_PARAM;
  const UIAA_AnimItem *it = UIAA_FindAnimItem(agent, animId);
  if (!it || !it->hAnim || !agent->engine) return MERR_INVALID_PARAM;
  return UIAA_Vt(agent)->SetEvent(agent->engine, it->hAnim, time, eventId, value);
}

MRESULT UIAA_SetAnimPlayRatio(UIAnimAgent *agent, MDWord animId, MFloat ratio) {
  UIAA_AnimItem *it;
  const MRESULT r = Lookup(agent, animId, &it);
  if (r != 0) return r;
  return UIAA_Vt(agent)->SetAnimationProp(agent->engine, it->hAnim, QVAE_ANIMPROP_SPEED, &ratio,
                                          (MInt32)sizeof(ratio));
}

MRESULT UIAA_SetPresetAnimProp(UIAnimAgent *agent, MDWord animId,
                               const UIAA_PresetAnimParam *param) {
  if (!agent || !param) return MERR_INVALID_PARAM;
  UIAA_AnimItem *it;
  const MRESULT r = Lookup(agent, animId, &it);
  if (r != 0) return r;
  // The engine's order differs from the record's: c, d, e, flag, then a and b as integers in
  // ten-thousandths, so 0.5 becomes 5000. The flag byte is widened to a full word.
  MDWord v[6] = {param->c,
                 param->d,
                 param->e,
                 param->flag,
                 QvFloatToUInt32(param->a * 10000.0f),
                 QvFloatToUInt32(param->b * 10000.0f)};
  return UIAA_Vt(agent)->SetAnimationProp(agent->engine, it->hAnim, QVAE_ANIMPROP_ROTATION, v,
                                          (MInt32)sizeof(v));
}

QVAE_Animation UIAA_GetAnimHandle(const UIAnimAgent *agent, MDWord animId) {
  if (!agent) return MNull;
  const UIAA_AnimItem *it = UIAA_FindAnimItem(agent, animId);
  return it ? it->hAnim : MNull;
}

MRESULT UIAA_GetAnimMatrix(UIAnimAgent *agent, const UIAA_AnimMatrixRequest *request,
                           MFloat *transform) {
  if (!agent || !request || !transform) return MERR_INVALID_PARAM;
  if (!agent->engine) return MERR_INVALID_PARAM;
  // The animation comes from this agent, but the object comes from the agent of the request's
  // widget, which may be a different one.
  QVAE_PredictRequest req = {
      UIAA_GetAnimHandle(agent, request->dwAnimID),
      UIAA_GetObjHandle(UIAA_GetWidgetAgent(request->hWidget), request->dwElemID), request->lTime};
  return UIAA_Vt(agent)->AnimationPredict(agent->engine, &req, transform, MNull);
}
