/*
 * Gives programs memory figures, key switches, an exit message, checklist reads and libraries
 * called by number. One State object holds the error record, the core data pointer and the library
 * slots, and core data is reached through Core(). Command failures are stored as a code through
 * Raise while the command itself returns a neutral value, so a 0 alone doesn't tell an error from
 * a real answer. A library number goes through LoadDll before CallDll can use it, and DeleteDll or
 * Destructor closes it.
 */
#include "engine/system/system.h"

#include <dlfcn.h>
#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/core/checklist.h"
#include "engine/core/core_data.h"
#include "platform/fs.h"

namespace engine::system {
namespace {

// Libraries are indexed directly by their number, so slot 0 stays unused: ValidNumber lets through
// 1 to 255.
struct State {
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;
  void* libraries[256] = {};
};
State& S() {
  static State state;
  return state;
}

void Raise(int32_t code) {
  if (S().error) S().error->code = code;
}

// Falls back on the global core data, so commands also work before PassCoreData or after it is
// given null.
core::CoreData* Core() { return S().core ? S().core : core::GetCoreData(); }

// The previous string must come from the same allocator that is active now. It is freed before the
// copy, so text must not point into it.
char* NewString(char* previous, const char* text) {
  core::CoreData* c = Core();
  size_t length = std::strlen(text);
  char* out = nullptr;
  if (c->AllocString) {
    if (previous) c->AllocString(&previous, 0);
    // The extra byte holds the terminating zero, which the memcpy below copies along.
    c->AllocString(&out, static_cast<int32_t>(length + 1));
  } else {
    delete[] previous;
    out = new char[length + 1];
  }
  std::memcpy(out, text, length + 1);
  return out;
}

// The check shared by every checklist read; 0 when the row may be read.
int32_t CheckRow(int32_t index, bool strings) {
  // The order decides which code is reported. With capacity 10 and count 4, index 11 gives 9001,
  // while index 7 gives 9002 once the list is known to hold the wanted kind of data.
  const core::Checklist& list = Core()->Checklist;
  if (!list.valid) return 9005;
  if (index < 1 || index > list.capacity) return 9001;
  if (strings ? !list.hasStrings : !list.hasValues) return strings ? 9003 : 9004;
  if (index > list.count) return 9002;
  return 0;
}

// One byte counts as a whole megabyte: 1,048,576 bytes give 1 and 1,048,577 give 2.
int32_t MegabytesRoundedUp(unsigned long long bytes) {
  return static_cast<int32_t>((bytes + (1024ull * 1024ull) - 1) / (1024ull * 1024ull));
}

bool ValidNumber(int32_t number) {
  if (number < 1 || number > 255) {
    Raise(9705);
    return false;
  }
  return true;
}

}  // namespace

// Empties the slots without closing them, so libraries from an earlier run must already have gone
// through Destructor.
int32_t Constructor() {
  for (void*& lib : S().libraries) lib = nullptr;
  return 1;
}

void Destructor() {
  for (void*& lib : S().libraries) {
    if (lib) dlclose(lib);
    lib = nullptr;
  }
}

void SetErrorHandler(core::ErrorHandlerState* state) { S().error = state; }
void PassCoreData(core::CoreData* core) { S().core = core; }
void RefreshD3D(int32_t) {}

void FillEntries(core::ModuleLinkTable& links) {
  links.system.Constructor = &Constructor;
  links.system.Destructor = &Destructor;
  links.system.SetErrorHandler = &SetErrorHandler;
  links.system.PassCoreData = &PassCoreData;
  links.system.RefreshD3D = &RefreshD3D;
}

int32_t ChecklistQuantity() { return Core()->Checklist.count; }

int32_t ChecklistValue(int32_t index, int which) {
  if (int32_t code = CheckRow(index, false)) {
    Raise(code);
    return 0;
  }
  const core::ChecklistItem& row = Core()->Checklist.rows[index - 1];
  switch (which) {
    case 0: return row.a;
    case 1: return row.b;
    case 2: return row.c;
    default: return row.d;
  }
}

float ChecklistFloatValue(int32_t index, int which) {
  if (int32_t code = CheckRow(index, false)) {
    Raise(code);
    return 0.0f;
  }
  const core::ChecklistItem& row = Core()->Checklist.rows[index - 1];
  switch (which) {
    case 0: return row.e;
    case 1: return row.f;
    case 2: return row.g;
    default: return row.h;
  }
}

// The previous string is freed on the error path too, so the caller must replace its pointer with
// the result in both cases.
char* ChecklistString(char* previous, int32_t index) {
  if (int32_t code = CheckRow(index, true)) {
    Raise(code);
    core::CoreData* c = Core();
    if (previous && c->AllocString) c->AllocString(&previous, 0);
    else delete[] previous;
    return nullptr;
  }
  const core::ChecklistItem& row = Core()->Checklist.rows[index - 1];
  // A row without text gives an empty string, which keeps null for the error case.
  return NewString(previous, row.text ? row.text : "");
}

void EmptyChecklist() { core::EmptyChecklist(); }

int32_t PhysicalMemory() {
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  // The kernel counts memory in units of mem_unit bytes; widening first keeps the product in 64
  // bits.
  return MegabytesRoundedUp(static_cast<unsigned long long>(info.totalram) * info.mem_unit);
}

int32_t FreeMemory() {
  // Available memory as the kernel estimates it, else the free pages.
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  unsigned long long kb = 0;
  std::string unit;
  // Reads "name number unit" triples. This holds for the lines up to MemAvailable; later lines
  // without a unit would shift the triples.
  while (meminfo >> key >> kb >> unit) {
    if (key == "MemAvailable:") return MegabytesRoundedUp(kb * 1024ull);
  }
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  return MegabytesRoundedUp(static_cast<unsigned long long>(info.freeram) * info.mem_unit);
}

int32_t DisplayMemory() {
  // The display module answers through its device's capability record once
  // it exists; without a listed display device the answer is 0.
  return 0;
}

void DisableEscapeKey() { Core()->EscapeQuits = 0; }
void EnableEscapeKey() { Core()->EscapeQuits = 1; }
void DisableSystemKeys() { Core()->SystemKeysEnabled = 0; }
void EnableSystemKeys() { Core()->SystemKeysEnabled = 1; }

void SetExitMessage(const char* text, const char* caption) {
  core::CoreData* c = Core();
  c->ExitMessage = NewString(c->ExitMessage, text ? text : "");
  c->ExitCaption = NewString(c->ExitCaption, caption ? caption : "");
}

void LoadDll(const char* file, int32_t number) {
  if (!ValidNumber(number)) return;
  if (S().libraries[number]) {
    Raise(9703);
    return;
  }
  if (!file) return;
  char path[core::kMaxPath] = {};
  std::snprintf(path, sizeof path, "%s", file);
  // The hooks work on the path buffer in place, so the path is resolved before the file is
  // unscrambled and looked up. Scrambling runs again whether or not the library loaded.
  core::CoreData* c = Core();
  if (c->ResolveMediaPath) c->ResolveMediaPath(path);
  if (c->UnscrambleMediaFile) c->UnscrambleMediaFile(path);
  auto host = platform::fs::ResolveForRead(path);
  // A library that does not load leaves the slot empty and records nothing.
  if (host) S().libraries[number] = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (c->ScrambleMediaFile) c->ScrambleMediaFile(path);
}

void DeleteDll(int32_t number) {
  if (!ValidNumber(number)) return;
  if (!S().libraries[number]) {
    Raise(9702);
    return;
  }
  dlclose(S().libraries[number]);
  S().libraries[number] = nullptr;
}

int32_t DllExists(int32_t number) {
  if (!ValidNumber(number)) return 0;
  return S().libraries[number] ? 1 : 0;
}

// An empty slot simply answers 0 here, whereas CallDll records 9702 for it.
int32_t DllCallExists(int32_t number, const char* function) {
  if (!ValidNumber(number)) return 0;
  if (!S().libraries[number] || !function) return 0;
  return dlsym(S().libraries[number], function) ? 1 : 0;
}

int32_t CallDll(int32_t number, const char* function, const int32_t* args, int32_t count) {
  if (!ValidNumber(number)) return 0;
  void* lib = S().libraries[number];
  if (!lib) {
    Raise(9702);
    return 0;
  }
  void* symbol = function ? dlsym(lib, function) : nullptr;
  if (!symbol) {
    Raise(9704);
    return 0;
  }
  // Arguments not supplied are passed as 0, and those past the eleventh are dropped. With a count
  // of 0 or less, args is not read and may be null.
  int32_t a[11] = {};
  if (count < 0) count = 0;
  if (count > 11) count = 11;
  for (int32_t i = 0; i < count; ++i) a[i] = args[i];
  // The System V calling convention lets the callee ignore surplus arguments,
  // so one call shape serves every argument count.
  using Fn = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         int32_t);
  // The symbol's real type is not checked: the function must take 32-bit integers and return one.
  Fn fn = reinterpret_cast<Fn>(symbol);
  return fn(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
}

}  // namespace engine::system
