// The widget tree and the draw order: list orders, neighbour rules, the engine's object order
// kept in step, walks and lookups.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::NodeDesc;
using wtest::World;
using S = std::vector<std::string>;

// The leaf's own order and its element's order belong to different lists: the leaf is sorted by
// `order` among its parent's entries, while element #1 always has order 1 inside the leaf.
NodeDesc Leaf(const std::string &name, MDWord id, MDWord order, MDWord obj) {
  NodeDesc s;
  s.name = name;
  s.id = id;
  s.drawOrder = order;
  s.elements = {Elem(1, obj, 1, true)};
  return s;
}

// The names of a widget's draw-order entries (sub-widgets by name, elements as "#id").
S Entries(World &w, MHandle x) {
  // Handles are turned back into names by searching w.widgets, so a widget missing from that map
  // adds nothing to the result instead of failing.
  S v;
  DMLIList *l = UIWT_Block(x)->drawOrderList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
    const UIDrawOrderEntry *e = (const UIDrawOrderEntry *)DMLI_Value(l, n);
    if (e->lIsWidget) {
      for (auto &kv : w.widgets)
        if (kv.second == e->hItem) v.push_back(kv.first);
    } else {
      v.push_back("#" + std::to_string(UIET_GetID(e->hItem)));
    }
  }
  return v;
}

// Reads the sub-widget list by index, independently of the draw-order list that Entries walks, so
// a test can check one against the other.
S Subs(World &w, MHandle x) {
  S v;
  for (MInt32 i = 0; i < UIWT_GetSubCount(x); i++)
    for (auto &kv : w.widgets)
      if (kv.second == UIWT_GetSubByIndex(x, i)) v.push_back(kv.first);
  return v;
}

// The engine objects that the draw-order lists say, read depth first.
void DepthFirst(World &w, MHandle x, S *out) {
  // A sub-widget's whole subtree is put out at the place of its entry, before the parent's next
  // entry. Widgets add no name of their own, only their elements do: the entries #1, B, #2, C, A
  // of P give P.1, B.1, P.2, C.1, A.1.
  DMLIList *l = UIWT_Block(x)->drawOrderList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
    const UIDrawOrderEntry *e = (const UIDrawOrderEntry *)DMLI_Value(l, n);
    if (e->lIsWidget)
      DepthFirst(w, e->hItem, out);
    else
      out->push_back(w.NameOf(UIET_GetQVAEObject(e->hItem)));
  }
}

// Comparing this with EngineOrder shows only that the lists and the engine agree, not that the
// order is the right one, so tests that expect a certain order check Entries as well.
S Expected(World &w, MHandle root) {
  S v;
  DepthFirst(w, root, &v);
  return v;
}

// P (element #1, order 1) with the children A 5, B 3, C 5 added in that order, and element #2
// of order 4.
struct Family {
  World w;
  MHandle p;
  // The resulting draw-order list is #1 (1), B (3), #2 (4), C (5), A (5); the expectations of the
  // tests below are worked out from these numbers.
  Family() {
    NodeDesc ps;
    ps.name = "P";
    ps.panel = true;
    ps.elements = {Elem(1, 1, 1, true), Elem(2, 2, 4)};
    ps.children = {Leaf("A", 11, 5, 11), Leaf("B", 12, 3, 12), Leaf("C", 13, 5, 13)};
    p = w.Build(ps);
  }
};

// A and C both have order 5 and C was added later, yet C comes first: an item goes in front of
// those that already have its order.
TEST(TreeTest, NewItemsGoBeforeEqualOrders) {
  Family f;
  EXPECT_EQ(Subs(f.w, f.p), (S{"B", "C", "A"}));
  EXPECT_EQ(Entries(f.w, f.p), (S{"#1", "B", "#2", "C", "A"}));
  EXPECT_EQ(f.w.EngineOrder(), (S{"P.1", "B.1", "P.2", "C.1", "A.1"}));
  EXPECT_EQ(f.w.EngineOrder(), Expected(f.w, f.p));
}

TEST(TreeTest, DrawOrderOperations) {
  // One row of the table: a call made on a new Family, the result it must answer and P's entries
  // afterwards. A refused call still lists its entries, which must be the initial ones.
  struct Op {
    const char *what;
    std::function<MRESULT(Family &)> run;
    MRESULT result;
    S entries;
  };
  // The widget is looked up only when the row runs, because the handles belong to the Family that
  // the loop creates for that row.
  auto widget = [](const char *n, MDWord order) {
    return [=](Family &f) { return UIWT_SetDrawOrder(f.w.W(n), order); };
  };
  auto element = [](MDWord id, MDWord order) {
    return
        [=](Family &f) { return UIWT_SetElemDrawOrder(f.p, UIWT_GetElementByID(f.p, id), order); };
  };
  // Each row starts from #1 1, B 3, #2 4, C 5, A 5. B set to 4 stays in front of #2, which has the
  // same order. Element #2 may not take the 5 of C and A and answers 3, although those are
  // sub-widgets and not elements. The step calls go past exactly one neighbour of either kind: C
  // down passes element #2, B up passes it too, and #1 up passes widget B.
  const Op ops[] = {
      {"widget to a sibling's order stays", widget("B", 4), 0, {"#1", "B", "#2", "C", "A"}},
      {"widget between", widget("A", 2), 0, {"#1", "A", "B", "#2", "C"}},
      {"last widget above all stays", widget("A", 9), 0, {"#1", "B", "#2", "C", "A"}},
      {"first widget to the end", widget("B", 9), 0, {"#1", "#2", "C", "A", "B"}},
      {"element to a sibling's order", element(2, 5), 3, {"#1", "B", "#2", "C", "A"}},
      {"element to the front", element(2, 0xFFFFFFFFu), 0, {"#1", "B", "C", "A", "#2"}},
      {"order 0 is refused", widget("A", 0), 2, {"#1", "B", "#2", "C", "A"}},
      {"widget one step down past an element",
       [](Family &f) { return UIWT_MoveDepthOrderDown(f.w.W("C")); },
       0,
       {"#1", "B", "C", "#2", "A"}},
      {"widget one step up past a widget",
       [](Family &f) { return UIWT_MoveDepthOrderUp(f.w.W("B")); },
       0,
       {"#1", "#2", "B", "C", "A"}},
      {"last widget up does nothing",
       [](Family &f) { return UIWT_MoveDepthOrderUp(f.w.W("A")); },
       0,
       {"#1", "B", "#2", "C", "A"}},
      {"first element down does nothing",
       [](Family &f) { return UIWT_MoveElemDepthOrderDown(f.p, UIWT_GetElementByID(f.p, 1)); },
       0,
       {"#1", "B", "#2", "C", "A"}},
      {"element one step up",
       [](Family &f) { return UIWT_MoveElemDepthOrderUp(f.p, UIWT_GetElementByID(f.p, 1)); },
       0,
       {"B", "#1", "#2", "C", "A"}},
  };
  for (const Op &op : ops) {
    Family f;
    EXPECT_EQ(op.run(f), op.result) << op.what;
    EXPECT_EQ(Entries(f.w, f.p), op.entries) << op.what;
    // Checked after refused calls and calls without effect too, since these must not move engine
    // objects either.
    EXPECT_EQ(f.w.EngineOrder(), Expected(f.w, f.p)) << op.what;
    // The sub-widget list keeps the draw-order list's order of sub-widgets.
    S subs;
    // Element entries are told from widgets by the leading '#', so no widget in the table may have
    // a name that starts with it.
    for (const std::string &e : op.entries)
      if (e[0] != '#') subs.push_back(e);
    EXPECT_EQ(Subs(f.w, f.p), subs) << op.what;
  }
}

TEST(TreeTest, OrdersAfterOperations) {
  Family f;
  // Same-order set: stored, 0; elements keep their old order and answer 3.
  EXPECT_EQ(UIWT_SetDrawOrder(f.w.W("B"), 5), 0u);
  EXPECT_EQ(UIWT_GetDrawOrder(f.w.W("B")), 5u);
  MHandle e2 = UIWT_GetElementByID(f.p, 2);
  // 5 is now the order of B, C and A, so the element is refused and keeps its 4.
  EXPECT_EQ(UIWT_SetElemDrawOrder(f.p, e2, 5), 3u);
  EXPECT_EQ(UIET_GetDrawOrder(e2), 4);
  // A step swaps the orders of the two neighbours.
  Family g;
  // C (5) has #2 (4) directly below it, so C ends with 4 and #2 with 5.
  ASSERT_EQ(UIWT_MoveDepthOrderDown(g.w.W("C")), 0u);
  EXPECT_EQ(UIWT_GetDrawOrder(g.w.W("C")), 4u);
  EXPECT_EQ(UIET_GetDrawOrder(UIWT_GetElementByID(g.p, 2)), 5);
}

TEST(TreeTest, DrawOrderMessages) {
  Family f;
  MHandle a = f.w.W("A");
  // The second argument picks the target: 0 is the widget itself, anything else the ID of one of
  // its elements. -1 answers 2 and 99, which A does not have, answers 5.
  EXPECT_EQ(UIWT_OnSetDrawOrder(a, -1, 3), 2u);
  EXPECT_EQ(UIWT_OnSetDrawOrder(a, 99, 3), 5u);
  // As the last argument, -1 means one step up and -2 one step down; a positive value is the order
  // to set.
  EXPECT_EQ(UIWT_SendMessage(f.w.W("B"), UIMSG_ID_SET_DRAW_ORDER, 0, -1), 0u);  // one step up
  EXPECT_EQ(Entries(f.w, f.p), (S{"#1", "#2", "B", "C", "A"}));
  EXPECT_EQ(UIWT_SendMessage(f.p, UIMSG_ID_SET_DRAW_ORDER, 2, -2), 0u);  // element down
  EXPECT_EQ(Entries(f.w, f.p), (S{"#2", "#1", "B", "C", "A"}));
  // Order 5 is held by C and A, so setting it directly would answer 3; the message answers 0 all
  // the same.
  EXPECT_EQ(UIWT_SendMessage(f.p, UIMSG_ID_SET_DRAW_ORDER, 1, 5), 0u);  // its 3 is not passed on
  // Move to the top: a panel has no parent; an element already last answers 3; a widget already
  // last is raised by one.
  MDWord previous = 0;
  EXPECT_EQ(UIWT_OnMoveTop(f.p, 0, (QVUI_MsgParam)&previous), 3u);
  Family g;
  EXPECT_EQ(UIWT_OnMoveTop(g.w.W("A"), 0, (QVUI_MsgParam)&previous), 0u);
  EXPECT_EQ(previous, 5u);
  EXPECT_EQ(UIWT_GetDrawOrder(g.w.W("A")), 6u);
  // B has to pass A, which the call before raised to 6; the order handed back is the 3 that B had
  // until now.
  EXPECT_EQ(UIWT_OnMoveTop(g.w.W("B"), 0, (QVUI_MsgParam)&previous), 0u);
  EXPECT_EQ(previous, 3u);
  EXPECT_EQ(Entries(g.w, g.p), (S{"#1", "#2", "C", "A", "B"}));
  EXPECT_EQ(g.w.EngineOrder(), Expected(g.w, g.p));
  EXPECT_EQ(UIWT_OnMoveTop(g.w.W("B"), 1, (QVUI_MsgParam)&previous), 3u);  // B's #1 is alone
  // An unknown element ID answers 2 here, not the 5 of UIWT_OnSetDrawOrder. The null argument is
  // not the reason: the next call passes null too and succeeds.
  EXPECT_EQ(UIWT_OnMoveTop(g.w.W("B"), 7, 0), 2u);
  EXPECT_EQ(UIWT_OnMoveTop(g.p, 2, 0), 0u);
  EXPECT_EQ(UIWT_OnMoveTop(g.p, 2, 0), 3u);  // already last
}

// Random operations keep the engine's order equal to the draw-order lists read depth first.
TEST(TreeTest, EngineOrderFollowsEveryOperation) {
  World w;
  NodeDesc ps;
  ps.name = "P";
  ps.panel = true;
  ps.elements = {Elem(1, 1, 2, true), Elem(2, 2, 6)};
  // X is nested so that moving it must carry several engine objects at once: its own list reads #1
  // (1), X1 (2), #2 (3), X2 (5).
  NodeDesc x = Leaf("X", 20, 4, 20);
  x.elements.push_back(Elem(2, 21, 3));
  x.children = {Leaf("X1", 30, 2, 30), Leaf("X2", 31, 5, 31)};
  ps.children = {x, Leaf("Y", 21, 7, 22), Leaf("Z", 22, 1, 23)};
  MHandle p = w.Build(ps);
  ASSERT_EQ(w.EngineOrder(), Expected(w, p));
  // The fixed seed gives the same sequence in every run, so a failing step number can be
  // reproduced.
  std::mt19937 rng(7);
  const char *names[] = {"X", "Y", "Z", "X1", "X2"};
  for (int i = 0; i < 300; i++) {
    MHandle t = w.W(names[rng() % 5]);
    // Orders run from 1 to 9, leaving out 0, which is refused; with so few values, equal orders
    // come up often.
    const MDWord order = 1 + rng() % 9;
    // The results are ignored on purpose: a step may be refused or change nothing, and the two
    // orders must agree in either case.
    switch (rng() % 5) {
      case 0:
        UIWT_SetDrawOrder(t, order);
        break;
      case 1:
        UIWT_MoveDepthOrderUp(t);
        break;
      case 2:
        UIWT_MoveDepthOrderDown(t);
        break;
      case 3:
        UIWT_SetElemDrawOrder(t, UIWT_GetElementByIndex(t, 0), order);
        break;
      default:
        UIWT_MoveElemDepthOrderUp(p, UIWT_GetElementByIndex(p, (MInt32)(rng() % 2)));
        break;
    }
    // Stops at the first difference, as later steps would only build on an order that is already
    // wrong.
    ASSERT_EQ(w.EngineOrder(), Expected(w, p)) << "step " << i;
  }
}

TEST(TreeTest, ErasingCastsDestroyDeepestFirst) {
  World w;
  NodeDesc ps;
  ps.name = "P";
  ps.panel = true;
  NodeDesc a = Leaf("A", 1, 1, 1);
  NodeDesc a1 = Leaf("A1", 2, 1, 2);
  a1.children = {Leaf("A11", 3, 1, 3)};
  a.children = {a1, Leaf("A2", 4, 2, 4)};
  ps.children = {a, Leaf("B", 5, 1, 5)};
  MHandle p = w.Build(ps);
  const size_t objects = w.engine->order.size();
  EXPECT_EQ(UIWT_EraseSub(w.W("A"), w.W("B")), 1u);  // not a direct sub-widget
  EXPECT_EQ(UIWT_EraseSub(p, w.W("A")), 0u);
  // Children go before their parent and siblings in list order: A11 before A1, then A2, and A
  // itself last.
  EXPECT_EQ(w.Receivers(UIMSG_ID_DESTROY), (S{"A11", "A1", "A2", "A"}));
  EXPECT_EQ(UIWT_GetSubCount(p), 1);
  EXPECT_EQ(w.engine->order.size(), objects - 4);
  EXPECT_EQ(w.engine->staleObjectCalls, 0);
  // Entries finds names by comparing handles with w.widgets, so the names of the destroyed widgets
  // are taken out first.
  for (const char *n : {"A", "A1", "A11", "A2"}) w.Forget(n);
  EXPECT_EQ(Entries(w, p), S{"B"});
}

TEST(TreeTest, ActivationAndRestore) {
  World w;
  NodeDesc ps;
  ps.name = "P";
  ps.panel = true;
  ps.children = {Leaf("A", 1, 1, 1), Leaf("B", 2, 2, 2), Leaf("C", 3, 3, 3)};
  MHandle p = w.Build(ps);
  EXPECT_EQ(UIWT_OnPanelActive(p, 1, 0), 0u);
  EXPECT_EQ(w.Receivers(UIMSG_ID_PANEL_ACTIVE), (S{"A", "B", "C"}));
  w.log.clear();
  EXPECT_EQ(UIWT_OnPanelActive(p, 0, 7), 0u);
  // Deactivation visits the children in the reverse of the activation order.
  EXPECT_EQ(w.Receivers(UIMSG_ID_PANEL_ACTIVE), (S{"C", "B", "A"}));
  EXPECT_EQ(w.log[0].l, 7);
  // Restore copies visibility and enable state onto the widgets of the same IDs.
  NodeDesc qs = ps;
  qs.name = "Q";
  // Both panels live in one World, which finds widgets by name, so Q's children need names of
  // their own; their IDs stay equal, as the restore matches by ID.
  for (auto &c : qs.children) c.name += "'";
  MHandle q = w.Build(qs, nullptr, false);
  UIWT_Block(w.W("B"))->vt.SetVisible(w.W("B"), 0);
  UIWT_Block(w.W("C"))->vt.SetEnable(w.W("C"), 0);
  // The message goes to P, the source of the states; Q, which receives them, is the first
  // parameter.
  EXPECT_EQ(UIWT_SendMessage(p, UIMSG_ID_RESTORE_UI, (QVUI_MsgParam)q, 0), 0u);
  EXPECT_EQ(UIWT_Block(w.W("A'"))->lVisible, 1);
  EXPECT_EQ(UIWT_Block(w.W("B'"))->lVisible, 0);
  EXPECT_EQ(UIWT_Block(w.W("C'"))->lEnable, 0);
  EXPECT_EQ(UIWT_OnRestoreUI(p, 0, 0), 2u);
  UIWT_Block(q)->vt.Destroy(q);
}

TEST(TreeTest, LookupsAndElements) {
  Family f;
  MHandle a = f.w.W("A");
  EXPECT_EQ(UIWT_GetSubByID(f.p, 12), f.w.W("B"));
  EXPECT_EQ(UIWT_GetSubByID(f.p, 99), nullptr);
  EXPECT_EQ(UIWT_GetWidget(f.p, 0), f.p);  // its own ID
  EXPECT_EQ(UIWT_GetWidget(f.p, 13), f.w.W("C"));
  EXPECT_EQ(UIWT_GetSubByIndex(f.p, 3), nullptr);
  EXPECT_EQ(UIWT_GetSubByIndex(f.p, -1), nullptr);
  EXPECT_EQ(UIWT_GetTopPanel(a), f.p);
  EXPECT_EQ(UIWT_GetTopPanel(nullptr), nullptr);
  MHandle deepest = nullptr, element = nullptr;
  // A is P's last entry and therefore on top, and its only element is the one returned.
  EXPECT_EQ(UIWT_GetTopWidgetInTree(f.p, &deepest, &element), 0u);
  EXPECT_EQ(deepest, a);
  EXPECT_EQ(element, UIWT_GetElementByID(a, 1));
  EXPECT_EQ(UIWT_GetElementCount(f.p), 2);
  EXPECT_EQ(UIWT_GetSubCount(nullptr), 0);
  // Bringing to the head reorders the lists but not the draw order.
  EXPECT_EQ(UIWT_BringSubTop(f.p, a), 0u);
  // From here the sub-widget list no longer follows the draw order, which the Entries check below
  // shows to be unchanged.
  EXPECT_EQ(UIWT_GetSubByIndex(f.p, 0), a);
  EXPECT_EQ(UIWT_BringElementTop(f.p, UIWT_GetElementByID(f.p, 2)), 0u);
  EXPECT_EQ(UIET_GetID(UIWT_GetElementByIndex(f.p, 0)), 2u);
  EXPECT_EQ(UIWT_BringSubTop(f.p, f.p), 1u);
  EXPECT_EQ(Entries(f.w, f.p), (S{"#1", "B", "#2", "C", "A"}));
  // Removing an element takes its engine object too; clearing takes all of them.
  const size_t objects = f.w.engine->order.size();
  EXPECT_EQ(UIWT_RemoveElement(f.p, UIWT_GetElementByID(f.p, 2)), 0u);
  EXPECT_EQ(f.w.engine->order.size(), objects - 1);
  // The element belongs to A, so P refuses to remove it.
  EXPECT_EQ(UIWT_RemoveElement(f.p, UIWT_GetElementByID(a, 1)), 1u);
  EXPECT_EQ(UIWT_ClearAllElement(f.p), 0u);
  EXPECT_EQ(UIWT_GetElementCount(f.p), 0);
  EXPECT_EQ(UIWT_GetMainElement(f.p), nullptr);
  EXPECT_EQ(Entries(f.w, f.p), (S{"B", "C", "A"}));
  // Only P's two elements are gone; the objects of A, B and C remain.
  EXPECT_EQ(f.w.engine->order.size(), objects - 2);
  EXPECT_EQ(f.w.engine->staleObjectCalls, 0);
}

}  // namespace
