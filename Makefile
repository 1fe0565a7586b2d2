# The two everyday commands: `make run` builds the program and starts it, `make test` builds
# everything and runs every test. Warnings are errors when CI is set.
#
# The Windows program is cross-built with MinGW-w64 and tested under Wine:
#   make windows        builds build/windows/verdeel.exe
#   make test-windows   builds it with its tests and runs them under Wine

JOBS := $(shell nproc 2>/dev/null || echo 2)
# Builds are reproducible: the packages' files are dated at the commit's time (a copy of the
# source without its history keeps the time it is given).
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH
WERROR := -DVERDEEL_WERROR=$(if $(CI),ON,OFF)
MINGW := x86_64-w64-mingw32-g++-posix
WINE := /usr/lib/wine/wine64
WINESERVER := /usr/lib/wine/wineserver64
HAVE_WINDOWS_TOOLS := $(shell command -v $(MINGW) >/dev/null && test -x $(WINE) && echo yes)
# The other processors: cross-built with Debian's g++-<processor>-linux-gnu, tested under qemu-user.
HAVE_ARM64_TOOLS := $(shell command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null && echo yes)
HAVE_S390X_TOOLS := $(shell command -v s390x-linux-gnu-g++ >/dev/null && command -v qemu-s390x >/dev/null && echo yes)

.PHONY: run build test test-native test-arm64 test-s390x configure-windows windows test-windows package test-packages bench fuzz test-sanitize tsan analyze clean

build:
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVERDEEL_TESTS=OFF $(WERROR)
	cmake --build build/release -j $(JOBS)

# Every run ends with status 403, which a POSIX shell sees as 147.
run: build
	./build/release/verdeel || [ $$? -eq 147 ]

test: test-native
ifeq ($(HAVE_WINDOWS_TOOLS),yes)
	$(MAKE) test-windows
else
	@echo "Skipped the Windows tests: they need $(MINGW) (g++-mingw-w64-x86-64-posix) and $(WINE) (wine64)."
endif
ifeq ($(HAVE_ARM64_TOOLS),yes)
	$(MAKE) test-arm64
else
	@echo "Skipped the ARM64 tests: they need aarch64-linux-gnu-g++ (g++-aarch64-linux-gnu) and qemu-aarch64 (qemu-user)."
endif
ifeq ($(HAVE_S390X_TOOLS),yes)
	$(MAKE) test-s390x
else
	@echo "Skipped the s390x tests: they need s390x-linux-gnu-g++ (g++-s390x-linux-gnu) and qemu-s390x (qemu-user)."
endif

test-native:
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR)
	cmake --build build/test -j $(JOBS)
	ctest --test-dir build/test --output-on-failure -j $(JOBS)

# ARM64 (little-endian) and s390x (big-endian) Linux, cross-built and tested under qemu-user: the
# unit tests and the end-to-end case table with the large cases.
test-arm64:
	cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release $(WERROR)
	cmake --build build/arm64 -j $(JOBS)
	ctest --test-dir build/arm64 --output-on-failure -j $(JOBS)

test-s390x:
	cmake -S . -B build/s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release $(WERROR)
	cmake --build build/s390x -j $(JOBS)
	ctest --test-dir build/s390x --output-on-failure -j $(JOBS)

configure-windows:
	cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DWINE=$(WINE) $(WERROR)

windows: configure-windows
	cmake --build build/windows -j $(JOBS) --target verdeel

# The tests share one Wine server, stopped here when they are done.
test-windows: configure-windows
	cmake --build build/windows -j $(JOBS)
	ctest --test-dir build/windows --output-on-failure -j $(JOBS); status=$$?; \
	  WINEPREFIX=$(CURDIR)/build/windows/wineprefix $(WINESERVER) --kill 2>/dev/null; exit $$status

# The packages of a release, in build/release/packages and build/windows/packages: a Debian
# package and a .tar.gz for Linux, and a ZIP for Windows.
# CPack writes the .deb's own members (its ar archive's headers) with the modes the umask gives.
package: build configure-windows
	cd build/release && umask 022 && cpack
	cmake --build build/windows -j $(JOBS) --target verdeel
	cd build/windows && umask 022 && cpack

# The packages installed and used as their users would (as root: it installs the Debian package
# and removes it again), and lintian on the Debian package; and the same source built once more
# in another folder, later, under another umask and time zone, which must give the same bytes
# (the programs and the packages). The second build goes on while the packages are tried.
test-packages: package
	rm -rf build/again && mkdir -p build/again
	git ls-files -z | xargs -0 cp --parents -t build/again
	(umask 002; TZ=Asia/Tokyo $(MAKE) -C build/again package) > build/again.log 2>&1 & again=$$!; \
	python3 packaging/test_packages.py --deb build/release/packages/verdeel_1.0.0_amd64.deb \
	  --tgz build/release/packages/verdeel-1.0.0-Linux.tar.gz --zip build/windows/packages/verdeel-1.0.0-win64.zip \
	  --wine $(WINE); tried=$$?; \
	wait $$again || { cat build/again.log; exit 1; }; \
	test $$tried -eq 0 && python3 packaging/compare_builds.py . build/again

clean:
	rm -rf build

# The benchmark: whole runs on generated files against `wc -l`, then the kernels.
# `make bench KERNEL=avx2` makes the whole runs use that block kernel, as on a processor without a
# wider one.
# `make bench BIG=1` adds the file of 100 million values; `make bench QUICK=1` runs every step
# once, briefly, without checking the targets (CI runs it so, to see that it still runs).
bench:
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVERDEEL_TESTS=OFF -DVERDEEL_BENCH=ON $(WERROR)
	cmake --build build/bench -j $(JOBS)
	python3 bench/run_bench.py --build build/bench $(if $(BIG),--big) $(if $(QUICK),--quick) $(if $(KERNEL),--kernel $(KERNEL))
	build/bench/bench/verdeel_micro $(if $(QUICK),--benchmark_min_time=0.001)

# The pure core under libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, each target
# for FUZZ_SECONDS. New inputs gather in build/fuzz/corpus, crashes in build/fuzz/artifacts.
FUZZ_SECONDS ?= 60
# The dialogue targets' seeds are made from the end-to-end case table (fuzz/make_seeds.py).
FUZZ_TARGETS := scan parse_unsigned render_quoted utf8 dialogue dialogue_values
fuzz:
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERDEEL_TESTS=OFF -DVERDEEL_FUZZ=ON $(WERROR)
	cmake --build build/fuzz -j $(JOBS)
	mkdir -p build/fuzz/artifacts
	python3 fuzz/make_seeds.py build/fuzz/seeds
	for target in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$target build/fuzz/seeds/$$target && \
	  build/fuzz/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 \
	    -artifact_prefix=build/fuzz/artifacts/$$target- build/fuzz/corpus/$$target build/fuzz/seeds/$$target \
	    $$(test -d fuzz/corpus/$$target && echo fuzz/corpus/$$target) || exit 1; \
	done

# Every native test, built with clang's AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	CC=clang CXX=clang++ cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERDEEL_SANITIZE=ON $(WERROR)
	cmake --build build/sanitize -j $(JOBS)
	ctest --test-dir build/sanitize --output-on-failure -j $(JOBS)

# The threaded unit tests (the team, the loader, the band sort, the list, the dialogue) and the
# case table with every file padded to a large one, which the threads load, built with
# ThreadSanitizer: any report fails the test it comes from (a program with a race on purpose
# must fail too).
TSAN_TESTS := ThreadTeam|StartThread|LoadInParallel|LoadNumbers|SortNumbersInBands|BandsInPlace|ListItemsInParallel|Dialogue|end_to_end_large_files$$|tsan_catches_a_data_race
tsan:
	CC=clang CXX=clang++ cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERDEEL_TSAN=ON $(WERROR)
	cmake --build build/tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# Static analysis with no findings allowed: clang-tidy (.clang-tidy) and cppcheck over src/, and
# the formatting of every source (.clang-format). The Windows layer needs <windows.h>, so
# clang-tidy leaves it to cppcheck and to the warnings of the MinGW build.
SOURCES := $(shell git ls-files '*.cpp' '*.h')
TIDY_SOURCES := $(filter-out src/platform/platform_windows.cpp,$(filter src/%.cpp,$(SOURCES)))
analyze:
	cmake -S . -B build/analyze -DCMAKE_BUILD_TYPE=Debug -DVERDEEL_IPO=OFF -DVERDEEL_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
	printf '%s\n' $(TIDY_SOURCES) | xargs -P $(JOBS) -n 1 clang-tidy -p build/analyze --quiet
	cppcheck --quiet --enable=warning,performance,portability,style --std=c++20 --inline-suppr \
	  --error-exitcode=1 --suppress=missingIncludeSystem -I src $(filter src/%.cpp,$(SOURCES))
	clang-format --dry-run --Werror $(SOURCES)
