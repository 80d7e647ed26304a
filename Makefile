# Keepsake: the two commands a newcomer needs are `make test` and `make backend`
# (and `make run` once the app has its window). Each installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
PORT ?= 8080

.PHONY: deps configure build test backend bench clean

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

bench: build
	@bash bench/run.sh $(BUILD)

clean:
	@rm -rf $(BUILD)
