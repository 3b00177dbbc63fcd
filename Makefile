# Thin wrapper over CMake: `make run` builds and starts the client,
# `make test` builds the sanitized test build and runs the whole suite, then
# `make tsan` runs the tests labelled tsan under ThreadSanitizer.
JOBS      ?= $(shell nproc)
ARGS      ?=
BUILD_DIR ?= build/release
TEST_DIR  ?= build/test
TSAN_DIR  ?= build/tsan

.PHONY: all deps build run test test-build tsan bench clean

all: build

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNX_TESTS=OFF
	cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	./$(BUILD_DIR)/vnxmanager $(ARGS)

test-build: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVNX_SANITIZE=ON -DVNX_TESTS=ON
	cmake --build $(TEST_DIR) -j$(JOBS)

test: test-build
	cd $(TEST_DIR) && ctest --output-on-failure -j$(JOBS) --timeout 600
	$(MAKE) tsan

# The tests labelled tsan under ThreadSanitizer: only their program is built.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVNX_TSAN=ON -DVNX_TESTS=ON
	cmake --build $(TSAN_DIR) -j$(JOBS) --target tsan_tests
	cd $(TSAN_DIR) && ctest -L '^tsan$$' --output-on-failure --timeout 600

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVNX_BENCH=ON
	cmake --build build/bench -j$(JOBS)

clean:
	rm -rf build
