# Sourced by the scripts: the Debian packages the build, the tests and the
# demo need, and the checks the scripts share.

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc
  libsqlite3-dev sqlite3
  libgtest-dev googletest
  libbenchmark-dev
  # CI's second build: clang with its sanitizer runtimes
  clang libclang-rt-dev
  # the tests' private database servers and their ODBC drivers
  postgresql odbc-postgresql
  mariadb-server odbc-mariadb
)

# Fills missing with the packages that are not installed.
find_missing_packages() {
  missing=()
  local p
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
}

# Installs what is missing through scripts/setup.sh, which needs root only
# then; does nothing when every package is there.
install_missing_packages() {
  find_missing_packages
  if [ ${#missing[@]} -ne 0 ]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
  fi
}

# Run as root in a checkout that a normal user owns, runs the calling script
# again as that user from the folder it was started in (caller), so the
# build and output folders belong to the one who builds later; does nothing
# otherwise.
continue_as_checkout_owner() {
  local caller="$1" script="$2"
  shift 2
  [ "$(id -u)" -eq 0 ] || return 0
  local owner
  owner="$(stat -c %U "$(dirname "${BASH_SOURCE[0]}")/..")"
  [ "$owner" != root ] && [ "$owner" != UNKNOWN ] || return 0
  local home
  home="$(getent passwd "$owner" | cut -d: -f6)"
  echo "$(basename "$script" .sh): building as $owner, who owns the checkout" >&2
  cd "$caller"
  exec runuser -u "$owner" -- env HOME="${home:-/tmp}" bash "$script" "$@"
}
