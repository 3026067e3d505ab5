# The two commands: `make run` starts TOLVANE on a demo menu, `make test` runs every test.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# Where `make install` puts the tolvane command and its files; DESTDIR is
# put before every path, for staging.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build run test bench clean install uninstall

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash tools/run-demo.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@bash tools/run-bench.sh $(BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# What src/cli/CMakeLists.txt installs.
uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/tolvane" "$(DESTDIR)$(PREFIX)/share/man/man1/tolvane.1"
	rm -rf "$(DESTDIR)$(PREFIX)/lib/tolvane"

clean:
	rm -rf $(BUILD) build-sanitize
