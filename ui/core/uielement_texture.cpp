// Element textures: switching by texture ID, loading the agent's drawn bitmap into the texture
// manager and binding it through the owner widget's animation agent, and out-textures in slots.
#include <string.h>

#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uielement_peers.h"

namespace {

// Slot types in the order of the records: 0, 1, 2, 4, 3.
constexpr MInt32 kSlotTypes[UIET_SLOT_COUNT] = {0, 1, 2, 4, 3};

inline UIElement *E(MHandle h) {
  return (UIElement *)h;
}

// Looked up through the app on each call and may be null. Callers that load or bind check it
// before they touch any texture.
DMTextureMgr *Manager(const UIElement *e) {
  return (DMTextureMgr *)UIAPP_GetCurTextureMgr(e->hApp);
}

UIAnimAgent *AnimAgent(const UIElement *e) {
  if (!e->hWidget || !g_UIElementPeerCalls.UIWT_GetAnimAgent) return MNull;
  return g_UIElementPeerCalls.UIWT_GetAnimAgent(e->hWidget);
}

// Gives MERR_BAD_STATE without an owner widget, an agent or a call table entry, so an element that
// has no widget cannot bind.
MRESULT Bind(const UIElement *e, const UIAA_TextureBind &bind) {
  UIAnimAgent *agent = AnimAgent(e);
  if (!agent || !g_UIElementPeerCalls.UIAA_BindTexture) return MERR_BAD_STATE;
  return g_UIElementPeerCalls.UIAA_BindTexture(agent, e->dwElemID, &bind);
}

// Only the key and the slot type are filled in; the size and rectangle stay zero.
MRESULT Unbind(const UIElement *e, QVAE_TextureKey key, MInt32 slotType) {
  UIAnimAgent *agent = AnimAgent(e);
  if (!agent || !g_UIElementPeerCalls.UIAA_UnbindTexture) return MERR_BAD_STATE;
  UIAA_TextureBind bind;
  memset(&bind, 0, sizeof(bind));
  bind.key = key;
  bind.lSlotType = slotType;
  return g_UIElementPeerCalls.UIAA_UnbindTexture(agent, e->dwElemID, &bind);
}

UIAA_TextureBind BindRecord(const DMTB_ImgInfo &r, MInt32 slotType, const DMTextureMgr *tm) {
  UIAA_TextureBind b;
  b.key = r.key;
  b.lSlotType = slotType;
  b.lWidth = r.lTexWidth;
  b.lHeight = r.lTexHeight;
  b.lLeft = r.rect.left;
  b.lTop = r.rect.top;
  b.lRight = r.rect.right;
  b.lBottom = r.rect.bottom;
  // In any mode but the exact one, the agent is told to use the rectangle, because the picture may
  // cover only part of its texture.
  b.lUseSubRect = DMTM_GetMode(tm) != DMTM_MODE_EXACT ? 1 : 0;
  return b;
}

// One host key in any slot is enough. While it is there, switching, loading and unloading leave
// all slots alone, even the ones the host did not fill.
bool HostBinding(const UIElement *e) {
  for (const UIET_OutTexture &o : e->outTextures)
    if (o.key && o.lByHost) return true;
  return false;
}

MVoid Show(UIElement *e, MInt32 hidden) {
  e->lHiddenNoTexture = hidden;
  UIET_RepresentVisible(e);
}

// The label under which the drawn bitmap (or its mask) is cached.
DMTB_ImgLabel ImageLabel(UIElement *e, bool mask) {
  const UIElemAgent *a = e->pAgent;
  DMTB_ImgLabel l;
  memset(&l, 0, sizeof(l));
  // Borrowed resource images and drawn ones get different label kinds, and only drawn ones ask for
  // a refresh.
  const bool borrowed = UIEA_FromRes(a) != 0;
  l.lKind = borrowed ? DMTB_KIND_RESOURCE : DMTB_KIND_GENERATED;
  if (mask) l.lKind = borrowed ? DMTB_KIND_RESOURCE_MASK : DMTB_KIND_GENERATED_MASK;
  l.lUserID = mask ? UIEA_GetMaskID(a) : UIEA_GetUserID(a);
  l.uid = e->uid;
  l.lWrapType = (MInt32)UIEA_GetTextureWrapType(a);
  l.lRefresh = borrowed ? 0 : 1;
  // The owner is the element's slot record, not the local record the load fills, so the address
  // stays the same from one load to the next.
  l.pOwner = &e->textures[mask ? 1 : 0];
  return l;
}

// Draws through the agent, loads the bitmap into the manager, binds it to slot 0 and takes a
// reference, in that order. The slot record is written only after all of this succeeds. With
// lLoaded already 1 nothing is drawn, so a redraw needs an unload first.
MRESULT s_UIET_LoadTexture(UIElement *e) {
  if (HostBinding(e)) {
    e->lLoaded = 1;
    return 0;
  }
  if (e->lHasTextures && e->lLoaded != 1) {
    MRESULT res =
        UIEA_GenerateTextureByFlag(e->pAgent, e->dwCurTextureID, &e->pGenBitmap, &e->pGenMask);
    if (res != 0) return res;
    if (!UIEA_GetUseSrcAttr(e->pAgent)) return MERR_BAD_STATE;
    if (!e->pGenBitmap || (e->pGenBitmap->colorId != QVCOLOR_ARGB8888 &&
                           e->pGenBitmap->colorId != QVCOLOR_TEXTURE_PAYLOAD))
      return MERR_BAD_STATE;
    DMTextureMgr *tm = Manager(e);
    if (!tm) return MERR_BAD_STATE;
    const DMTB_ImgLabel label = ImageLabel(e, false);
    // Loaded into a record of its own: the slot keeps what it shows until the binding holds.
    DMTB_ImgInfo rec;
    memset(&rec, 0, sizeof(rec));
    res = DMTM_LoadTexture(tm, &label, e->pGenBitmap, &rec);
    if (res != 0) return res;
    res = Bind(e, BindRecord(rec, 0, tm));
    if (res == 0) {
      res = DMTM_RefTexture(tm, &rec.label);
      // The reference failed after the binding held, so the binding is taken back here and the
      // load just below. The caller still gets the error of the reference.
      if (res != 0) Unbind(e, rec.key, 0);
    }
    if (res != 0) {
      // Undone, so that the counts stay balanced and the old texture stays shown (and is
      // released by the next unload).
      DMTM_UnloadTexture(tm, &rec.label);
      if (e->textures[0].key) e->lLoaded = 1;
      return res;
    }
    e->textures[0] = rec;
    if (e->lHiddenNoTexture) Show(e, 0);
  }
  e->lLoaded = 1;
  return 0;
}

// Lets go of the loaded image of a slot (0: the drawn bitmap, 1: its mask).
MRESULT ReleaseImage(UIElement *e, MInt32 index, bool force) {
  DMTB_ImgInfo &r = e->textures[index];
  if (!r.key) return 0;
  DMTextureMgr *tm = Manager(e);
  // The index doubles as the slot type, which works because types 0 and 1 sit at records 0 and 1.
  MRESULT res = Unbind(e, r.key, index);
  if (res != 0 && !force) return res;
  if (tm) {
    const MRESULT u = DMTM_UnRefTexture(tm, &r.label);
    if (u != 0 && !force) return u;
    const MRESULT d = DMTM_UnloadTexture(tm, &r.label);
    if (d != 0 && !force) return d;
  } else if (!force) {
    return MERR_BAD_STATE;
  }
  // A zero key marks the slot as empty, so a second release returns 0 at once.
  r.key = 0;
  return 0;
}

MRESULT s_UIET_UnloadTexture(UIElement *e) {
  if (HostBinding(e)) {
    e->lLoaded = 0;
    return 0;
  }
  // With the reflect attribute set nothing is released, yet lLoaded is still cleared and the next
  // load draws again.
  if (e->lHasTextures && !UIEA_GetLoadReflectAttr(e->pAgent) && e->lLoaded) {
    // Agent and manager are checked before the first release, so a missing one leaves both slots
    // untouched.
    if (!AnimAgent(e)) return MERR_INVALID_PARAM;
    if (!Manager(e)) return MERR_BAD_STATE;
    MRESULT res = ReleaseImage(e, 0, false);
    if (res != 0) return res;
    res = ReleaseImage(e, 1, false);
    if (res != 0) return res;
  }
  e->lLoaded = 0;
  return 0;
}

MRESULT s_UIET_SetTexture(UIElement *e, MDWord textureID) {
  // Stored before anything can fail: after a failed switch, a refresh tries the new ID, not the
  // old one.
  e->dwCurTextureID = textureID;
  if (HostBinding(e) || !e->lHasTextures) return 0;
  // Bound out-textures are let go slot by slot; a drawn bitmap goes through the unload, which also
  // clears lLoaded so that the load below really draws.
  if (e->lOutBound) {
    UIET_UnbindAllTexture(e);
    e->lOutBound = 0;
  } else {
    const MRESULT res = s_UIET_UnloadTexture(e);
    if (res != 0) return res;
  }
  UIEA_Texture *t = MNull;
  MRESULT res = UIEA_GetTextureByID(e->pAgent, textureID, &t);
  if (res != 0) return res;
  // A texture with ready out-keys is bound directly, without drawing or loading.
  if (t->lReadyOut) {
    res = UIET_BindAllTexture(e, t->outKeys);
    if (res == 0) e->lOutBound = 1;
    return res;
  }
  return s_UIET_LoadTexture(e);
}

// Binds an out-texture to a slot; byHost marks the pair as the host's.
MRESULT BindOut(UIElement *e, MInt32 slotType, QVAE_TextureKey key, bool byHost) {
  // Empties the slot first, whether it held a drawn image or an out-texture. For slot 0 this hides
  // a visible element, and the success path below shows it again.
  UIET_UnbindTexture(e, slotType);
  const MInt32 idx = UIET_SlotIndex(slotType);
  if (idx < 0) return MERR_INVALID_PARAM;
  DMTextureMgr *tm = Manager(e);
  if (!tm) return MERR_BAD_STATE;
  DMTB_ImgInfo rec;
  memset(&rec, 0, sizeof(rec));
  MRESULT res = DMTM_GetOutTextureInfo(tm, key, &rec);
  if (res != 0) return res;
  res = Bind(e, BindRecord(rec, slotType, tm));
  if (res != 0) return res;
  res = DMTM_RefOutTexture(tm, key);
  if (res != 0) {
    Unbind(e, key, slotType);
    return res;
  }
  e->textures[idx] = rec;
  e->outTextures[idx].key = key;
  e->outTextures[idx].lByHost = byHost ? 1 : 0;
  // Only slot 0 makes the element visible; a key bound to slot 3 alone leaves it hidden.
  if (e->lHiddenNoTexture && e->outTextures[0].key) Show(e, 0);
  return 0;
}

MRESULT UnbindOut(UIElement *e, MInt32 slotType, bool force) {
  // A forced release (Destroy) ignores refusals and leaves the object's visibility alone.
  const MInt32 idx = UIET_SlotIndex(slotType);
  if (idx < 0) return MERR_INVALID_PARAM;
  DMTB_ImgInfo &r = e->textures[idx];
  // An empty slot is no error: the records are just cleared.
  if (r.key) {
    MRESULT res = Unbind(e, r.key, slotType);
    if (res != 0 && !force) return res;
    DMTextureMgr *tm = Manager(e);
    // The label kind picks the release: out-textures only drop a reference, while loaded images
    // drop the reference and are then unloaded.
    if (r.label.lKind == DMTB_KIND_OUT_TEXTURE) {
      res = DMTM_UnRefOutTexture(tm, r.key);
      if (res != 0 && !force) return res;
    } else {
      res = DMTM_UnRefTexture(tm, &r.label);
      if (res != 0 && !force) return res;
      res = DMTM_UnloadTexture(tm, &r.label);
      if (res != 0 && !force) return res;
    }
  }
  memset(&r, 0, sizeof(r));
  memset(&e->outTextures[idx], 0, sizeof(e->outTextures[idx]));
  if (!force && !e->lHiddenNoTexture && !e->textures[0].key) Show(e, 1);
  return 0;
}

}  // namespace

MRESULT UIET_SetTexture(MHandle element, MDWord textureID) {
  if (!element) return MERR_INVALID_PARAM;
  UIElement *e = E(element);
  if (HostBinding(e) || !e->lHasTextures) return 0;
  // Unbinds and hides but keeps lLoaded and the current ID. A later switch still works, since the
  // unload skips slots with a zero key and then clears lLoaded.
  if (textureID == UIET_TEXTURE_NONE) {
    const MRESULT res = UIET_UnbindAllTexture(element);
    Show(e, 1);
    return res;
  }
  MDWord id = textureID;
  // An unknown ID counts as success: the element is hidden, while its bindings and current ID
  // stay. The lookup gets the address of a copy, and the switch uses whatever ID it leaves there.
  if (!UIEA_FindTextureByID(e->pAgent, &id)) {
    Show(e, 1);
    return 0;
  }
  if (e->lHiddenNoTexture) Show(e, 0);
  return s_UIET_SetTexture(e, id);
}

MRESULT UIET_RefreshTexture(MHandle element) {
  if (!element) return MERR_INVALID_PARAM;
  return s_UIET_SetTexture(E(element), E(element)->dwCurTextureID);
}

// If the agent refuses the update, the shown texture is not touched. Otherwise the current texture
// is set again, even when the index names another one.
MRESULT UIET_UpdateTexture(MHandle element, MInt32 textureIndex, const UIEA_TextureUpdate *update) {
  if (!element || !update) return MERR_INVALID_PARAM;
  const MRESULT res = UIEA_UpdateTexture(E(element)->pAgent, textureIndex, update);
  if (res != 0) return res;
  return s_UIET_SetTexture(E(element), E(element)->dwCurTextureID);
}

MRESULT UIET_SetFont(MHandle element, const QVUI_FontInfo *font) {
  if (!element || !font) return MERR_INVALID_PARAM;
  UIEA_TextureUpdate u;
  // Zeroing also sets the item index to 0, so the font goes to item 0 of texture 0.
  memset(&u, 0, sizeof(u));
  u.dwFlags = UIEA_UPDATE_FONT;
  u.font = *font;
  UIEA_UpdateTexture(E(element)->pAgent, 0, &u);
  return s_UIET_SetTexture(E(element), E(element)->dwCurTextureID);
}

MRESULT UIET_LoadTexture(MHandle element) {
  if (!element) return MERR_INVALID_PARAM;
  return s_UIET_LoadTexture(E(element));
}

MRESULT UIET_UnloadTexture(MHandle element) {
  if (!element) return MERR_INVALID_PARAM;
  // Out-textures are not unloaded here; they stay until a switch or an unbind.
  if (E(element)->lOutBound) return 0;
  s_UIET_UnloadTexture(E(element));
  return 0;
}

MRESULT UIET_BindTexture(MHandle element, MInt32 slotType, QVAE_TextureKey key) {
  if (!element) return MERR_INVALID_PARAM;
  const MRESULT res = BindOut(E(element), slotType, key, true);
  // Tells the next switch to unbind the slots instead of unloading a drawn bitmap.
  if (res == 0) E(element)->lOutBound = 1;
  return res;
}

MRESULT UIET_BindInteriorTexture(MHandle element, MInt32 slotType, QVAE_TextureKey key) {
  if (!element) return MERR_INVALID_PARAM;
  // Leaves lOutBound alone; the switch sets it once all keys are bound.
  return BindOut(E(element), slotType, key, false);
}

MRESULT UIET_UnbindTexture(MHandle element, MInt32 slotType) {
  if (!element) return MERR_INVALID_PARAM;
  return UnbindOut(E(element), slotType, false);
}

MRESULT UIET_UnbindInteriorTexture(MHandle element, MInt32 slotType) {
  return UIET_UnbindTexture(element, slotType);
}

// Keys follow the record order, not the slot type: keys[3] goes to type 4 and keys[4] to type 3.
// Zero keys are skipped, and the first failure stops the loop with the earlier slots still bound.
MRESULT UIET_BindAllTexture(MHandle element, const QVAE_TextureKey keys[5]) {
  if (!element || !keys) return MERR_INVALID_PARAM;
  for (MInt32 i = 0; i < UIET_SLOT_COUNT; i++) {
    if (!keys[i]) continue;
    const MRESULT res = UIET_BindInteriorTexture(element, kSlotTypes[i], keys[i]);
    if (res != 0) return res;
  }
  return 0;
}

MRESULT UIET_UnbindAllTexture(MHandle element) {
  if (!element) return MERR_INVALID_PARAM;
  // Results are dropped so that one refusing slot does not keep the others bound.
  for (MInt32 type : kSlotTypes) UIET_UnbindInteriorTexture(element, type);
  return 0;
}

MRESULT UIET_ReleaseAllTextures(MHandle element) {
  if (!element) return MERR_INVALID_PARAM;
  UIElement *e = E(element);
  // Whatever the attributes say, nothing stays bound or referenced.
  for (MInt32 type : kSlotTypes) UnbindOut(e, type, true);
  // Both flags are reset with the slots, so a later load draws afresh.
  e->lLoaded = 0;
  e->lOutBound = 0;
  return 0;
}
