// `vxfps ranking`, `vxfps ticket`, `vxfps friends` and `vxfps admin`: the ranking screen, the
// support window, the friends panel and the administration window driven from a terminal, on
// the embedded backend or --backend URL. Exit codes: 0 done, 1 refused or failed, 2 usage.
#pragma once

#include <CLI/CLI.hpp>

void AddAccountScreenCommands(CLI::App& app);
