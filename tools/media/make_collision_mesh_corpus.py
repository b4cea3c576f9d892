#!/usr/bin/env python3
"""Writes the starting corpus of the collision-mesh fuzz target into
fuzz/corpus/collision_mesh/: small limb meshes, good and broken. Deterministic:
the same bytes on every run."""
import os
import struct

IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def seed(vertex_size, type_bits, vertices, indices=(), transform=IDENTITY, vertex_count=None):
    body = b''.join(struct.pack('<3f', *v) + bytes(vertex_size - 12) if vertex_size >= 12
                    else struct.pack('<3f', *v)[:vertex_size] for v in vertices)
    count = len(vertices) if vertex_count is None else vertex_count
    return (bytes([vertex_size, type_bits]) + struct.pack('<HH', count, len(indices)) +
            struct.pack('<16f', *transform) + struct.pack('<%dH' % len(indices), *indices) + body)


def main():
    out = os.path.join(os.path.dirname(__file__), '..', '..', 'fuzz', 'corpus', 'collision_mesh')
    os.makedirs(out, exist_ok=True)
    cube = [((i & 1) * 2 - 1, (i & 2) - 1, (i & 4) / 2 - 1) for i in range(8)]
    cube_indices = [1, 3, 7, 1, 7, 5, 0, 4, 6, 0, 6, 2, 2, 6, 7, 2, 7, 3,
                    0, 1, 5, 0, 5, 4, 4, 5, 7, 4, 7, 6, 0, 2, 3, 0, 3, 1]
    floor = [(-1, 0, -1), (-1, 0, 1), (1, 0, 1), (-1, 0, -1), (1, 0, 1), (1, 0, -1)]
    seeds = {
        'cube_indexed_tree': seed(12, 3, cube, cube_indices),
        'cube_indexed_box': seed(12, 2, cube, cube_indices),
        'floor_stride24_polygons': seed(24, 0, floor),
        'floor_moved_sphere': seed(32, 1, floor, transform=IDENTITY[:12] + [0, -5, 0, 2]),
        'index_past_vertices': seed(12, 0, cube, [0, 1, 8, 2, 3, 7]),
        'w_zero': seed(12, 3, floor, transform=IDENTITY[:15] + [0]),
        'nan_corner': seed(12, 3, [(float('nan'), 0, 0)] + floor[1:]),
        'count_past_data': seed(12, 0, floor, vertex_count=600),
        'short_vertices': seed(8, 0, floor),
    }
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
