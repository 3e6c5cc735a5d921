# The two commands of the README, each doing the whole set-up on a fresh machine.
JOBS ?= $(shell nproc)

.PHONY: run test deps build asan-test tsan-test bench fuzz clean update-goldens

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

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	scripts/run-benchmarks build/bench

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/run-fuzzers build/fuzz 60

# Renews the reference pictures of tests/platform/graphics/goldens/ from this machine's renderer.
update-goldens: build
	ORVANTO_UPDATE_GOLDENS=1 ./build/default/tests/platform/graphics/test_platform_graphics_golden --gtest_filter='Platforms/Golden.*'
	@git status --short tests/platform/graphics/goldens

clean:
	rm -rf build
