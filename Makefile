# Thin wrapper over CMake.  `make run` sets up what the program needs,
# builds kemtool and starts it on ./data; `make test` also sets up the
# test tools, builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DATA ?= data
FUZZ_SECONDS ?= 60

.PHONY: all setup setup-test configure build test-build run test bench screenshots fuzz clean

all: build

setup:
	@scripts/setup

setup-test:
	@scripts/setup --test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The test tools may have come after the build directory was made (by
# `make run`, say): CMake looks for them again.
test-build: setup-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: setup
	$(MAKE) build
	@mkdir -p $(DATA)
	cd $(DATA) && $(abspath $(BUILD))/kemtool

test: test-build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

bench: test-build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b" || true; done

# The pictures of the README: a small data set of every kind in
# $(BUILD)/sample-data (made afresh each time, left there to try by hand),
# each mode's screen over it, the PNGs in docs/screenshots/.
screenshots: test-build
	$(BUILD)/test_app --gtest_filter='Screenshots.*' --gtest_also_run_disabled_tests

fuzz: setup-test
	scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
