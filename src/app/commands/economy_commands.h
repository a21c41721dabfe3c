// `vxfps shop` (list, buy) and `vxfps loadout` (show, set): the shop screen and the class screen
// driven from a terminal, on a signed-in account (embedded backend unless --backend is given).
// Exit codes: 0 done, 1 refused or not reachable, 2 usage.
#pragma once

#include <CLI/CLI.hpp>

void AddEconomyCommands(CLI::App& app);
