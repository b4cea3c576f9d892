// The program's entry: keeps the command line, starts the engine with every
// module's entries and runs the game's main routine once.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/modules.h"
#include "engine/core/core.h"
#include "game/flow/flow.h"
#include "platform/scripted_events.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  engine::core::SetCommandLine(commandLine);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (engine::core::StartEngine(links)) {
    // Headless runs may feed the window's input from a script.
    platform::InstallScriptedEventsFromEnvironment();
    game::flow::RunGame();
  }
  // Nothing is shut down after the main routine: the process ends here, as
  // it is (module state, worker threads and the window go with it).
  std::fflush(nullptr);
  std::_Exit(0);
}
