# Keepsake: `make run` starts the app against the local backend, `make test` runs every
# test, `make backend` starts the local backend alone. Each installs what is missing first.
# `make sanitize` runs every test in a Debug build under AddressSanitizer and
# UndefinedBehaviorSanitizer (its own build folder, build-asan unless SANITIZE_BUILD is given).
BUILD ?= build
SANITIZE_BUILD ?= build-asan
JOBS ?= $(shell nproc)
PORT ?= 8080

.PHONY: deps configure build test backend run bench sanitize clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

backend: build
	@$(BUILD)/devserver/devserver --port $(PORT) --fixtures $(BUILD)/fixtures

run: build
	@bash scripts/run.sh $(BUILD)

bench: build
	@bash bench/run.sh $(BUILD)

# A leak, a memory error or undefined behaviour fails the test it happens in.
sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEEPSAKE_SANITIZE=ON \
		-DKEEPSAKE_BENCHMARKS=OFF > /dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

clean:
	@rm -rf $(BUILD) $(SANITIZE_BUILD)
