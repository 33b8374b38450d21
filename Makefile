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

demo:
	@echo "make demo: the UI does not draw yet, so there is no sample application to run."
	@exit 1

format:
	find include platform engine ui animgen codecs postprocess imaging jni effects host tests bench demo \
	  -name '*.cpp' -o -name '*.h' -o -name '*.c' | xargs clang-format -i

clean:
	rm -rf build
