# Sources that a unity build compiles on their own, from the repository root:
# each defines a file-local name (an anonymous-namespace helper, a static
# function, a macro) that another source of its target also defines, so the
# two cannot share one unit. Renaming the helper takes a file off this list.
set(VALTORIA_UNITY_APART
  game/ai/moves.cpp
  game/ai/objectives.cpp
  game/ai/offensives.cpp
  game/ai/politics.cpp
  game/ai/production.cpp
  game/ai/research.cpp
  game/ai/reviews.cpp
  game/ai/strength.cpp
  game/ai/weight_files.cpp
  game/ai/weight_sets.cpp
  game/map/frontend/front_end.cpp
  game/map/frontend/load_save_screen.cpp
  game/map/frontend/new_game_screen.cpp
  game/map/frontend/options_screen.cpp
  game/map/frontend/sounds.cpp
  game/map/scene/map_build.cpp
  game/map/scene/scene_hooks.cpp
  game/units/battle_losses.cpp
  game/units/move_animation.cpp
  game/units/path_search.cpp
  game/units/province_owner.cpp
  game/units/selection.cpp
  game/units/slot_operations.cpp
  game/units/stack_movement.cpp
  game/units/strikes.cpp
  game/units/unit_limit.cpp
  game/units/unit_placement.cpp
)
