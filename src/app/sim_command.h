// `vxfps sim`: many whole matches on all cores, and the tuning figures over them.
#pragma once

#include <CLI/CLI.hpp>

void AddSimCommand(CLI::App& app);
