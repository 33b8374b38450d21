# The Java binding's build. Where a JDK is found (the host), the binding's JNI natives
# (jni/natives) and its host stand-ins (host/jni: window surface, clock, log, environment lookup
# and the FreeType text rasteriser) are built into qvui_jni, the Java classes into jars, and the
# JUnit tests run under the JVM's JNI checks against the built libqvui.so. Elsewhere (the armhf
# cross build) qvui_jni holds only what needs no JVM: the handle table and the text layout.

set(QVUI_JAVA OFF)
set(QVUI_JNI_EXCLUDE jni/natives)
set(QVUI_JNI_HOST_DIR "")
# The entry points that a build without the natives does not export.
set(QVUI_EXPORTS_ABSENT "JNI_OnLoad JNI_OnUnload")
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Java 17 COMPONENTS Development Runtime)
  if(Java_JAVAC_EXECUTABLE)
    get_filename_component(_javac ${Java_JAVAC_EXECUTABLE} REALPATH)
    get_filename_component(QVUI_JDK_HOME ${_javac} DIRECTORY)
    get_filename_component(QVUI_JDK_HOME ${QVUI_JDK_HOME} DIRECTORY)
    if(EXISTS ${QVUI_JDK_HOME}/include/jni.h)
      set(QVUI_JAVA ON)
      set(QVUI_JNI_EXCLUDE "")
      set(QVUI_JNI_HOST_DIR host/jni)
      set(QVUI_EXPORTS_ABSENT "")
    endif()
  endif()
endif()

# Adds the JNI parts to qvui_jni and builds the jars and the Java tests.
function(qvui_java_binding)
  if(NOT QVUI_JAVA)
    return()
  endif()
  include(UseJava)
  find_package(Freetype REQUIRED)
  find_file(QVUI_TEXT_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH)
  if(NOT QVUI_TEXT_FONT)
    message(FATAL_ERROR "DejaVuSans.ttf not found: install fonts-dejavu-core")
  endif()
  set(jni_inc ${QVUI_JDK_HOME}/include ${QVUI_JDK_HOME}/include/linux)
  find_library(QVUI_JVM_LIB jvm PATHS ${QVUI_JDK_HOME}/lib/server NO_DEFAULT_PATH REQUIRED)

  # The host stand-ins of host/jni are built into qvui_jni (its HOST_DIR); they and the natives
  # see the JDK's headers.
  target_include_directories(qvui_jni PRIVATE ${jni_inc})
  target_compile_definitions(qvui_jni PRIVATE QVUI_HOST_STANDINS=1
                             QVUI_TEXT_FONT_PATH="${QVUI_TEXT_FONT}")
  target_link_libraries(qvui_jni PUBLIC Freetype::Freetype)

  if(NOT QVUI_TESTS)
    return()
  endif()
  if(TARGET jni_host_tests)
    target_include_directories(jni_host_tests PRIVATE ${jni_inc})
  endif()

  # The jars: the library's classes, the same without the page-turn class (an application that
  # lacks a class), the host stand-ins, the tests and their helpers, and a one-class loader.
  set(out ${CMAKE_BINARY_DIR}/java)
  file(GLOB_RECURSE lib_java CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/tarnwick/*.java)
  file(GLOB_RECURSE host_java CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/host/*.java)
  file(GLOB_RECURSE test_java CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/test/*.java)
  set(partial_java ${lib_java})
  list(FILTER partial_java EXCLUDE REGEX "/MTurnPage\\.java$")
  set(junit /usr/share/java/junit4.jar /usr/share/java/hamcrest-core.jar)
  set(CMAKE_JAVA_COMPILE_FLAGS -Xlint:all -Werror -source 17 -target 17)
  add_jar(qvui_java SOURCES ${lib_java} OUTPUT_NAME qvui OUTPUT_DIR ${out})
  add_jar(qvui_java_partial SOURCES ${partial_java} OUTPUT_NAME qvui-partial OUTPUT_DIR ${out})
  add_jar(qvui_java_host SOURCES ${host_java} OUTPUT_NAME qvui-host OUTPUT_DIR ${out})
  add_jar(qvui_java_loader SOURCES ${CMAKE_SOURCE_DIR}/java/test-loader/qvui/load/LoadFrom.java
          OUTPUT_NAME qvui-loader OUTPUT_DIR ${out})
  # The demo program (java/demo); its tests drive it on the library that make_demo_library
  # writes (demo/).
  file(GLOB_RECURSE demo_java CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/demo/*.java)
  add_jar(qvui_java_demo SOURCES ${demo_java} INCLUDE_JARS qvui_java qvui_java_host
          OUTPUT_NAME qvui-demo OUTPUT_DIR ${out})
  add_jar(qvui_java_tests SOURCES ${test_java}
          INCLUDE_JARS qvui_java qvui_java_host qvui_java_demo ${junit}
          OUTPUT_NAME qvui-tests OUTPUT_DIR ${out})
  set(cp ${out}/qvui.jar:${out}/qvui-host.jar:${out}/qvui-demo.jar:${out}/qvui-tests.jar)
  foreach(j IN LISTS junit)
    set(cp ${cp}:${j})
  endforeach()

  # The JVM loads a sanitizer build only with the runtime preloaded; leaks are counted by the
  # tests (live handles, global references) instead of by LeakSanitizer.
  set(env "")
  if(QVUI_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(env LD_PRELOAD=${asan} ASAN_OPTIONS=handle_segv=0:detect_leaks=0
            UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1)
  endif()
  set(jni_fail "WARNING in native method;FATAL ERROR;runtime error:;ERROR: AddressSanitizer")

  # The GoogleTest programs of the natives start a JVM of their own on the classes.
  if(TARGET jni_natives_tests)
    target_include_directories(jni_natives_tests PRIVATE ${jni_inc})
    target_link_libraries(jni_natives_tests PRIVATE ${QVUI_JVM_LIB})
    add_dependencies(jni_natives_tests qvui_java qvui_java_host qvui_java_tests)
    set_tests_properties(jni_natives PROPERTIES
      ENVIRONMENT "QVUI_JAVA_CLASSPATH=${cp};ASAN_OPTIONS=handle_segv=0:detect_leaks=0"
      FAIL_REGULAR_EXPRESSION "${jni_fail}")
  endif()

  # One CTest test per JUnit class, in a JVM of its own with the JNI checks on.
  set(java_tests ErrorInfoTest ContextLifecycleTest HostClockTest PartialLoadTest SurfaceTest
                 DemoFramesTest)
  foreach(t IN LISTS java_tests)
    add_test(NAME java_${t}
      COMMAND ${CMAKE_COMMAND} -E env ${env}
              ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Dqvui.lib=$<TARGET_FILE:qvui>
              -Dqvui.partialJar=${out}/qvui-partial.jar -Dqvui.hostJar=${out}/qvui-host.jar
              -Dqvui.loaderJar=${out}/qvui-loader.jar -Dqvui.demoUI=${CMAKE_BINARY_DIR}/demo/ui
              -Dqvui.demoFrames=${CMAKE_BINARY_DIR}/demo/test-frames -Djava.awt.headless=true
              -cp ${cp} org.junit.runner.JUnitCore qvui.test.${t})
    set_tests_properties(java_${t} PROPERTIES FAIL_REGULAR_EXPRESSION "${jni_fail}")
  endforeach()
  # The demo program writes its frames (the library comes from the demo_library test).
  add_test(NAME demo_java
    COMMAND ${CMAKE_COMMAND} -E env ${env}
            ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Djava.awt.headless=true -cp ${cp} qvui.demo.Demo
            $<TARGET_FILE:qvui> ${CMAKE_BINARY_DIR}/demo/ui ${CMAKE_BINARY_DIR}/demo/frames)
  set_tests_properties(demo_java PROPERTIES FAIL_REGULAR_EXPRESSION "${jni_fail}"
                       FIXTURES_REQUIRED demo_ui)
  # The end-to-end test: the JVM logs every native it binds into the file the test reads.
  set(resolve_log ${CMAKE_BINARY_DIR}/java/jni-resolve.log)
  add_test(NAME java_EndToEndTest
    COMMAND ${CMAKE_COMMAND} -E env ${env}
            ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Xlog:jni+resolve=debug:file=${resolve_log}
            -Dqvui.jniLog=${resolve_log} -Dqvui.lib=$<TARGET_FILE:qvui>
            -Dqvui.demoUI=${CMAKE_BINARY_DIR}/demo/ui -cp ${cp}
            org.junit.runner.JUnitCore qvui.test.EndToEndTest)
  foreach(t IN ITEMS DemoFramesTest EndToEndTest)
    set_tests_properties(java_${t} PROPERTIES FIXTURES_REQUIRED demo_ui
                         FAIL_REGULAR_EXPRESSION "${jni_fail}")
  endforeach()
  # Tests need the jars and the library built.
  add_custom_target(qvui_java_all ALL DEPENDS qvui_java qvui_java_partial qvui_java_host
                                             qvui_java_loader qvui_java_tests qvui qvui_java_demo)
endfunction()
