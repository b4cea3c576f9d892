#include "move_fixture.h"
