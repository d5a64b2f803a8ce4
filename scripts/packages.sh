# shellcheck shell=bash
# Sourced by the other scripts.

# Installs those of the named Debian packages that are missing. Where that is not possible, it
# lists them and fails.
install_packages() {
    local package missing=() as_root=()
    for package in "$@"; do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    ((EUID == 0)) || as_root=(sudo)
    if ! { "${as_root[@]}" apt-get update -qq &&
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -qq --no-install-recommends "${missing[@]}" >/dev/null; }; then
        echo "Please install these Debian packages and try again: ${missing[*]}" >&2
        return 1
    fi
}
