# CPU figures the load scripts print; sourced by run-load.sh and run-scale.sh.

# CPU seconds (user + system) of a process, its waited-for children included (PostgreSQL's backends).
cpu_of() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15 + $16 + $17) / hz }' "/proc/$1/stat" 2>/dev/null || echo 0
}
# CPU seconds of all of PostgreSQL ($pg_pid): the postmaster (with the backends that ended) and every backend
# running.
pg_cpu() {
  local total pid
  total=$(cpu_of "$pg_pid")
  for pid in $(pgrep -P "$pg_pid" 2>/dev/null); do
    total=$(awk -v a="$total" -v b="$(cpu_of "$pid")" 'BEGIN { printf "%.2f", a + b }')
  done
  echo "$total"
}
