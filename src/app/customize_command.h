// `vxfps customize`: the weapon customizer from a terminal. `show` lists each customizable
// weapon's stored choice (attachments and camo) with its options and the camo locks; `set`
// changes a weapon's choice and stores it as the customizer screen does, in the device storage
// that `vxfps client --account` plays with.
#pragma once

#include <CLI/CLI.hpp>

void AddCustomizeCommand(CLI::App& app);
