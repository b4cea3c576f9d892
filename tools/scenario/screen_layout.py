"""Boxes of the strategic-map screen at 800 x 600 that both the layout file
(generate.py, MenueDatas.xml) and the HUD pictures (tools/media/make_pictures.py)
use: (left, top, right, bottom)."""

# The unit panel's data field: 15 lines of 12 pixels from its top.
UNIT_DATA_BOX = (636, 122, 792, 304)
# The combat values' box under it: 10 lines of 12 pixels from its top.
EXTRA_DATA_BOX = (636, 308, 792, 432)
