# Makefile: the two set-up commands (run, test) and the benchmarks; CMake and Ninja do the building.

BUILD      ?= build
SAN_BUILD  ?= build-sanitize
TSAN_BUILD ?= build-thread
FUZZ_BUILD ?= build-fuzz
CLANG_BUILD ?= build-clang
FUZZ_TIME  ?= 60
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps build run test test-clang test-sanitize test-exhaustive test-thread fuzz bench format format-check clean

all: build

deps:
	./scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja -DVESK_WARNINGS_AS_ERRORS=ON $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/make_demo_data $(BUILD)/game
	cd $(BUILD)/game && ./vesk2

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The same tests built by the second compiler, optimised, its warnings errors too: players' programs come from more
# than one compiler, and lockstep needs them all to compute the same game.
test-clang: deps
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	      -DCMAKE_BUILD_TYPE=Release -DVESK_WARNINGS_AS_ERRORS=ON -DVESK_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_WARNINGS_AS_ERRORS=ON \
	      -DVESK_SANITIZE=ON -DVESK_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The tests of the threads the program starts (the timer and what its task shares), and the network tests (one reads
# with a thread of its own), under ThreadSanitizer.
test-thread: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_WARNINGS_AS_ERRORS=ON \
	      -DVESK_THREAD_SANITIZE=ON -DVESK_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target vesk_tests
	# No audio device, and the ping tests in a process of their own: an output mixing thread or the ping service's
	# receive thread lives as long as the process, and the tests above fork.
	cd $(TSAN_BUILD) && ALSOFT_DRIVERS=none TSAN_OPTIONS=halt_on_error=1 timeout 600 ./vesk_tests --gtest_filter='timer*:game_time*:input_timer*:tcpip_module*:net_module_manager*'
	cd $(TSAN_BUILD) && ALSOFT_DRIVERS=none TSAN_OPTIONS=halt_on_error=1 timeout 600 ./vesk_tests --gtest_filter='ping_table*'

# The libFuzzer targets under fuzz/, built by clang with AddressSanitizer and UndefinedBehaviorSanitizer against the
# whole library, each run for FUZZ_TIME seconds from the seeds and regression inputs kept in fuzz/.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_TIME)

# Checks too long for the default pass (every 32-bit input of the fast integer root).
test-exhaustive: build
	timeout 1800 $(BUILD)/vesk_tests --gtest_also_run_disabled_tests --gtest_filter='*_exhaustive.*'

# Every benchmark, then the ratio table. glibc's string-instruction copy runs many times slower than its vector copy
# on some virtual machines, which would make every copy-based reference (and the subjects' own copies) a measure of
# that; the threshold moves it out of the way for the run. BENCH_ARGS=--benchmark_min_time=0.001 is a smoke run.
BENCH_ARGS ?=
bench: build
	GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=4294967295 $(BUILD)/vesk_bench $(BENCH_ARGS)

# The style of .clang-format, the include order with it; format-check only reports what format would change.
FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
                   'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')

format:
	clang-format -i $(FORMAT_FILES)

format-check:
	clang-format --dry-run -Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD) $(CLANG_BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
