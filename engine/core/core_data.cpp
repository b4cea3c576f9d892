/*
 * Defines the single core record and module link table, reached through pointers to static
 * storage.
 */
#include "engine/core/core_data.h"

#include "engine/core/module_link_table.h"

namespace engine::core {
namespace {
CoreData g_core;
ModuleLinkTable g_links;
}  // namespace

CoreData* GetCoreData() { return &g_core; }
ModuleLinkTable* GetModuleLinkTable() { return &g_links; }

}  // namespace engine::core
