# The two commands of the README, each doing the whole set-up on a fresh machine.
JOBS ?= $(shell nproc)
# Seconds per fuzz target for `make fuzz`.
SECONDS ?= 60

.PHONY: run test deps build asan-test tsan-test stress-test bench fuzz clean update-goldens format format-check

# Only what the run needs: the program and the example packages; `make test` builds the rest.
run: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target orvanto-viewer orvanto_example_packages
	./build/default/app/orvanto-viewer run $(ARGS)

test: build
	ctest --preset default

deps:
	@scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# Its test preset sets ASAN_OPTIONS=intercept_tls_get_addr=0: clang 14's runtime misreads the dynamic
# TLS blocks of the GL driver that EGL loads (glibc 2.36), and LeakSanitizer's tracer then crashes
# at exit, so dynamic TLS is not tracked.
asan-test: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

tsan-test: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target orvanto_async_tests
	ctest --preset tsan -L async

# Every test program RUNS times on one busy core under ASan+UBSan, and the async-labelled ones under
# TSan (TSAN_LABEL= for all of them).
RUNS ?= 20
TSAN_LABEL ?= async
stress-test: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	scripts/run-stress build/asan $(RUNS); a=$$?; scripts/run-stress build/tsan $(RUNS) $(TSAN_LABEL); t=$$?; [ $$a -eq 0 ] && [ $$t -eq 0 ]

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	scripts/run-benchmarks build/bench

# The fuzz targets are part of the ASan+UBSan build: after `make asan-test` this builds nothing.
fuzz: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS) --target orvanto_fuzz_targets
	FUZZ_JOBS=$(JOBS) scripts/run-fuzzers build/asan $(SECONDS)

# The reliability tests with their long counts (1,000 kills, 10,000 schedules, the 1,000-cycle soak),
# then the package fuzzer for 10 minutes over 4 processes.
.PHONY: reliability
reliability: build
	ORVANTO_RELIABILITY=long ctest --preset default -L reliability --timeout 3600
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS) --target orvanto_fuzz_targets
	FUZZ_ONLY=fuzz_platform_package FUZZ_FORK=4 scripts/run-fuzzers build/asan 600

# Renews the reference pictures of tests/platform/graphics/goldens/ from this machine's renderer.
update-goldens: build
	ORVANTO_UPDATE_GOLDENS=1 ctest --preset default -R 'platform_graphics_(golden|features|animation|material_slots)$$'
	@git status --short tests/platform/graphics/goldens

clean:
	rm -rf build

# The one style of .clang-format: `format` applies it, `format-check` (CI) fails on any difference.
format: deps
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

format-check: deps
	git ls-files '*.h' '*.cpp' | xargs -P $(JOBS) -n 50 clang-format --dry-run --Werror
