#!/usr/bin/env bash
# From a fresh Debian 12 machine: install what is needed, build, install the VST3 bundle into
# ~/.vst3 and render a demo phrase through the installed bundle in the command-line host.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
tools/build.sh

build_dir="${MERIDANE_BUILD_DIR:-build}"
bundle_name="QEM-404 Meridane.vst3"
built="$build_dir/Meridane_artefacts/Release/VST3/$bundle_name"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$bundle_name"
cp -r "$built" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/$bundle_name"

MERIDANE_NO_UPDATE_CHECK=1 "$build_dir/tools/testhost/meridane_host_artefacts/Release/meridane_host" \
    demo "$HOME/.vst3/$bundle_name" --seconds 3 --out "$build_dir/meridane-demo.wav"
