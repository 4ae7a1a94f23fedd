#!/usr/bin/env bash
# Runs an extraction of the demo school the way a front end does.
#
# Installs what is missing (scripts/setup.sh, only then), builds the program
# (run as root in a checkout a normal user owns: as that user), creates the
# demo database from demo/brennix-demo.sql, registers it as an ODBC data
# source in a private ODBC configuration inside the output folder, and runs
# the extraction of school 101 into that folder. Nothing outside the output
# folder is read or written: the machine's ODBC configuration and the user's
# home folder stay untouched. Running it again extracts again into the same
# folder; the database is rebuilt with the same content, so the run sees the
# same data source, school and year as before.
#
# Usage: bash scripts/demo.sh [output-folder]    (default: ./demo-output)
# The build folder is ./build unless DEMO_BUILD names another.
# The exit code is the extraction's: 0 when it succeeded.
set -euo pipefail
caller="$PWD"
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/.."
root="$PWD"

source scripts/packages.sh
install_missing_packages
continue_as_checkout_owner "$caller" "$script" "$@"
build="${DEMO_BUILD:-build}"
cmake -S . -B "$build" -G Ninja
cmake --build "$build"

out="${1:-$root/demo-output}"
case "$out" in /*) ;; *) out="$caller/$out" ;; esac
mkdir -p "$out"
out="$(cd "$out" && pwd)"

dsn="BrennixDemo"
school="101"
odbc="$out/odbc"
db="$odbc/brennix-demo.db"

# The driver as the machine registers it (odbcinst.ini is only read); a
# library named there without a folder is found in its package's file list.
driver="$(env -u ODBCSYSINI -u ODBCINI odbcinst -q -d -n SQLite3 2>/dev/null |
  sed -n 's/^Driver=//p' | head -n 1 || true)"
case "$driver" in
  /*) ;;
  *)
    library="${driver:-libsqlite3odbc.so}"
    driver="$(dpkg -L libsqliteodbc 2>/dev/null |
      awk -v f="/$library" 'substr($0, length($0) - length(f) + 1) == f { print; exit }' || true)"
    ;;
esac
if [ -z "$driver" ] || [ ! -e "$driver" ]; then
  echo "demo: the SQLite ODBC driver (package libsqliteodbc) is not installed" >&2
  exit 1
fi

# The database is built beside its final name and then moved into place, so a
# failing script never leaves half a database behind.
mkdir -p "$odbc"
rm -f "$db.new"
sqlite3 -bail "$db.new" < demo/brennix-demo.sql
mv -f "$db.new" "$db"

cat > "$odbc/odbcinst.ini" <<EOF
[ODBC]
Trace=No

[SQLite3]
Description=SQLite3 ODBC driver
Driver=$driver
EOF

# NoCreat=1: a missing database is an error, never a new empty one.
# StepAPI=1: the driver hands rows over as SQLite reads them instead of
# holding each whole result.
cat > "$odbc/odbc.ini" <<EOF
[ODBC]
Trace=No

[$dsn]
Description=Brennix demo school
Driver=$driver
Database=$db
NoCreat=1
StepAPI=1
EOF

export ODBCSYSINI="$odbc" ODBCINI="$odbc/odbc.ini"
mkdir -p "$out/home"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" XDG_DATA_HOME="$out/home/.local/share" \
  XDG_CACHE_HOME="$out/home/.cache"

# The program answers in TAB-separated keyword lines for a front end; the
# whole answer goes to a file and only errors and warnings are shown here.
answer="$out/demo-answer.txt"
echo "demo: extracting school $school from data source $dsn into $out" >&2
set +e
"$build/brennix-bridge" run --path="$out" --dsn="$dsn" --user=demo --pwd=demo \
  --school="$school" > "$answer" 2>&1
code=$?
set -e
grep -E $'^(error|warning|missing)\t' "$answer" >&2 || true
if [ "$code" -ne 0 ]; then
  grep -E $'^log\t(Emergency|Alert|Critical|Error)' "$answer" >&2 || true
fi

status="$out/Data ExtractorStatus.tmp"
if [ -f "$status" ]; then
  outcome="$(tr '\t' ' ' < "$status" | tr -d '\r')"
else
  outcome="(no status file)"
fi
if [ "$code" -eq 0 ]; then
  echo "demo: the extraction succeeded: $outcome" >&2
else
  echo "demo: the extraction FAILED (exit code $code): $outcome" >&2
fi
echo "demo: import files, run state and log:  $out" >&2
echo "demo: the program's answer:             $answer" >&2
echo "demo: demo database and ODBC settings:  $odbc" >&2
exit "$code"
