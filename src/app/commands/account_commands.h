// `vxfps signin`, `register`, `reset`, `change-password` and `guest`: the sign-in screen driven
// from a terminal. Prompts read standard input (passwords without echo on a terminal). With
// --backend URL the screen talks to that backend; without it a backend is started in-process
// on loopback over a SQLite file in the user's data folder.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

void AddAccountCommands(CLI::App& app);
// Adds --backend to a command that runs on a signed-in account.
void AddBackendOption(CLI::App& command, std::string& url);

// Steps the signed-in device until `done` holds; false after `seconds` of real time.
using StepDevice = std::function<bool(const std::function<bool()>& done, int seconds)>;
// Starts the device (and the embedded backend without a URL), signs in with the remembered
// credentials or prompts (`name` when given), then runs `work` on the signed-in device and
// returns its exit code; 1 when the backend can't be reached or the sign-in fails.
int RunSignedIn(const std::string& backendUrl, const std::string& name, const std::function<int(const StepDevice&)>& work);
