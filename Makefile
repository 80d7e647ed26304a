# Keepsake: `make run` starts the app against the local backend, `make test` runs every
# test, `make backend` starts the local backend alone. Each installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
PORT ?= 8080

.PHONY: deps configure build test backend run bench clean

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

clean:
	@rm -rf $(BUILD)
