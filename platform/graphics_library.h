#pragma once

namespace platform {

// Called right after the GL library (and with it the GL drivers) has been
// loaded in this process. Nothing is called by default; the sanitizer build's
// tests keep the drivers mapped from there on, so that the exit-time leak
// check can name their allocations.
void SetGraphicsLibraryHook(void (*hook)());
void NoteGraphicsLibraryLoaded();

}  // namespace platform
