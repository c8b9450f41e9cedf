# make run: install what is missing, build, start Varnel.
# make check: the same, then every test.   make bench: the benchmarks.
# make sanitize: every test but the wine one, built with ASan and UBSan into build-asan.
# make fuzz: every fuzz target for FUZZ_SECONDS (60) each, built into build-fuzz.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
# Most tests spend much of their time waiting for a child process, a timer or a window, so twice as
# many run at once as there are build jobs: on 2 cores the tests take half the time, all passing.
# Built with the sanitizers they do use the processor, and a view test under that load can run
# past its own time limits: those run as many at once as there are build jobs.
TEST_JOBS ?= $(shell echo $$((2 * $(JOBS))))

.PHONY: run check bench build deps configure format sanitize fuzz

deps:
	bash scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "no display: starting Varnel under Xvfb"; xvfb-run -a $(BUILD)/varnel; \
	else $(BUILD)/varnel; fi

check: build
	cmake --build $(BUILD) --target windows_syntax -j $(JOBS)
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j $(TEST_JOBS)

bench: build
	cmake --build $(BUILD) --target benches -j $(JOBS)
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

sanitize: deps
	@if [ ! -f $(ASAN_BUILD)/build.ninja ]; then cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVARNEL_SANITIZE=address,undefined; fi
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	bash scripts/sanitized-tests $(ASAN_BUILD) $(JOBS)

fuzz: deps
	@if [ ! -f $(FUZZ_BUILD)/build.ninja ]; then cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVARNEL_SANITIZE=address,undefined -DVARNEL_FUZZ=ON; fi
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	bash scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

format: deps
	git ls-files -co --exclude-standard -z '*.cpp' '*.h' | xargs -0 -r clang-format-19 -i
