# Entry points of the project. Every target sets up what it needs first, so
# `make demo` and `make test` work on a fresh Debian machine.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: setup configure build test test-cpp test-js test-asan demo bench clean

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test-cpp: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-js: build
	LUMBRA_BUILD_DIR=$(abspath $(BUILD_DIR)) node --test tests/js/

test: test-cpp test-js

# The addons run inside an uninstrumented node, so the sanitizer runtimes are
# preloaded; node's own allocations at exit are not ours to report.
test-asan: setup
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMBRA_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)
	LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)" \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LUMBRA_BUILD_DIR=$(abspath $(ASAN_DIR)) node --test tests/js/

demo: build
	LUMBRA_BUILD_DIR=$(abspath $(BUILD_DIR)) node examples/demo.js $(ARGS)

bench: build
	LUMBRA_BUILD_DIR=$(abspath $(BUILD_DIR)) bash bench/run

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
