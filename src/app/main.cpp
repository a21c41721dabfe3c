// vxfps: the headless game client. Subcommands drive the game's scenes from a terminal.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "app/client_command.h"
#include "app/commands/account_commands.h"
#include "app/commands/economy_commands.h"
#include "app/customize_command.h"
#include "app/match_command.h"
#include "app/sim_command.h"
#include "app/render_command.h"
#include "app/replay_command.h"
#include "app/staff_password_command.h"

int main(int argc, char** argv) {
  CLI::App app{"vxfps - a headless online multiplayer first-person shooter.\n"
               "Plays matches between bots and simulated players on an embedded or remote room service,\n"
               "with accounts on an embedded or remote web backend."};
  app.set_version_flag("--version", std::string("vxfps ") + VXFPS_VERSION);
  app.require_subcommand(0, 1);
  AddMatchCommand(app);
  AddClientCommand(app);
  AddSimCommand(app);
  AddReplayCommand(app);
  AddRenderCommand(app);
  AddAccountCommands(app);
  AddEconomyCommands(app);
  AddStaffPasswordCommand(app);
  AddCustomizeCommand(app);
  app.footer("Run 'vxfps SUBCOMMAND --help' for the options of a subcommand.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();  // a subcommand that ran and failed exits with its own code
  } catch (const CLI::ParseError& e) {
    // Help and version print and succeed; every other argument error exits with status 2.
    const int printed = app.exit(e);
    return printed == 0 ? 0 : 2;
  }
  if (app.get_subcommands().empty()) {
    std::fputs(app.help().c_str(), stdout);
  }
  return 0;
}
