#pragma once
// A fixture's module with the memory-block module started beside it, for the
// commands that read or write memory blocks (custom data and the like).
#include "engine/core/error.h"
#include "engine/memblock/memblock.h"

namespace objtest {

template <class Base>
class WithMemblocks : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    engine::memblock::FillEntries(this->links_);
    engine::memblock::Constructor();
    engine::memblock::SetErrorHandler(engine::core::ErrorState());
    engine::memblock::PassCoreData(this->core_);
  }
  void TearDown() override {
    engine::memblock::Destructor();
    Base::TearDown();
  }
};

}  // namespace objtest
