# Sourced by the player's benchmarks: spread COLUMN prints "median (lowest-highest)" of that column of the lines
# on its input.
spread() {
    awk -v c="$1" '{ print $c }' | sort -g | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%s (%s-%s)", m, v[1], v[NR] }'
}
