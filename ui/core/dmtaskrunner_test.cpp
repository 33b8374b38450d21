#include "ui/core/dmtaskrunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/qv_testhooks.h"

namespace {

// A task that logs its name and answers a chosen result.
struct Task {
  std::string name;
  MRESULT result;
  std::vector<std::string> *log;
  TaskRunner *runner;
  MInt32 handle;
  std::function<void(Task &)> during;  // run inside the task
};

MRESULT RunTask(MVoid *user) {
  Task &t = *(Task *)user;
  t.log->push_back(t.name);
  if (t.during) t.during(t);
  return t.result;
}

struct Runner {
  TaskRunner *r = DMTR_Create(nullptr);
  std::vector<std::string> log;
  std::vector<Task *> tasks;
  ~Runner() {
    DMTR_Destroy(r);
    for (Task *t : tasks) delete t;
  }
  Task &Add(const std::string &name, MDWord priority, MRESULT result = 0) {
    Task *t = new Task{name, result, &log, r, 0, nullptr};
    tasks.push_back(t);
    EXPECT_EQ(DMTR_RegisterTask(r, priority, t, RunTask, &t->handle), 0u);
    return *t;
  }
  std::string Step(MRESULT *res = nullptr) {
    log.clear();
    const MRESULT x = DMTR_DoStep(r);
    if (res) *res = x;
    std::string s;
    for (const std::string &n : log) s += n;
    return s;
  }
};

TEST(TaskRunnerTest, OrderAndVerdicts) {
  struct {
    std::vector<std::pair<std::string, MDWord>> tasks;
    std::string order;
  } orders[] = {
      {{{"a", 2}, {"b", 2}, {"c", 3}, {"d", 2}}, "abdc"},  // the core's four tasks
      {{{"a", 3}, {"b", 0}, {"c", 3}, {"d", 1}}, "bdac"},
      {{{"a", 0xFFFFFFFFu}, {"b", 0}}, "ba"},  // priorities compare unsigned
  };
  for (const auto &o : orders) {
    Runner run;
    for (const auto &t : o.tasks) run.Add(t.first, t.second);
    EXPECT_EQ(run.Step(), o.order);
  }
  struct {
    MRESULT paint, step;
  } verdicts[] = {{DMTR_RESULT_DRAWN, 0},
                  {QVUI_STEP_IDLE, QVUI_STEP_IDLE},
                  {QVUI_STEP_BUSY, QVUI_STEP_BUSY},
                  {5, 0},
                  {0, 0}};
  for (const auto &v : verdicts) {
    Runner run;
    run.Add("p", 3, v.paint);
    run.Add("e", 4, 7);  // errors of other tasks never count
    MRESULT res = 1;
    run.Step(&res);
    EXPECT_EQ(res, v.step) << std::hex << v.paint;
  }
  // The last verdict of the pass wins.
  Runner run;
  run.Add("i", 1, QVUI_STEP_IDLE);
  run.Add("d", 2, DMTR_RESULT_DRAWN);
  MRESULT res = 1;
  run.Step(&res);
  EXPECT_EQ(res, 0u);
  Runner empty;
  EXPECT_EQ(empty.Step(&res), "");
  EXPECT_EQ(res, 0u);
  EXPECT_EQ(DMTR_DoStep(nullptr), 0u);
}

TEST(TaskRunnerTest, TableLimitsAndHandles) {
  Runner run;
  for (int i = 0; i < DMTR_MAX_TASKS; i++) run.Add(std::string(1, (char)('a' + i)), 1);
  EXPECT_EQ(run.tasks.back()->handle, 16);
  MInt32 h = 99;
  EXPECT_EQ(DMTR_RegisterTask(run.r, 1, nullptr, RunTask, &h), 2u);  // the seventeenth
  EXPECT_EQ(h, 0);
  EXPECT_EQ(DMTR_UnregisterTask(run.r, run.tasks[3]->handle), 0u);
  EXPECT_EQ(DMTR_UnregisterTask(run.r, run.tasks[3]->handle), 2u);  // not registered any more
  EXPECT_EQ(run.r->count, 15);
  EXPECT_EQ(run.r->tasks[15].fn, nullptr);  // the freed slot is zero
  Task &late = run.Add("z", 0);
  EXPECT_EQ(late.handle, 17);  // never reused
  EXPECT_EQ(run.Step().substr(0, 2), "za");
  EXPECT_EQ(DMTR_UnregisterTask(run.r, 0), 2u);
  EXPECT_EQ(DMTR_UnregisterTask(nullptr, 1), 2u);
  EXPECT_EQ(DMTR_RegisterTask(run.r, 0, nullptr, nullptr, &h), 2u);
  EXPECT_EQ(DMTR_RegisterTask(run.r, 0, nullptr, RunTask, nullptr), 2u);

  // Handles wrap past the largest to 1, skipping any still registered.
  Runner w;
  Task &first = w.Add("a", 0);
  EXPECT_EQ(first.handle, 1);
  w.r->lastHandle = INT32_MAX - 1;
  EXPECT_EQ(w.Add("b", 0).handle, INT32_MAX);
  EXPECT_EQ(w.Add("c", 0).handle, 2);  // 1 is taken

  QvTestFailAllocation(1);
  EXPECT_EQ(DMTR_Create(nullptr), nullptr);
  QvTestFailAllocation(0);
}

TEST(TaskRunnerTest, TasksThatChangeThePass) {
  {
    // A task that removes itself: the next one moves into its slot and waits a step.
    Runner run;
    run.Add("a", 1);
    Task &b = run.Add("b", 1);
    run.Add("c", 1);
    b.during = [](Task &t) { DMTR_UnregisterTask(t.runner, t.handle); };
    EXPECT_EQ(run.Step(), "ab");
    EXPECT_EQ(run.Step(), "ac");
  }
  {
    // A task that removes a later one shortens the pass.
    Runner run;
    Task &a = run.Add("a", 1);
    Task &b = run.Add("b", 2);
    a.during = [&b](Task &t) { DMTR_UnregisterTask(t.runner, b.handle); };
    EXPECT_EQ(run.Step(), "a");
  }
  {
    // A task that registers one before itself: no task runs twice, the new one next step.
    Runner run;
    run.Add("a", 1);
    Task &b = run.Add("b", 5);
    run.Add("c", 6);
    Runner *rp = &run;
    b.during = [rp](Task &t) {
      t.during = nullptr;
      rp->Add("n", 0);
    };
    EXPECT_EQ(run.Step(), "abc");
    EXPECT_EQ(run.Step(), "nabc");
  }
  {
    // One registered after itself runs in the same pass.
    Runner run;
    Task &a = run.Add("a", 1);
    Runner *rp = &run;
    a.during = [rp](Task &t) {
      t.during = nullptr;
      rp->Add("n", 9);
    };
    EXPECT_EQ(run.Step(), "an");
  }
}

}  // namespace
