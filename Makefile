# The two everyday commands: `make run` builds the program and starts it, `make test` builds
# everything and runs every test. Warnings are errors when CI is set.

JOBS := $(shell nproc 2>/dev/null || echo 2)
WERROR := -DVERDEEL_WERROR=$(if $(CI),ON,OFF)

.PHONY: run build test clean

build:
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVERDEEL_TESTS=OFF $(WERROR)
	cmake --build build/release -j $(JOBS)

# Every run ends with status 403, which a POSIX shell sees as 147.
run: build
	./build/release/verdeel || [ $$? -eq 147 ]

test:
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR)
	cmake --build build/test -j $(JOBS)
	ctest --test-dir build/test --output-on-failure -j $(JOBS)

clean:
	rm -rf build
