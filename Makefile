# The two commands of the README, each doing the whole set-up on a fresh machine.
JOBS ?= $(shell nproc)

.PHONY: run test deps build asan-test tsan-test stress-test bench fuzz clean

run: build
	./build/default/app/orvanto-viewer run $(ARGS)

test: build
	ctest --preset default

deps:
	@scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

asan-test: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

tsan-test: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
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

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/run-fuzzers build/fuzz 60

clean:
	rm -rf build
