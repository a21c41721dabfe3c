// `vxfps signin`, `register`, `reset`, `change-password` and `guest`: the sign-in screen driven
// from a terminal. Prompts read standard input (passwords without echo on a terminal). With
// --backend URL the screen talks to that backend; without it a backend is started in-process
// on loopback over a SQLite file in the user's data folder.
#pragma once

#include <CLI/CLI.hpp>


void AddAccountCommands(CLI::App& app);
