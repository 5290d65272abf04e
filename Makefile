# Thin front over CMake. `make run` and `make test` install what they need first.
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local

.PHONY: deps configure build run test bench clean install uninstall

deps:
	./scripts/install-deps

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/run-program $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	./bench/run-bench $(BUILD)

# The whole test suite under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, and
# the tests of the threaded parts (the snapshot loader's two threads, the repository, history and
# remote workers, the repository watcher: the tests CMake marks THREADED) under ThreadSanitizer,
# each in its own build folder, each ending in one CTest summary.
# Any report fails the test that caused it; the leaks that libraries keep for the life of the
# process are listed in scripts/sanitizers/.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
SANITIZER_CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGC_BENCHMARKS=OFF
SANITIZER_DIR := $(CURDIR)/scripts/sanitizers

.PHONY: test-asan test-tsan
# The fast unwinder: every suppression names a library module, which its stacks show.
test-asan: export ASAN_OPTIONS = detect_leaks=1:strict_string_checks=1:check_initialization_order=1
test-asan: export LSAN_OPTIONS = suppressions=$(SANITIZER_DIR)/lsan.supp:print_suppressions=0
test-asan: export UBSAN_OPTIONS = print_stacktrace=1
test-asan: deps
	@test -f $(ASAN_BUILD)/build.ninja || \
	  cmake -S . -B $(ASAN_BUILD) $(SANITIZER_CMAKE_FLAGS) -DGC_SANITIZE=address
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

test-tsan: export TSAN_OPTIONS = halt_on_error=1:second_deadlock_stack=1:suppressions=$(SANITIZER_DIR)/tsan.supp
test-tsan: deps
	@test -f $(TSAN_BUILD)/build.ninja || \
	  cmake -S . -B $(TSAN_BUILD) $(SANITIZER_CMAKE_FLAGS) -DGC_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target threaded_tests
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900 -L threaded

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)

# Installs both programs, the desktop entry, icons and AppStream metadata under PREFIX (staged
# under DESTDIR when set); uninstall removes the same files again.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall: configure
	./scripts/uninstall $(BUILD) "$(PREFIX)"

# URL parser fuzzing (libFuzzer + AddressSanitizer + UBSan, clang); not part of `make test`.
FUZZ_SECONDS ?= 180
URL_FUZZ_DIR := $(BUILD)/fuzz-url
URL_SOURCES := $(wildcard apps/git-client/src/url/*.cpp)

.PHONY: fuzz-url
fuzz-url: deps
	mkdir -p $(URL_FUZZ_DIR)/corpus
	clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
	  -Iapps/git-client/src -Iframework $$(pkg-config --cflags libidn2) $(URL_SOURCES) \
	  apps/git-client/src/url/fuzz/url_fuzz.cpp $$(pkg-config --libs libidn2) -o $(URL_FUZZ_DIR)/url_fuzz
	cd $(URL_FUZZ_DIR) && ./url_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -dict=$(CURDIR)/apps/git-client/src/url/fuzz/url.dict -artifact_prefix=$(CURDIR)/$(URL_FUZZ_DIR)/ \
	  corpus $(CURDIR)/apps/git-client/src/url/fuzz/seeds

# SSH address parser and known_hosts reader fuzzing (libFuzzer + AddressSanitizer + UBSan);
# not part of `make test`. clang 16 builds the C++23 library code once told that its concepts
# support is complete enough for libstdc++'s <expected>.
SSH_FUZZ_DIR := $(BUILD)/fuzz-ssh
SSH_FUZZ_CXX ?= clang++-16
SSH_FUZZ_SRC := apps/git-client/src/ssh_transport
SSH_FUZZ_FLAGS := -std=c++2b -D__cpp_concepts=202002L -Wno-builtin-macro-redefined \
  -Wno-macro-redefined -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Iapps/git-client/src -Iframework
SSH_FUZZ_SOURCES := $(URL_SOURCES) apps/git-client/src/common/error.cpp \
  apps/git-client/src/common/text.cpp \
  $(addprefix $(SSH_FUZZ_SRC)/,base64.cpp code_points.cpp known_hosts.cpp ssh_address.cpp \
  ssh_url_components.cpp)
SSH_FUZZ_LIBS := libssh libidn2 libgit2 libcrypto

.PHONY: fuzz-ssh
fuzz-ssh: deps
	mkdir -p $(SSH_FUZZ_DIR)/address-corpus $(SSH_FUZZ_DIR)/known-hosts-corpus
	for target in ssh_address known_hosts; do \
	  $(SSH_FUZZ_CXX) $(SSH_FUZZ_FLAGS) $$(pkg-config --cflags $(SSH_FUZZ_LIBS)) $(SSH_FUZZ_SOURCES) \
	    $(SSH_FUZZ_SRC)/fuzz/$${target}_fuzz.cpp $$(pkg-config --libs $(SSH_FUZZ_LIBS)) \
	    -o $(SSH_FUZZ_DIR)/$${target}_fuzz || exit 1; \
	done
	cd $(SSH_FUZZ_DIR) && ./ssh_address_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -dict=$(CURDIR)/$(SSH_FUZZ_SRC)/fuzz/ssh.dict -artifact_prefix=$(CURDIR)/$(SSH_FUZZ_DIR)/ \
	  address-corpus $(CURDIR)/$(SSH_FUZZ_SRC)/fuzz/seeds/address
	cd $(SSH_FUZZ_DIR) && ./known_hosts_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 \
	  -dict=$(CURDIR)/$(SSH_FUZZ_SRC)/fuzz/ssh.dict -artifact_prefix=$(CURDIR)/$(SSH_FUZZ_DIR)/ \
	  known-hosts-corpus $(CURDIR)/$(SSH_FUZZ_SRC)/fuzz/seeds/known_hosts

# HTTP transport parser fuzzing (challenge parser, credential-helper splitter); not part of
# `make test`. libstdc++ 12 offers std::expected only when __cpp_concepts announces C++20
# concepts, which clang 16 implements without announcing; the define lets the header through.
# clang 14 lacks conditionally trivial destructors and cannot build std::expected at all.
FUZZ_SECONDS ?= 180
HTTP_FUZZ_CXX ?= $(shell command -v clang++-16 || echo clang++)
HTTP_FUZZ_DIR := $(BUILD)/fuzz-http
HTTP_FUZZ_SOURCES := apps/git-client/src/http_transport/auth_challenge.cpp \
  apps/git-client/src/http_transport/content_type.cpp \
  apps/git-client/src/http_transport/helper_command.cpp \
  apps/git-client/src/common/text.cpp

.PHONY: fuzz-http
fuzz-http: deps
	mkdir -p $(HTTP_FUZZ_DIR)/corpus
	$(HTTP_FUZZ_CXX) -std=c++2b -U__cpp_concepts -D__cpp_concepts=202002L -g -O1 \
	  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Iapps/git-client/src -Iframework \
	  $(HTTP_FUZZ_SOURCES) apps/git-client/src/http_transport/fuzz/http_parsers_fuzz.cpp \
	  -o $(HTTP_FUZZ_DIR)/http_parsers_fuzz
	cd $(HTTP_FUZZ_DIR) && ./http_parsers_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -timeout=10 -dict=$(CURDIR)/apps/git-client/src/http_transport/fuzz/http.dict \
	  -artifact_prefix=$(CURDIR)/$(HTTP_FUZZ_DIR)/ corpus \
	  $(CURDIR)/apps/git-client/src/http_transport/fuzz/seeds

# Unified diff parser and syntax tokenizer fuzzing; not part of `make test`. Same compiler
# arrangement as fuzz-http.
DIFF_FUZZ_DIR := $(BUILD)/fuzz-diff
DIFF_FUZZ_SOURCES := apps/git-client/src/diff/diff_parser.cpp apps/git-client/src/diff/highlight.cpp \
  apps/git-client/src/diff/unicode_properties.cpp apps/git-client/src/common/text.cpp

.PHONY: fuzz-diff
fuzz-diff: deps
	mkdir -p $(DIFF_FUZZ_DIR)/corpus
	$(HTTP_FUZZ_CXX) -std=c++2b -U__cpp_concepts -D__cpp_concepts=202002L -g -O1 \
	  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Iapps/git-client/src -Iframework \
	  $(DIFF_FUZZ_SOURCES) apps/git-client/src/diff/fuzz/diff_fuzz.cpp -o $(DIFF_FUZZ_DIR)/diff_fuzz
	cd $(DIFF_FUZZ_DIR) && ./diff_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=20000 -timeout=10 \
	  -dict=$(CURDIR)/apps/git-client/src/diff/fuzz/diff.dict \
	  -artifact_prefix=$(CURDIR)/$(DIFF_FUZZ_DIR)/ corpus $(CURDIR)/apps/git-client/src/diff/fuzz/seeds

# Differential repository fuzzing: random repositories made with git, changed from outside, each
# read with `git-client-cli snapshot` and compared with what git says; not part of `make test`
# (a short fixed round is). FUZZ_BUILD=build-asan runs the AddressSanitizer build of the tool.
# FUZZ_REPO_ARGS passes options (--seed S, --count N, --keep); FUZZ_SECONDS bounds the run.
FUZZ_BUILD ?= $(BUILD)
FUZZ_REPO_ARGS ?=

.PHONY: fuzz-repo
# The slow unwinder would make a snapshot of one large file run past the fuzzer's 10 s bound
# under AddressSanitizer: leaks are still found, with shorter stacks.
fuzz-repo: export ASAN_OPTIONS = detect_leaks=1
fuzz-repo: export LSAN_OPTIONS = suppressions=$(SANITIZER_DIR)/lsan.supp:print_suppressions=0
fuzz-repo: export UBSAN_OPTIONS = print_stacktrace=1
fuzz-repo: deps
	@if [ "$(FUZZ_BUILD)" = "$(ASAN_BUILD)" ]; then \
	  test -f $(ASAN_BUILD)/build.ninja || \
	    cmake -S . -B $(ASAN_BUILD) $(SANITIZER_CMAKE_FLAGS) -DGC_SANITIZE=address; \
	else \
	  test -f $(FUZZ_BUILD)/build.ninja || cmake -S . -B $(FUZZ_BUILD) $(CMAKE_FLAGS); \
	fi
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target git-client-cli
	./scripts/fuzz-repo --cli $(FUZZ_BUILD)/apps/git-client/src/cli/git-client-cli \
	  $(if $(findstring --count,$(FUZZ_REPO_ARGS)),,--seconds $(FUZZ_SECONDS)) $(FUZZ_REPO_ARGS)

# Screenshots of every screen of the demonstration repository, wide and narrow, in each theme,
# and History showing a commit's changed files with one file's diff.
.PHONY: shots
shots: configure
	cmake --build $(BUILD) --target git-client-shots
	$(BUILD)/apps/git-client/src/app/window/git-client-shots docs/shots
