# The two commands of the README: `make demo` and `make check`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build check check-sanitize demo clean format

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

# Runs ZDRPICK in a copy of the example BBS directory, so the example stays clean.
demo: build
	rm -rf $(BUILD)/demo && cp -R examples/bbs $(BUILD)/demo
	cd $(BUILD)/demo && ../selector/zdrpick -t
	cd $(BUILD)/demo && ../selector/zdrpick
	@echo "--- zdr.err ---"; cat $(BUILD)/demo/zdr.err

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
