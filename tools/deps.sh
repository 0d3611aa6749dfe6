#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and fuzzing need, when any
# of them is missing. Debian 12; as root, or through sudo. Installs nothing when all are there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config            # g++ 12, make, CMake 3.25
  libgmp-dev libssl-dev nlohmann-json3-dev    # big integers, SHA-256, JSON
  libb2-dev librust-blake3-dev b3sum          # BLAKE2b; BLAKE3 C sources and its command line
  libgtest-dev libgmock-dev libbenchmark-dev  # unit tests and benchmarks
  clang libclang-rt-dev                       # second compiler; sanitizer and libFuzzer runtimes
  clang-format                                # the formatting CI checks
  python3                                     # process tests
  python3-jsonschema                          # the shipped files against their schemas
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "installing: ${missing[*]}" >&2
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
