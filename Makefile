# Top-level commands. `make test` installs what is missing, then builds and tests both targets.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 3

.PHONY: test deps host armhf tsan fuzz-smoke fuzz bench demo format clean

test: deps
	$(MAKE) host armhf tsan
	$(MAKE) fuzz-smoke

deps:
	bash scripts/install-deps.sh

host:
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)
	ctest --preset host -j $(JOBS)

armhf:
	cmake --preset armhf >/dev/null
	cmake --build --preset armhf -j $(JOBS)
	ctest --preset armhf -j $(JOBS)

# ThreadSanitizer over the engine's tests (the asynchronous render loop among them) and the
# platform's mutex and event tests.
tsan:
	cmake --preset host-tsan >/dev/null
	cmake --build --preset host-tsan -j $(JOBS)
	ctest --preset host-tsan

fuzz-smoke:
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash scripts/run-fuzz.sh build/fuzz $(FUZZ_SECONDS)

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash scripts/run-fuzz.sh build/fuzz 120

bench: deps
	cmake --preset host-release >/dev/null
	cmake --build --preset host-release -j $(JOBS)
	bash scripts/run-bench.sh build/host-release

# The demo on the Release build: the generator writes the demo's UI library, then the Java
# program (headless, JNI checks on) opens it on a 480 x 800 window surface, taps the button, flicks
# the list and drags the page over, and writes a PNG frame of each moment to build/demo/frames.
DEMO_JARS = build/host-release/java/qvui.jar:build/host-release/java/qvui-host.jar:build/host-release/java/qvui-demo.jar

demo: deps
	cmake --preset host-release >/dev/null
	cmake --build --preset host-release -j $(JOBS) --target qvui qvui_java_all make_demo_library
	rm -rf build/demo
	build/host-release/demo/make_demo_library build/demo/ui
	java -Djava.awt.headless=true -Xcheck:jni -cp $(DEMO_JARS) qvui.demo.Demo \
	  build/host-release/libqvui.so build/demo/ui build/demo/frames

format:
	find include platform engine ui animgen codecs postprocess imaging jni effects host tests bench demo \
	  -name '*.cpp' -o -name '*.h' -o -name '*.c' | xargs clang-format -i

clean:
	rm -rf build
