// `vxfps staff-password`: reads a staff password from standard input (without echo on a
// terminal) and prints its Argon2id digest, the form the catalogue's staff list stores.
#pragma once

#include <CLI/CLI.hpp>

void AddStaffPasswordCommand(CLI::App& app);
