// The program's entry: keeps the command line, starts the engine with every
// module's entries, connects the game's modules and runs the game's main
// routine once.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game_wiring.h"
#include "app/modules.h"
#include "app/screenshot.h"
#include "engine/core/core.h"
#include "game/flow/flow.h"
#include "platform/fs.h"
#include "platform/scripted_events.h"
#include "platform/services.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  engine::core::SetCommandLine(commandLine);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  app::InstallFrameCaptureFromEnvironment(links);
  if (engine::core::StartEngine(links)) {
    // The game's own folders: private to the user, or not used at all; with
    // no home folder to keep saves in, the program does not start.
    const platform::fs::FolderReport folders = platform::fs::PrepareFolders();
    if (!folders.message.empty()) platform::ShowMessageBox(folders.message, "Valtoria");
    if (folders.fatal) {
      std::fflush(nullptr);
      std::_Exit(1);
    }
    // Headless runs may feed the window's input from a script.
    platform::InstallScriptedEventsFromEnvironment();
    app::WireGame();
    game::flow::RunGame();
    app::SaveLastFrameFromEnvironment();
  }
  // Nothing is shut down after the main routine: the process ends here, as
  // it is (module state, worker threads and the window go with it).
  std::fflush(nullptr);
  std::_Exit(0);
}
