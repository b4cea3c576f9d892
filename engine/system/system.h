#pragma once
// The system module: machine queries, the Esc quit and system keys, the exit
// message, libraries loaded by number, and the checklist's read commands.
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::system {

int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
void RefreshD3D(int32_t mode);
void FillEntries(core::ModuleLinkTable& links);

// Checklist reads (index is 1-based).
int32_t ChecklistQuantity();
int32_t ChecklistValue(int32_t index, int which);  // which: 0 a .. 3 d
float ChecklistFloatValue(int32_t index, int which);  // which: 0 e .. 3 h
// The row's text as a new string (through AllocString), previous freed; null on error.
char* ChecklistString(char* previous, int32_t index);
void EmptyChecklist();

int32_t PhysicalMemory();
int32_t FreeMemory();
int32_t DisplayMemory();
void DisableEscapeKey();
void EnableEscapeKey();
void DisableSystemKeys();
void EnableSystemKeys();
void SetExitMessage(const char* text, const char* caption);

// Libraries 1..255.
void LoadDll(const char* file, int32_t number);
void DeleteDll(int32_t number);
int32_t DllExists(int32_t number);
int32_t DllCallExists(int32_t number, const char* function);
int32_t CallDll(int32_t number, const char* function, const int32_t* args, int32_t count);

}  // namespace engine::system
