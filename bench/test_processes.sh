#!/usr/bin/env bash
# Processor and wall time of the test executables' quick suites run as CTest runs them now (the quick suites of an
# executable in cmake/OneProcessTests.cmake together, one process per executable) against one process per suite,
# in alternating rounds, one process at a time. Each suite's process runs with the environment CTest gives it.
# Usage: bench/test_processes.sh [BUILD_DIR] [ROUNDS]        (build/test-asan and 3 by default)
#        CPUS=4-5 runs both sides under taskset on those processors.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(realpath "${1:-$ROOT/build/test-asan}")"
ROUNDS="${2:-3}"
CPUS="${CPUS:-}"
pin=()
[[ -z "$CPUS" ]] || pin=(taskset -c "$CPUS")

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$ROOT/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The shared entries (test name = an executable listed there) and their commands, environment and folder.
ctest --test-dir "$BUILD" --show-only=json-v1 >"$work/tests.json"
python3 - "$work/tests.json" "$work" <<'EOF'
import json, shlex, subprocess, sys
tests = json.load(open(sys.argv[1]))["tests"]
grouped = open(sys.argv[2] + "/grouped.txt", "w")
split = open(sys.argv[2] + "/split.sh", "w")
names = []
for test in tests:
    command = test["command"]
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    if "." in test["name"] or not command or not command[0].endswith(test["name"]):
        continue
    names.append(test["name"])
    env = " ".join(shlex.quote(e) for e in props.get("ENVIRONMENT", []))
    folder = shlex.quote(props.get("WORKING_DIRECTORY", "."))
    filters = [a[len("--gtest_filter=-"):] for a in command[1:] if a.startswith("--gtest_filter=-")]
    excluded = {f[:-2] for f in filters[0].split(":") if f} if filters else set()
    listing = subprocess.run([command[0], "--gtest_list_tests"], capture_output=True, text=True,
                             env={"ASAN_OPTIONS": "detect_leaks=0", "QT_QPA_PLATFORM": "offscreen"}).stdout
    for line in listing.splitlines():
        if line and not line.startswith(" "):
            suite = line.split()[0].rstrip(".")
            if suite not in excluded:
                # 77: every case of the suite was skipped (cmake/TestProcesses.cmake).
                split.write(f"(cd {folder} && env {env} {shlex.quote(command[0])} --gtest_filter={shlex.quote(suite)}.* "
                            f">/dev/null 2>&1; s=$?; [ $s = 0 ] || [ $s = 77 ]) || echo FAILED {suite}\n")
grouped.write("^(" + "|".join(names) + ")$\n")
EOF
pattern="$(cat "$work/grouped.txt")"
echo "suites run one by one: $(wc -l <"$work/split.sh"); shared processes: $(tr '|' '\n' <<<"$pattern" | wc -l)"
echo "load before: $(uptime)"
for ((round = 1; round <= ROUNDS; ++round)); do
    /usr/bin/time -f "round $round, one process per suite: %e s wall, %U s user, %S s system" \
        "${pin[@]}" bash "$work/split.sh"
    /usr/bin/time -f "round $round, shared processes:      %e s wall, %U s user, %S s system" \
        "${pin[@]}" ctest --test-dir "$BUILD" -R "$pattern" --output-on-failure >"$work/ctest.log" ||
        { cat "$work/ctest.log"; exit 1; }
done
echo "load after: $(uptime)"
