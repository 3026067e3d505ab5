# The two commands: `make run` starts TOLVANE on a demo menu (building the
# programs and the demo alone), `make test` builds everything and runs every test.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# Where `make install` puts the tolvane command and its files; DESTDIR is
# put before every path, for staging.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build programs run test bench clean install uninstall

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

programs: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target programs_and_demo

run: programs
	@bash tools/run-demo.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@bash tools/run-bench.sh $(BUILD)

# Installs the programs stripped, as a distribution ships them.
install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# What src/cli/CMakeLists.txt installs, and then each folder the install
# made that is left empty (rmdir leaves one that holds anything else).
MAN_PAGES = tolvane.1 COMMAND.COM.1 INSTALL.EXE.1 MENUTEXT.EXE.1
uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/tolvane" $(foreach page,$(MAN_PAGES),"$(DESTDIR)$(PREFIX)/share/man/man1/$(page)") \
	      "$(DESTDIR)$(PREFIX)/share/bash-completion/completions/tolvane"
	rm -rf "$(DESTDIR)$(PREFIX)/lib/tolvane" "$(DESTDIR)$(PREFIX)/libexec/tolvane" "$(DESTDIR)$(PREFIX)/share/doc/tolvane"
	-cd "$(DESTDIR)$(PREFIX)" 2>/dev/null && rmdir -p bin share/man/man1 \
	      share/bash-completion/completions share/doc lib libexec 2>/dev/null; true

clean:
	rm -rf $(BUILD) build-sanitize
