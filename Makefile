# make run: install what is missing, build, start Varnel.
# make check: the same, then every test.   make bench: the benchmarks.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run check bench build deps configure format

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
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: build
	cmake --build $(BUILD) --target benches -j $(JOBS)
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

format:
	git ls-files -co --exclude-standard '*.cpp' '*.h' | xargs -r clang-format -i
