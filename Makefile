# Thin wrapper over CMake.  `make run` starts kemtool on ./data,
# `make test` sets up, builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DATA ?= data

.PHONY: all setup configure build run test bench screenshots fuzz clean

all: build

setup:
	@scripts/setup

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: setup
	$(MAKE) build
	@mkdir -p $(DATA)
	cd $(DATA) && ../$(BUILD)/kemtool

test: setup
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b" || true; done

screenshots: build
	$(BUILD)/test_app --gtest_filter='Screenshots.*' --gtest_also_run_disabled_tests

clean:
	rm -rf $(BUILD)
