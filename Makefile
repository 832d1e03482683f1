# Entry points: `make run` sets up, builds and starts the window program; `make test`
# sets up, builds and runs every test. PRESET picks the CMake preset (default, debug,
# asan, tsan). `make windows` cross-builds the Windows programs; `make test-windows` runs
# their tests under Wine.
PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: run test build setup configure clean windows test-windows screenshots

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

# The screenshots of docs/, taken from the program through its window on a virtual X server.
screenshots: build
	tests/window/screenshots.sh ./build/$(PRESET)/ostrivo docs

# The Windows build: both programs; WINDOWS_GUI=OFF leaves the window program out.
WINDOWS_GUI ?= ON
WINEPREFIX_WINDOWS := $(CURDIR)/build/windows/wine

windows:
	@scripts/setup --windows
	@cmake --preset windows -DOSTRIVO_BUILD_GUI=$(WINDOWS_GUI) >/dev/null
	@cmake --build --preset windows -j $(JOBS)

# One persistent wineserver for the whole run: each Wine process then starts in a tenth of
# a second instead of more than one. wineboot creates the prefix (in the build folder) on
# the first run and starts Wine's background services before the tests. Wine keeps its own
# fonts outside the prefix; its Tahoma, one of the system fonts the window looks for, is
# copied into the prefix's fonts folder, where a Windows installation has it.
# The cross-system archive test also needs the Linux build's ostrivo-cli.
test-windows: windows
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) --target ostrivo-cli
	@cmake --preset windows -DOSTRIVO_LINUX_CLI=$(CURDIR)/build/default/ostrivo-cli >/dev/null
	@export WINEPREFIX=$(WINEPREFIX_WINDOWS) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="; \
	mkdir -p "$$WINEPREFIX"; \
	wineserver -p; \
	wineboot -i >/dev/null 2>&1; \
	fonts="$$WINEPREFIX/drive_c/windows/Fonts"; \
	if [ -f /usr/share/wine/fonts/tahoma.ttf ] && [ ! -e "$$fonts/tahoma.ttf" ]; then \
		mkdir -p "$$fonts" && cp /usr/share/wine/fonts/tahoma.ttf "$$fonts/"; fi; \
	ctest --preset windows -j $(JOBS); status=$$?; \
	wineserver -k; exit $$status
