#!/usr/bin/env bash
# Renders the PNG sizes of the icon from zorv.svg; run after changing the picture.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" zorv.svg --output "zorv-$size.png"
done
