# Shared by the run and test commands: installs what is missing, builds with a preset.

# Packages to build and start the program; qt6-l10n-tools makes the window's translations,
# python3 the table of the command line's (scripts/po_table.py).
RUN_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-svg-dev qt6-l10n-tools fonts-wqy-microhei
              libgtest-dev libbenchmark-dev libhwy-dev libsimdjson-dev libgeographiclib-dev
              zlib1g-dev python3)
# And to run every test: clang with its sanitizer and libFuzzer runtime, and a virtual X display
# with tools that click and read the real window.
# To make the .deb (dpkg-shlibdeps finds its dependencies, file tells it the program's kind) and
# the .tar.gz.
PACKAGE_PACKAGES=("${RUN_PACKAGES[@]}" dpkg-dev fakeroot file)
# The test command also makes the packages and checks their desktop entry, metainfo and manual
# page, and the .deb with lintian; GeographicLib's own tool and Python check the answers;
# gettext's xgettext finds the texts that the message catalogue must translate.
TEST_PACKAGES=("${RUN_PACKAGES[@]}" clang libclang-rt-14-dev xvfb xauth xdotool xclip x11-utils
               libx11-dev imagemagick dpkg-dev fakeroot file desktop-file-utils appstream
               groff-base lintian geographiclib-tools python3 gettext)

# Installs those of the given Debian packages that are not installed yet.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures (when needed) and builds a preset, optionally only some targets.
build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "$@"
}
