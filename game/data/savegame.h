#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/binary_io.h"
#include "game/data/tables.h"

// The savegame: the running game's values, the strategic map's selection,
// the execution state and the changing part of the tables. Numbered
// savegames with a number above 0 also carry the ten nations' orders.
namespace game::data {

constexpr const char* kTemporarySaveGame = "saves\\temp\\tmp.sav";
// The numbered savegame kept for a network peer.
constexpr int32_t kNetworkPeerSaveGame = 48;
// Values of one province block: 9 province fields, 2 x 16 slots of 16.
constexpr int kProvinceBlockLongs = 9 + kSideCount * kSlotCount * 16;

// "saves\games\gameVLT<n>.sav", or the temporary savegame when temporary is 1.
std::string SaveGamePath(int32_t number, int32_t temporary);
// "saves\temp\tmp<n>.sav": the temporary savegame as it was when savegame n was written.
std::string SaveBackupPath(int32_t number);

// The bytes WriteSaveGame writes for these arguments (the tables as they
// are now), without touching any file.
std::vector<uint8_t> EncodeSaveGame(int32_t number, int32_t temporary);

// Writes the temporary savegame (temporary 1) or numbered savegame `number`.
// A numbered save first keeps a copy of the temporary savegame as its backup.
// The old file is replaced only when the new one is complete; false (and
// reported) when the write failed, the old file then stays whole.
bool WriteSaveGame(int32_t number, int32_t temporary);

// Reads what WriteSaveGame with the same arguments writes. A missing,
// refused, short or corrupt file changes nothing (the last two are
// reported) and gives false; SaveFileVersion keeps the version read.
bool ReadSaveGame(int32_t number, int32_t temporary);

// ReadSaveGame over a savegame's bytes; withOrders for a numbered savegame
// above 0. The label names the file in reports.
bool ReadSaveGameBytes(const std::vector<uint8_t>& bytes, bool withOrders, const std::string& label);

// Reads the file's whole content without keeping any of it: true when
// ReadSaveGame would take it. SaveFileVersion and every table stay as they were.
bool CheckSaveGame(int32_t number, int32_t temporary);
// CheckSaveGame over a savegame's bytes, as ReadSaveGameBytes takes them.
bool CheckSaveGameBytes(const std::vector<uint8_t>& bytes, bool withOrders, const std::string& label);
// Whether savegame (number, temporary) carries the nations' orders: the
// numbered ones above 0.
bool SaveGameCarriesOrders(int32_t number, int32_t temporary);

// Reads the "Version:" section into SaveFileVersion and, when the version is
// accepted, the "Propertys:" and "Nations:" sections. 1 when accepted and
// read whole; 0 when refused, short or out of range (then only
// SaveFileVersion has changed).
int32_t ReadSaveHeader(ByteReader& in);

// One province block: its province fields and its 32 unit slots. The reader
// changes the province only when the whole block is there and its holder,
// nationality, terrain, weather and every slot's nation, unit type, carrier
// and target are "none" or in range; the build is not used.
void WriteProvinceBlock(ByteWriter& out, int32_t province);
bool ReadProvinceBlock(ByteReader& in, int32_t province, int32_t build);

}  // namespace game::data
