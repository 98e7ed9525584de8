# The two commands of the README: `make demo` and `make check`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build check check-sanitize fuzz demo clean format

all: build

# Configured each time (it is quick), so a build directory set up without
# the tests or the warnings still gets them.
build:
	cmake -S . -B $(BUILD) -DZDR_WERROR=ON -DZDR_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
check-sanitize:
	cmake -S . -B $(ASAN_BUILD) -DZDR_WERROR=ON -DZDR_TESTS=ON -DZDR_SANITIZE=ON \
	  -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Every libFuzzer target in fuzz/ for FUZZ_SECONDS each, built with clang in
# its own directory. New inputs go to $(FUZZ_BUILD)/corpus/NAME; the seeds in
# fuzz/corpus/NAME are only read.
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DZDR_FUZZ=ON -DZDR_TESTS=OFF \
	  -DZDR_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	set -e; for source in fuzz/*.cc; do \
	  name=$$(basename $$source .cc); mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  $(FUZZ_BUILD)/fuzz/$$name -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name; \
	done

# Runs ZDRPICK in a copy of the example BBS directory, so the example stays clean.
demo: build
	rm -rf $(BUILD)/demo && cp -R examples/bbs $(BUILD)/demo
	cd $(BUILD)/demo && ../selector/zdrpick -t
	cd $(BUILD)/demo && ../selector/zdrpick
	@echo "--- zdr.err ---"; cat $(BUILD)/demo/zdr.err

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
