#!/usr/bin/env bash
# Runs the player on the project's sample data (headless when there is no display).
set -euo pipefail
echo "The player is not built yet: only the engine's core libraries and their tests exist so far."
exit 0
