# Shared by the scripts that fetch packages or sources from the machine's own Debian archive without
# touching the system: sourced, not run.
#
#   machine_sources           "URI<tab>signed-by" for each apt source of the machine that serves the
#                             release it runs, main component (the deb lines; a source package comes
#                             from the same URI)
#   private_apt <dir> <line>...
#                             sets up a private apt configuration in <dir> whose sources list holds the
#                             lines given (own lists, cache and an empty status) and sets the array
#                             private_apt_options for apt-get and apt-cache
#   dependencies_of <package>...
#                             those packages and every package they need, recursively, one a line (through
#                             private_apt_options)
#   bundled_c_library <root>  sets bundled_loader and bundled_libraries to the loader and the folder of the C
#                             library unpacked into <root>; fails when it holds none
#
# apt checks what it fetches through such a configuration as it checks any package: the lists signed by
# the archive's key, each file against its checksum.

machine_sources() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || return 0
    local lists=() sources=()
    [ -f /etc/apt/sources.list ] && lists+=(/etc/apt/sources.list)
    for file in /etc/apt/sources.list.d/*.list; do [ -f "$file" ] && lists+=("$file"); done
    for file in /etc/apt/sources.list.d/*.sources; do [ -f "$file" ] && sources+=("$file"); done
    # One-line form: deb [options] URI suite components...
    [ ${#lists[@]} -eq 0 ] || awk -v codename="$codename" '
        $1 == "deb" {
            options = ""; i = 2
            if ($2 ~ /^\[/) { while (i <= NF) { options = options " " $i; if ($i ~ /\]$/) break; i++ }; i++ }
            if ($(i + 1) != codename) next
            main = 0; for (j = i + 2; j <= NF; j++) if ($j == "main") main = 1
            if (!main) next
            signed = ""
            if (match(options, /signed-by=[^] ]+/)) signed = substr(options, RSTART + 10, RLENGTH - 10)
            print $i "\t" signed
        }' "${lists[@]}"
    # deb822 form: paragraphs of Types, URIs, Suites, Components, Signed-By, Enabled.
    [ ${#sources[@]} -eq 0 ] || awk -v codename="$codename" '
        function field(name) { sub("^" name ":[ \t]*", ""); return $0 }
        function flush() {
            if ((" " types " ") ~ / deb / && enabled != "no" && (" " suites " ") ~ (" " codename " ") &&
                (" " components " ") ~ / main /) {
                split(uris, uri, /[ \t]+/)
                print uri[1] "\t" (signed ~ /^\// ? signed : "")
            }
            types = uris = suites = components = signed = enabled = ""
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^Types:/ { types = field("Types") }
        /^URIs:/ { uris = field("URIs") }
        /^Suites:/ { suites = field("Suites") }
        /^Components:/ { components = field("Components") }
        /^Signed-By:/ { signed = field("Signed-By") }
        /^Enabled:/ { enabled = tolower(field("Enabled")) }
        END { flush() }' "${sources[@]}"
}

# The first HTTP(S) source of the machine, as "URI<tab>signed-by"; fails when there is none.
machine_archive() {
    machine_sources | grep -E '^https?://' | head -n 1 | grep .
}

# A sources line for <type> (deb or deb-src) of <suite> main from the archive "URI<tab>signed-by".
archive_line() {
    local type=$1 archive=$2 suite=$3
    local uri=${archive%%$'\t'*} signed_by=${archive#*$'\t'}
    if [ -n "$signed_by" ]; then
        echo "$type [signed-by=$signed_by] $uri $suite main"
    else
        echo "$type $uri $suite main"
    fi
}

private_apt() {
    local dir=$1
    shift
    mkdir -p "$dir/lists/partial" "$dir/archives/partial"
    : >"$dir/status"
    printf '%s\n' "$@" >"$dir/sources.list"
    private_apt_options=(
        -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null
        -o Dir::State::Lists="$dir/lists" -o Dir::State::Status="$dir/status"
        -o Dir::Cache="$dir" -o Dir::Cache::Archives="$dir/archives"
        -o Debug::NoLocking=1 -o Acquire::Languages=none
    )
    # As root apt would hand the download to its own user, who cannot write into this user's cache.
    [ "$(id -u)" -eq 0 ] && private_apt_options+=(-o APT::Sandbox::User=root)
    return 0
}

dependencies_of() {
    apt-cache "${private_apt_options[@]}" depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^[ <]' | sort -u
}

# Packages built against a newer C library run through the loader and the C library that came with them.
bundled_c_library() {
    local root=$1 libc
    libc=$(find "$root/usr/lib" -maxdepth 2 -name libc.so.6 | head -n 1)
    bundled_loader=$(find "$root/usr/lib" -maxdepth 2 -name 'ld-linux*.so.*' | head -n 1)
    [ -n "$libc" ] && [ -n "$bundled_loader" ] || return 1
    bundled_libraries=${libc%/libc.so.6}
}
