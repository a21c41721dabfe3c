// `vxfps client`: one whole client device from launch to the lobby and back, played by the
// user autopilot or, with --interactive, by a person at the terminal.
#pragma once

#include <CLI/CLI.hpp>

void AddClientCommand(CLI::App& app);
