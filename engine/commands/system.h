#pragma once
// System commands: machine queries, Esc and system keys, the exit message,
// libraries by number, and the checklist.
#include <cstdint>

int32_t ChecklistQuantity();
int32_t ChecklistValueA(int32_t index);
int32_t ChecklistValueB(int32_t index);
int32_t ChecklistValueC(int32_t index);
int32_t ChecklistValueD(int32_t index);
float ChecklistValueE(int32_t index);
float ChecklistValueF(int32_t index);
float ChecklistValueG(int32_t index);
float ChecklistValueH(int32_t index);
const char* ChecklistString(int32_t index);  // null on error
void EmptyChecklist();

int32_t PhysicalMemory();
int32_t FreeMemory();
int32_t DisplayMemory();
void DisableEscapeKey();
void EnableEscapeKey();
void DisableSystemKeys();
void EnableSystemKeys();
void SetExitMessage(const char* text, const char* caption);

void LoadDll(const char* file, int32_t number);
void DeleteDll(int32_t number);
int32_t DllExists(int32_t number);
int32_t DllCallExists(int32_t number, const char* function);
int32_t CallDll(int32_t number, const char* function, const int32_t* args, int32_t count);
