#pragma once
#include <cstdint>

// The folders the game writes into, made at start-up.
namespace game::data {

// Makes, relative to the working folder, "log", "saves\games",
// "saves\orders", "saves\reports", "saves\temp" and DataFolder + "\ai"; an
// existing folder is no error. Returns false when one could not be made.
bool CreateSaveFolders();

// Every nation 3 in the provinces' control and nationality, the unit types'
// nation and all unit slots becomes nation 4.
void RenumberNation3();

}  // namespace game::data
