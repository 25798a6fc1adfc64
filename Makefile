# The two commands: `make run` and `make test`; `make check-all` for the long checks.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: setup check-setup configure build run test clean bench check-all check-asan check-fuzz check-format install package

setup:
	@scripts/setup

check-setup:
	@scripts/setup packages-check.txt

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVEX_WERROR=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/zorvex samples/

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

install: build
	cmake --install $(BUILD)

package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	bench/run-all $(BUILD)

# The sanitizer build and the whole suite, every fuzz target, the formatting; stops at the first
# stage that fails.
check-all:
	@$(MAKE) --no-print-directory check-asan
	@$(MAKE) --no-print-directory check-fuzz
	@$(MAKE) --no-print-directory check-format

check-asan: check-setup
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVEX_SANITIZE=ON -DZORVEX_WERROR=ON \
		$(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 1800

check-fuzz: check-setup
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVEX_FUZZ=ON \
		$(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_all
	scripts/fuzz-all build-fuzz $(FUZZ_SECONDS) $(JOBS)

check-format: check-setup
	scripts/check-format

clean:
	rm -rf $(BUILD) build-asan build-fuzz
