// The program's entry: keeps the command line, starts the engine with every
// module's entries, connects the game's modules and runs the game's main
// routine once.
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/game_wiring.h"
#include "app/modules.h"
#include "app/screenshot.h"
#include "engine/core/core.h"
#include "game/flow/flow.h"
#include "platform/fs.h"
#include "platform/scripted_events.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

constexpr int kStartFailed = 1;
constexpr int kUsageError = 2;

void PrintUsage(std::FILE* out, const char* program) {
  std::fprintf(out,
               "Usage: %s [--help]\n"
               "\n"
               "Valtoria, a turn-based strategy game of the Second World War. Started\n"
               "without options it opens its window and shows the title.\n"
               "\n"
               "Environment:\n"
               "  VALTORIA_DATA          the game's start folder (default: the installed data)\n"
               "  XDG_DATA_HOME          settings, saves and logs go to valtoria/ below it\n"
               "                         (default ~/.local/share)\n"
               "  XDG_CONFIG_HOME        registry values go to valtoria/registry.ini below it\n"
               "                         (default ~/.config)\n"
               "  DISPLAY                the X display the window opens on\n"
               "  SDL_VIDEODRIVER        offscreen: run without a window (headless)\n"
               "  VALTORIA_INPUT_SCRIPT  a file of timed window input for a headless run\n"
               "  VALTORIA_FRAME_SCRIPT  a file of window input by frame, with marked frames\n"
               "  VALTORIA_SHOT_FOLDER   the folder for the pictures of the marked frames\n"
               "  VALTORIA_DRAW_EVERY    with a frame script: draw only every Nth frame and\n"
               "                         the marked ones (the game runs the same)\n"
               "  VALTORIA_PHASE_LOG     with a frame script: a file that gets a line\n"
               "                         \"<frame> <ms> <phase>\" at each change of phase\n"
               "  VALTORIA_SCREENSHOT    a PNG file that gets the last frame shown\n"
               "  VALTORIA_SEED          a fixed seed for the random numbers\n"
               "  ALSOFT_DRIVERS         the sound output (null: none)\n"
               "  ALSOFT_LOGLEVEL        the sound library's messages (quiet unless set)\n"
               "\n"
               "Exit status: 0 when the game ends, 1 when it cannot start or loses its\n"
               "display, 2 for an unknown option.\n",
               program);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = program_invocation_short_name;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage(stdout, program);
      return 0;
    }
    // The game takes no options; its command line is kept for the engine.
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s\n\n", program, argv[i]);
      PrintUsage(stderr, program);
      return kUsageError;
    }
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  std::string why;
  if (!platform::OpenDisplay(why)) {
    std::fprintf(stderr, "%s: no display could be opened (%s). Set DISPLAY to a running X server, or "
                         "SDL_VIDEODRIVER=offscreen for a run without a window.\n",
                 program, why.c_str());
    return kStartFailed;
  }
  engine::core::SetCommandLine(commandLine);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  app::InstallFrameCaptureFromEnvironment(links);
  if (!engine::core::StartEngine(links)) {
    std::fprintf(stderr, "%s: the game's window and display could not be made.\n", program);
    std::fflush(nullptr);
    std::_Exit(kStartFailed);
  }
  // The game's own folders: private to the user, or not used at all; with
  // no home folder to keep saves in, the program does not start.
  const platform::fs::FolderReport folders = platform::fs::PrepareFolders();
  if (!folders.message.empty()) platform::ShowMessageBox(folders.message, "Valtoria");
  if (folders.fatal) {
    std::fflush(nullptr);
    std::_Exit(kStartFailed);
  }
  // Headless runs may feed the window's input from a script.
  platform::InstallScriptedEventsFromEnvironment();
  app::WireGame();
  game::flow::RunGame();
  app::SaveLastFrameFromEnvironment();
  // Nothing is shut down after the main routine: the process ends here, as
  // it is (module state, worker threads and the window go with it).
  std::fflush(nullptr);
  std::_Exit(0);
}
