#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Named shared memory that other processes of the same user open by name.
namespace platform::shm {

// Maps the named block, creating it (readable and writable by the user only,
// zero-filled) when it does not exist yet; a block that exists but is smaller
// is grown to `size`. A block that exists already is used only when it belongs
// to this user and no one else may write it. Null on failure (with a line on
// standard error and LastOpenError saying why). The mapping stays for the process's
// life and the same name gives the same address again.
uint8_t* OpenBlock(const std::string& name, size_t size);
// Why the last OpenBlock failed ("" after a success).
const std::string& LastOpenError();
// The system's name of a block ("/valtoria." and the name, every byte but
// letters, digits, '-', '_' and '.' as %XX; a long name ends in a hash of the
// whole name), one name per block.
std::string SystemName(const std::string& name);
// The size of a block mapped by OpenBlock (0 when this process has none).
size_t BlockSize(const std::string& name);
// Unmaps and removes every block this process created (the process's end).
void CloseCreatedBlocks();
// Removes the name so that the next OpenBlock makes a fresh block (tests).
void RemoveBlock(const std::string& name);

}  // namespace platform::shm
