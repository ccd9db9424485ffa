# Thin front end over CMake. `make run` and `make test` install what a fresh
# Debian machine lacks first (apt-get; sudo when not root).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps test-deps build run test bench clean

all: build

deps:
	@tools/install-deps.sh run

test-deps:
	@tools/install-deps.sh test

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	$(BUILD)/programs/tileview

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps build
	cmake --build $(BUILD) -j $(JOBS) --target benches
	@for b in $(BUILD)/bench/*/bench_*; do [ -x $$b ] && $$b; done

clean:
	rm -rf $(BUILD)
