/*
 * Makes the folders the game writes into, and separately turns nation 3 into nation 4 across the
 * tables.
 */
#include "game/data/save_folders.h"

#include <string>

#include "game/data/globals.h"
#include "game/data/tables.h"
#include "platform/fs.h"

namespace game::data {

bool CreateSaveFolders() {
  bool all = true;
  // The &= does not stop at a failure, so the remaining folders are still tried.
  for (const char* folder : {"log", "saves\\games", "saves\\orders", "saves\\reports", "saves\\temp"})
    all &= platform::fs::MakeDirectory(folder);
  all &= platform::fs::MakeDirectory(std::string(DataFolder) + "\\ai");
  return all;
}

void RenumberNation3() {
  // Takes a reference, so the table field itself changes.
  auto renumber = [](int32_t& nation) {
    if (nation == 3) nation = 4;
  };
  for (ProvinceRecord& p : ProvinceTable) {
    renumber(p.control);
    renumber(p.nationality);
  }
  for (UnitTypeRecord& t : UnitTypeTable) renumber(t.nation);
  for (auto& province : UnitSlotTable)
    for (auto& side : province)
      for (UnitSlot& s : side) renumber(s.nation);
}

}  // namespace game::data
