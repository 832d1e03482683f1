# Entry points: `make run` sets up, builds and starts the window program; `make test`
# sets up, builds and runs every test. PRESET picks the CMake preset (default, debug,
# asan, tsan).
PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: run test build setup configure clean

setup:
	@scripts/setup

configure: setup
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	./build/$(PRESET)/ostrivo

test: build
	ctest --preset $(PRESET) -j $(JOBS)

clean:
	rm -rf build
