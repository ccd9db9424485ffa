# Thin front end over CMake. `make run` and `make test` install what a fresh
# Debian machine lacks first (apt-get; sudo when not root).
BUILD ?= build
JOBS ?= $(shell nproc)
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
WERROR_BUILD ?= build-werror
CLANG_WERROR_BUILD ?= build-werror-clang
FUZZ_SECONDS ?= 60
# make run PROGRAM=traceview ARGS="-v -m 2"
PROGRAM ?= tileview
ARGS ?=
# make bench BENCH=tile ARGS="--no-brute": one benchmark (kernel, tile or
# trace) with its flags; without BENCH, every benchmark gets ARGS.
BENCH ?=
# Sanitized runs stop at the first report, so that any report fails the test.
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: all deps test-deps build programs install deb run test test-warnings test-sanitize test-thread fuzz \
	format-check pictures bench clean

all: build

deps:
	@tools/install-deps.sh run

test-deps:
	@tools/install-deps.sh test

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The programs alone, without the tests and benchmarks that `build` makes.
programs:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target tileview traceview viewof batchview

# make install PREFIX=/usr/local (DESTDIR=... for a staged tree): the programs,
# their window backend, the maps, the manual pages and the documents.
PREFIX ?= /usr/local
install: deps programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, into $(BUILD): apt install ./$(BUILD)/mandelbrot-viewers_*.deb
deb: deps programs
	cd $(BUILD) && cpack -G DEB

run: deps programs
	$(BUILD)/programs/$(PROGRAM) $(ARGS)

test: test-deps build
	$(MAKE) --no-print-directory format-check
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-warnings
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory test-thread
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=10

# Everything built (programs, tests, benchmarks, fuzz harnesses) with every
# warning an error, by g++ and by clang, which each catch what the other lets by.
test-warnings: test-deps
	cmake -S . -B $(WERROR_BUILD) -DCMAKE_BUILD_TYPE=Release -DVIEWERS_WERROR=ON
	cmake --build $(WERROR_BUILD) -j $(JOBS) --target all benches fuzzers
	cmake -S . -B $(CLANG_WERROR_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=Release -DVIEWERS_WERROR=ON
	cmake --build $(CLANG_WERROR_BUILD) -j $(JOBS) --target all benches fuzzers

# Unit and headless tests again with AddressSanitizer and UBSan (GCC leaves
# float-to-int overflow out of -fsanitize=undefined, so it is added here).
test-sanitize: test-deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIEWERS_SANITIZE=ON \
		-DCMAKE_CXX_FLAGS=-fsanitize=float-cast-overflow
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS) -LE window

# The parallel render, the deep view's with it, a render stopped from another
# thread, and the jobs service under ThreadSanitizer, which sees every
# hand-over of the jobs service's own threads.
test-thread: test-deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIEWERS_TSAN=ON -DVPC_WITH_SDL=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_tile_parallel test_trace_parallel test_vpc test_stop tileview
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) \
		-R '^(TileParallel|TraceParallel|VpcCpu|Stop)[.]|^cpus[.]tileview[.](deep[.])?m1$$'

# libFuzzer targets (clang), FUZZ_SECONDS each; the corpus grows in $(FUZZ_BUILD).
fuzz: test-deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIEWERS_SANITIZE=ON -DVIEWERS_FUZZ=ON \
		-DVPC_WITH_SDL=OFF -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	$(SAN_ENV) tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Every tracked C and C++ source as .clang-format lays it out.
format-check: test-deps
	tools/check-format.sh

# Headless renders for the README, into docs/.
pictures: deps programs
	tools/pictures.sh $(BUILD)

bench: deps build
	cmake --build $(BUILD) -j $(JOBS) --target benches
	@set -e; for b in $(BUILD)/bench/$(or $(BENCH),*)/bench_$(or $(BENCH),*); do \
		if [ -x $$b ]; then $$b $(ARGS); else echo "no benchmark $$b" >&2; exit 2; fi; done

clean:
	rm -rf $(BUILD)
