# shellcheck shell=bash
# Sourced by the scripts that run the tests.

# The tests make thousands of small phones, several times faster in memory than on a disk.
keep_temporary_files_in_memory() {
    local memory
    memory=$(findmnt -nbo AVAIL,OPTIONS /dev/shm 2>/dev/null | tail -n 1) || true
    if [[ -z ${TMPDIR:-} && -w /dev/shm && $memory != *noexec* ]] && ((${memory%% *} + 0 > 2 ** 30)); then
        export TMPDIR=/dev/shm
    fi
}

# No test takes more than seconds; one that hangs fails rather than stalls the run. A copy that a
# test forks may inherit a lock that AddressSanitizer's allocator held in another thread at that
# moment, and then wait for ever (seen once in some dozens of runs of the native power-cut loops):
# a test that times out runs once more.
readonly test_timeout_seconds=240
readonly runs_after_a_timeout=2

# Runs every test of the given presets, which have been built.
run_tests() {
    local preset
    keep_temporary_files_in_memory
    for preset in "$@"; do
        ctest --preset "$preset" --parallel "$(nproc)" --timeout "$test_timeout_seconds" \
            --repeat after-timeout:"$runs_after_a_timeout"
    done
}
