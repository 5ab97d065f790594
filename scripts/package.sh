#!/usr/bin/env bash
# Builds the Debian source package and the program's binary and debug-symbols packages with
# dpkg-buildpackage, unsigned, installing debhelper and the build dependencies that debian/control names
# first; then the 64-bit and 32-bit Windows programs, each as a zip, with the library's DLL built from
# Debian's source package, whose files go beside the zips. Puts every artefact under build/packages and
# prints their paths.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"
mapfile -t build_depends < <(build_dependencies)
install_packages "${package_packages[@]}" "${build_depends[@]}"

./scripts/debian-packages.sh build/packages
for target in x64 x86; do
    if build_windows_library "$target" && install_packages "${windows_package_packages[@]}"; then
        build_preset "windows-$target-release" >/dev/null
        pack_windows_zip "$target"
    else
        echo "No Windows $target zip: $skip_reason"
    fi
done
ls "$PWD"/build/packages/roundtrip* "$PWD"/build/packages/ucl_*
