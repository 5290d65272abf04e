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

clean:
	rm -rf $(BUILD)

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
	  -Iapps/git-client/src $$(pkg-config --cflags libidn2) $(URL_SOURCES) \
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
  -Iapps/git-client/src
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
	  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Iapps/git-client/src \
	  $(HTTP_FUZZ_SOURCES) apps/git-client/src/http_transport/fuzz/http_parsers_fuzz.cpp \
	  -o $(HTTP_FUZZ_DIR)/http_parsers_fuzz
	cd $(HTTP_FUZZ_DIR) && ./http_parsers_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -timeout=10 -dict=$(CURDIR)/apps/git-client/src/http_transport/fuzz/http.dict \
	  -artifact_prefix=$(CURDIR)/$(HTTP_FUZZ_DIR)/ corpus \
	  $(CURDIR)/apps/git-client/src/http_transport/fuzz/seeds

# Screenshots of every screen of the demonstration repository, wide and narrow, in each theme.
.PHONY: shots
shots: configure
	cmake --build $(BUILD) --target git-client-shots
	$(BUILD)/apps/git-client/src/views/git-client-shots docs/shots
