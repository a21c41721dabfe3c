// `vxfps replay`: plays a match recording back through a spectator device and prints it as
// `vxfps match` prints a match.
#pragma once

#include <CLI/CLI.hpp>

void AddReplayCommand(CLI::App& app);
