// The test environment of every program of GL pixel tests (engine/gl/mesa, engine/mesa): one
// definition per program, whichever of its files include this.
#ifndef QVUI_ENGINE_GL_MESA_QVGL_MESA_ENV_H
#define QVUI_ENGINE_GL_MESA_QVGL_MESA_ENV_H

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <string>
#include <vector>

namespace qvgltest {

// Mesa unloads its driver at eglTerminate; what the driver still referenced then looks leaked
// and cannot be attributed. Keep the driver mapped for the life of the test program (every test
// file of the program runs in it) so that the leak checker sees its frames (its own leaks are
// suppressed by module name, see qvgl_mesa.supp).
class KeepMesaDriverLoaded : public ::testing::Environment {
 public:
  void SetUp() override {
#if !defined(__arm__)
    EGLDisplay d =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return;
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
          const std::string name = info->dlpi_name ? info->dlpi_name : "";
          if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
            static_cast<std::vector<std::string> *>(data)->push_back(name);
          return 0;
        },
        &drivers);
    for (const std::string &path : drivers)
      dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    eglTerminate(d);
    eglReleaseThread();
#endif
  }
};
inline const ::testing::Environment *const kKeepMesaDriverLoaded =
    ::testing::AddGlobalTestEnvironment(new KeepMesaDriverLoaded);

}  // namespace qvgltest

#endif
