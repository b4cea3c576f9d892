textures/base/wall
{
  surfaceparm nonsolid
  cull none
  {
    map $lightmap
    rgbGen identity
  }
  {
    map textures/base/wall.tga
    blendfunc GL_DST_COLOR GL_ZERO
    alphafunc GE128
    depthfunc equal
    tcmod scroll 250 -130
    tcmod scale 2 2
    tcmod rotate 15
  }
}
// comment
textures/sky {
  surfaceparm sky
}
{
  {
    animmap 5 a.tga b.tga c.tga
    tcgen environment
    blendfunc add
  }
}
