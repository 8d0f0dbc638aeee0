# Shared by the scripts under tools/ and bench/; sourced, not run.

# True when -h or --help is among the arguments.
wants_help() {
    local arg
    for arg in "$@"; do
        case "$arg" in
            -h | --help) return 0 ;;
        esac
    done
    return 1
}

# Prints how many jobs a build runs: CMAKE_BUILD_PARALLEL_LEVEL when set, else the number of
# CPUs. A value that is no whole number above 0 is refused, naming the script ($1).
build_jobs() {
    local jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
    if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
        echo "$1: CMAKE_BUILD_PARALLEL_LEVEL must be a whole number above 0, not '$jobs'" >&2
        return 2
    fi
    echo "$jobs"
}

# Refuses an argument before anything is installed, built or run: names the script ($1) and the
# trouble ($2) on stderr, then the script's usage (the function named $3); returns 2. Control
# characters in the trouble are shown as '?', so an argument cannot steer the terminal.
refuse() {
    local trouble=${2//[[:cntrl:]]/?}
    echo "$1: $trouble" >&2
    "$3" >&2
    return 2
}
