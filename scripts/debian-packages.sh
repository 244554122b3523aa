# Shared by the scripts that install the Debian packages they need: sourced, not run.
#
#   install_missing_packages <announce> <package>...
#                             installs those of the packages that are not installed, with sudo when not
#                             root, after calling the function <announce> with their names; quiet when all
#                             are there

install_missing_packages() {
    local announce=$1
    shift
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "$announce" "${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        >/dev/null
}
