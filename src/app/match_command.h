// `vxfps match`: plays one whole match headless and prints it as it happens.
#pragma once

#include <CLI/CLI.hpp>

void AddMatchCommand(CLI::App& app);
