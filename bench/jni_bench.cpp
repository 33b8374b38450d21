// The demo scene stepped from Java against the same scene stepped from C++: the demo's library
// (make_demo_library's writer) opened by the Java demo (qvui.demo.DemoScene) in a JVM of this
// process, on a 480 x 800 headless window; each frame redraws the whole screen (refreshUI, then a
// step). Ours: the Java loop of MContext.refreshUI and doStep (two native calls through the
// handle table); the peer: QVUI_RefreshUI and QVUI_DoStep on the same instance from C++. Frame
// pacing is off and the library's own clock runs, so neither side sleeps.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_pairs.h"
#include "bench_summary.h"
#include "demo/demo_scene.h"
#include "engine/qvae_prop.h"
#include "jni/qvjni_handle.h"
#include "qvui/qvae.h"
#include "qvui/qvui.h"
#include "ui_library_dir.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved);

namespace {

// Frames per timed call: the Java loop is entered once per call from C++.
constexpr int kFrames = 10;

struct Stage {
  qvtest::UIFolder folder;
  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  jobject scene = nullptr;
  jmethodID redraw = nullptr;
  MHandle app = nullptr;
  std::string error;

  Stage() {
    const char *why = Open();
    if (why) Fail(why);
  }
  // Opens the scene; null, or what went wrong.
  const char *Open() {
    if (!qvdemo::WriteDemoLibrary(folder.Path())) return "cannot write the demo library";
    std::string cp = std::string("-Djava.class.path=") + QVUI_JAVA_CLASSPATH;
    JavaVMOption option{const_cast<char *>(cp.c_str()), nullptr};
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 1;
    args.options = &option;
    void *penv = nullptr;
    if (JNI_CreateJavaVM(&vm, &penv, &args) != JNI_OK) return "no JVM";
    env = static_cast<JNIEnv *>(penv);
    if (JNI_OnLoad(vm, nullptr) < 0) return "the natives do not register";
    jclass cls = env->FindClass("qvui/demo/DemoScene");
    jclass clock = env->FindClass("qvui/host/HostClock");
    if (!cls || !clock) return "no demo classes";
    jstring path = env->NewStringUTF(folder.Path().c_str());
    jobject s = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"), path);
    if (!s || env->CallIntMethod(s, env->GetMethodID(cls, "open", "()I")) != 0 ||
        env->ExceptionCheck())
      return "the demo screen does not open";
    scene = env->NewGlobalRef(s);
    redraw = env->GetMethodID(cls, "redraw", "(I)V");
    // The real clock from here on.
    env->CallStaticVoidMethod(clock, env->GetStaticMethodID(clock, "uninstall", "()V"));
    jobject context = env->CallObjectMethod(
        s, env->GetMethodID(cls, "context", "()Ltarnwick/glintkit/MContext;"));
    jclass mc = env->GetObjectClass(context);
    const jint handle = env->CallIntMethod(context, env->GetMethodID(mc, "getHandle", "()I"));
    if (env->ExceptionCheck() || QVJNI_HandleLookup(handle, kQvjniKindInstance, &app) != 0 || !app)
      return "no instance behind the context";
    MHandle engine = QVUI_GetAnimationEngine(app);
    if (!engine) return "no engine";
    MInt32 pacing[2] = {0, 0};
    (*(const QVAE_Interface **)engine)->SetProp(engine, QVAE_PROP_FRAME_PACING, pacing, 8);
    return nullptr;
  }
  void Fail(const char *why) {
    if (env && env->ExceptionCheck()) {
      env->ExceptionDescribe();
      env->ExceptionClear();
    }
    error = why;
    app = nullptr;
  }
  bool Ok() const { return error.empty() && app; }
  void Java() { env->CallVoidMethod(scene, redraw, kFrames); }
  void Cpp() {
    for (int i = 0; i < kFrames; i++) {
      QVUI_RefreshUI(app);
      QVUI_DoStep(app);
    }
  }
};

Stage &S() {
  static Stage s;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  if (!S().Ok()) {
    std::printf("jni_bench: %s\n", S().error.c_str());
    return 0;
  }
  benchmark::RegisterBenchmark("qvui/demo scene, Java doStep (10 frames)", [](benchmark::State &s) {
    for (auto _ : s) S().Java();
  });
  benchmark::RegisterBenchmark("C++/demo scene, QVUI_DoStep (10 frames)", [](benchmark::State &s) {
    for (auto _ : s) S().Cpp();
  });
  BenchRunRegistered(argc, argv);
  // Medians of 11 alternating rounds of 3 calls (30 frames) a side, after 10 calls each that
  // warm the JIT and the driver up; process CPU time per frame (the renderer's threads count).
  double java = 0, cpp = 0;
  BenchTimePair(
      {BenchCpuUs, 3, 11, 10}, [] { S().Java(); }, [] { S().Cpp(); }, &java, &cpp);
  java /= kFrames;
  cpp /= kFrames;
  const BenchPairTable table = {34, 24, "job (CPU time per frame)", 1, 3};
  BenchPairHeading(table);
  BenchPairRow(table, "demo scene frame, Java _doStep", "C++ QVUI_DoStep", java, cpp, 1.05);
  BenchSummary("demo scene frame, Java _doStep", java / 1000, "C++ QVUI_DoStep", cpp / 1000, 1.05);
  return 0;
}
