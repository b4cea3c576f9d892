#pragma once
#include <string>
#include <vector>

// Starting other programs: posix_spawn with an argument vector, never a shell.
namespace platform::spawn {

// Splits an argument text as Windows programs split their command line:
// blanks separate, double quotes group (and are dropped), \" is a quote.
std::vector<std::string> SplitArguments(const std::string& text);

// Starts `program` (a host path; a bare name is looked up on PATH) with
// `arguments` after argv[0], in `folder` (empty: this process's folder).
// The process id, or -1 when it could not be started.
int Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder);
// Hands a document or link to the desktop's opener (xdg-open); the process id or -1.
// The opener is reaped later without anyone waiting for it.
int OpenWithDesktop(const std::string& target);

// What became of the last document or link handed to OpenWithDesktop:
// None before the first, Running while the opener (or the viewer it waits
// for) runs, Shown when it ended without reporting a failure (also when it
// was stopped), NotShown when no opener could be started or it ended with a
// failure status (no program for that kind of document, or that program failed).
enum class OpenerOutcome { None, Running, Shown, NotShown };
OpenerOutcome LastOpenerOutcome();

// True while the process runs. A child of ours that has ended is reaped here.
bool Running(int pid);
// Asks a process that Start or OpenWithDesktop started, and that has not been
// seen to end, to end (SIGTERM). Any other id is refused: false, no signal.
bool Stop(int pid);

}  // namespace platform::spawn
