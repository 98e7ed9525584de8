# The two commands of the README, `make demo` and `make check`, and the rest
# of the everyday ones. `make demo`, `make install` and `make package` need
# nothing but a C++ compiler, CMake and make; `make check` first installs
# what the tests need (.ci/install-deps).
BUILD ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD ?= build-win
FUZZ_BUILD ?= build-fuzz
ARM64_BUILD ?= build-arm64
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all configure build programs deps check check-sanitize demo install package clean format \
  dos-programs \
  windows check-windows package-windows fuzz check-arm64

all: build

# Configured each time (it is quick), so a build directory set up without
# the warnings still gets them. The tests come along where their tools are
# installed.
configure:
	cmake -S . -B $(BUILD) -DZDR_WERROR=ON -DZDR_TESTS=AUTO $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# What is installed: the programs, the compressed manual pages and documents.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target zdrpick zdrup3 zdrup2 zdrbox zdr_compressed_docs

deps:
	.ci/install-deps

check: deps
	cmake -S . -B $(BUILD) -DZDR_WERROR=ON -DZDR_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	status=0; ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE windows || status=$$?; \
	  .ci/skip-reasons $(BUILD); exit $$status

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
check-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DZDR_WERROR=ON -DZDR_TESTS=ON -DZDR_SANITIZE=ON \
	  -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE windows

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

# zdrbox's DOS programs for the caller line, assembled from zdrbox/dos/*.asm
# with nasm into the bytes of zdrbox/line_programs.cc, which is committed.
dos-programs:
	cmake -DNASM=nasm -DOUTPUT=zdrbox/line_programs.cc -P zdrbox/dos/embed.cmake

# Runs ZDRPICK in a copy of the example BBS directory, so the example stays clean.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target zdrpick
	rm -rf $(BUILD)/demo && cp -R examples/bbs $(BUILD)/demo
	cd $(BUILD)/demo && ../zdrpick/zdrpick -t
	cd $(BUILD)/demo && ../zdrpick/zdrpick
	@echo "--- zdr.err ---"; cat $(BUILD)/demo/zdr.err

# PREFIX and DESTDIR as usual: make install PREFIX=/usr DESTDIR=/tmp/stage
install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, in $(BUILD)/.
package: programs
	cd $(BUILD) && cpack -G DEB

# The Windows programs ZDRPICK.EXE, ZDRUP3.EXE, ZDRUP2.EXE and ZDRBOX.EXE,
# cross-built with mingw-w64 into $(WIN_BUILD)/, with their unit and
# contract tests and the three Windows helpers of the end-to-end tests.
windows:
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
	  -DZDR_WERROR=ON -DZDR_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# Every test of the Windows programs under Wine: the unit tests of the cross
# build, and the end-to-end tests of the native build run against the .EXE
# programs (CTest label windows), ZDRBOX.EXE's with a DOSBox for Windows
# that the first run on a machine builds from Debian's tarballs
# (tests/windows/dosbox.sh, about two minutes) and later runs find cached.
check-windows:
	.ci/install-deps --windows
	$(MAKE) windows
	cmake -S . -B $(BUILD) -DZDR_WERROR=ON -DZDR_TESTS=ON -DZDR_WINDOWS_BUILD=$(CURDIR)/$(WIN_BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	.ci/with-wine $(WIN_BUILD) sh -c 'ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS) && \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L windows'

# The programs cross-built for 64-bit ARM Linux with Debian's
# g++-aarch64-linux-gnu into $(ARM64_BUILD)/, and their unit and contract
# tests and the tests on the fake half of the seam run under qemu-user:
# there the converters have only their portable way.
check-arm64:
	.ci/install-deps --arm64
	cmake -S . -B $(ARM64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
	  -DZDR_WERROR=ON -DZDR_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(ARM64_BUILD) -j $(JOBS)
	ctest --test-dir $(ARM64_BUILD) --output-on-failure -j $(JOBS)

# A zip for Windows: the programs and their manual pages as text, the
# sysop's README and the licence, and the example board directory with the
# stand-in ZDR.EXE, text files with CR LF.
package-windows: windows
	cd $(WIN_BUILD) && cpack -G ZIP

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) $(FUZZ_BUILD) $(ARM64_BUILD)
