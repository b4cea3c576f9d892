vs_2_0
dcl_position v0
dcl_texcoord v1
mova a0.x, c10.x
m4x4 oPos, v0, c[a0.x + 4]
defi i0, 3, 0, 0, 0
rep i0
add r0, r0, c2
endrep
mov oD0, r0
mov oT0, v1
