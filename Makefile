# Thin wrapper over CMake: `make run` builds and starts the client,
# `make test` checks the sources (`make lint-quick`), builds the sanitized
# test build (where a warning in our own code is an error) and runs the whole
# suite, then `make tsan` runs the tests labelled tsan under ThreadSanitizer.
JOBS      ?= $(shell nproc)
ARGS      ?=
BUILD_DIR ?= build/release
TEST_DIR  ?= build/test
TSAN_DIR  ?= build/tsan
FUZZ_DIR  ?= build/fuzz
LINT_DIR  ?= build/lint
# Seconds each fuzz target runs in `make fuzz`; FUZZ_TARGETS picks some.
FUZZ_SECONDS ?= 120
FUZZ_TARGETS ?=

.PHONY: all deps build run lint lint-quick lint-format test test-build tsan bench bench-build fuzz clean

all: build

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNX_TESTS=OFF
	cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	./$(BUILD_DIR)/vnxmanager $(ARGS)

test-build: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVNX_SANITIZE=ON -DVNX_TESTS=ON \
	      -DVNX_WERROR=ON
	cmake --build $(TEST_DIR) -j$(JOBS)

# The layout (.clang-format) and naming (.clang-tidy) checks of the tree's
# own sources. The compile database comes from a configure without the unity
# build, so each file is compiled alone; nothing is built. clang-tidy parses
# every file on its own: most of an hour on two cores from a fresh clone.
lint: deps
	cmake -S . -B $(LINT_DIR) -DVNX_UNITY=OFF -DVNX_TESTS=ON -DVNX_BENCH=ON >/dev/null
	./scripts/lint $(LINT_DIR) $(JOBS)

# What `make test` checks first, in a few minutes: the layout, the naming
# rules on batches of files, and that each file of a unity-built library
# and each header compiles on its own (system headers precompiled, so a
# missing system include is left to `make lint`).
lint-quick: deps
	cmake -S . -B $(LINT_DIR) -DVNX_UNITY=OFF -DVNX_TESTS=ON -DVNX_BENCH=ON >/dev/null
	./scripts/lint --quick $(LINT_DIR) $(JOBS)

# The layout check alone, in seconds.
lint-format:
	./scripts/lint --format-only $(LINT_DIR) $(JOBS)

test: lint-quick test-build
	cd $(TEST_DIR) && ctest --output-on-failure -j$(JOBS) --timeout 600
	$(MAKE) tsan

# The tests labelled tsan under ThreadSanitizer: only their program is built.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVNX_TSAN=ON -DVNX_TESTS=ON
	cmake --build $(TSAN_DIR) -j$(JOBS) --target tsan_tests
	cd $(TSAN_DIR) && ctest -L '^tsan$$' --output-on-failure --timeout 600

# Builds the benchmarks and runs each once with 1 s per device-traffic run
# (some seven minutes); each prints its goals with "met" or "not met".
# SCRIPT_REFERENCE=PATH times that reference script engine beside
# vnx-script. `make bench-build` only builds them.
SCRIPT_REFERENCE ?=
bench: bench-build
	build/bench/bench/urb 1 5
	build/bench/bench/start
	build/bench/bench/bench_script $(if $(SCRIPT_REFERENCE),--reference $(SCRIPT_REFERENCE))

bench-build: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVNX_BENCH=ON
	cmake --build build/bench -j$(JOBS)

# The fuzz targets under libFuzzer (clang, ASan, UBSan), each run for
# FUZZ_SECONDS from its corpus; see tests/fuzz/README.md.
fuzz:
	./scripts/install-deps fuzz
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	      -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DVNX_FUZZ=ON -DVNX_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j$(JOBS) --target fuzz_all
	./scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
