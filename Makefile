# Entry points for people: `make demo` runs the installer with its sample product,
# `make test` builds and runs the test suite, `make bench` measures the whole setup program
# beside other ways of installing the same files (bench/RESULTS.md).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build test demo wizard bench clean

all: build

deps:
	./tools/bootstrap.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest -j$(JOBS) --output-on-failure --timeout 900

demo: build
	./tools/demo.sh $(BUILD)

wizard: build
	./tools/demo.sh $(BUILD) --window

bench: build
	JOBS=$(JOBS) ./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
