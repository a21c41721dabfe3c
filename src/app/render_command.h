// `vxfps render`: a match recording as a picture (PNG) or a page that plays it (HTML).
#pragma once

#include <CLI/CLI.hpp>

void AddRenderCommand(CLI::App& app);
