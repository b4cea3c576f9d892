"""Native object files that the decoder must refuse, one fault each.

Written into tests/malformed/zdo/<what-it-broke> by make_models.py.
"""

import struct

import native
from native import END, IDENTITY, block, f32, i32, text


def frame(name="f", mesh=b"", children=b"", sibling=b"", extra=b""):
    out = block(101, text(name)) + block(102, f32(*IDENTITY))
    out += block(103, mesh or END) + block(104, children or END) + block(105, sibling or END)
    out += extra + block(106, f32(0, 0, 0)) + block(107, f32(0, 0, 0)) + block(108, f32(1, 1, 1))
    return out + END


def wrap(root, anim=END, custom=b""):
    out = i32(8) + native.MAGIC + i32(native.VERSION) + i32(0) + i32(0)
    return out + block(1, root) + block(2, anim) + block(406, i32(len(custom)) + custom) + END


def triangle(indices=(0, 1, 2), vertex_count=3, format_=0x112, size=32, tail=b"", head=b""):
    m = block(111, i32(format_)) + block(112, i32(size)) + block(113, i32(vertex_count))
    m += block(114, i32(len(indices))) + head + block(138, i32(0))
    m += block(115, b"\0" * (vertex_count * size))
    if indices:
        m += block(116, struct.pack("<%dH" % len(indices), *indices))
    m += block(117, i32(4)) + block(118, i32(vertex_count)) + block(119, i32(1))
    return m + tail + END


def bones(count, elements):
    payload = b""
    for vertices in elements:
        payload += block(301, text("b")) + block(302, i32(len(vertices)))
        if vertices:
            payload += block(303, struct.pack("<%di" % len(vertices), *vertices))
            payload += block(304, f32(*([1.0] * len(vertices))))
        payload += block(305, f32(*IDENTITY)) + END
    return block(121, i32(count)) + block(122, payload + END)


def stage(name):
    return block(127, i32(1)) + block(128, block(141, text(name)) + END + END)


def samples():
    out = {}
    good = frame(mesh=triangle())
    out["wrong-magic"] = b"\x08\0\0\0MAGICZIP" + wrap(good)[12:]
    out["negative-block-size"] = wrap(frame(mesh=triangle(), extra=i32(999) + i32(-16)))
    out["block-size-past-end"] = wrap(frame(extra=i32(999) + i32(1 << 30)))
    out["ends-inside-a-mesh"] = wrap(good)[:150]
    out["vertex-array-size-overflows"] = wrap(frame(mesh=block(111, i32(0x112)) + block(112, i32(0x10000)) +
                                                    block(113, i32(0x10001)) + block(115, b"") + END))
    out["vertex-block-shorter-than-counts"] = wrap(frame(mesh=block(111, i32(0x112)) + block(112, i32(32)) +
                                                         block(113, i32(3)) + block(115, b"\0" * 64) + END))
    declared = wrap(frame(mesh=block(111, i32(0)) + block(112, i32(12)) + block(113, i32(0)) +
                          block(120, b"\0" * 520) + END))
    cut = declared.index(i32(120) + i32(520)) + 8 + 100
    out["declaration-block-cut-short"] = declared[:cut]
    out["format-and-size-disagree"] = wrap(frame(mesh=triangle(size=12)))
    out["index-beyond-vertices"] = wrap(frame(mesh=triangle(indices=(0, 1, 9))))
    out["more-bones-than-counted"] = wrap(frame(mesh=triangle(tail=bones(1, [[0], [1]]))))
    out["bone-list-without-count"] = wrap(frame(mesh=triangle(tail=bones(0, [[0]]))))
    out["influence-beyond-vertices"] = wrap(frame(mesh=triangle(tail=bones(1, [[0, 3]]))))
    out["negative-influence-count"] = wrap(frame(mesh=triangle(tail=block(121, i32(1)) + block(
        122, block(302, i32(-1)) + END + END))))
    out["more-stages-than-counted"] = wrap(frame(mesh=triangle(tail=block(127, i32(1)) + block(
        128, block(141, text("a.bmp")) + END + block(141, text("b.bmp")) + END + END))))
    out["multi-material-outside-indices"] = wrap(frame(mesh=triangle(tail=block(123, b"\1") + block(124, i32(1)) +
                                                                      block(139, block(163, i32(0)) + block(164, i32(6)) +
                                                                            END + END))))
    out["texture-name-leaves-the-game"] = wrap(frame(mesh=triangle(tail=stage("..\\..\\secret.bmp"))))
    out["absolute-texture-name"] = wrap(frame(mesh=triangle(tail=stage("/etc/passwd"))))
    out["drive-in-effect-name"] = wrap(frame(mesh=triangle(tail=block(154, text("c:\\fx\\glow.fx")))))
    out["multi-material-name-leaves-the-game"] = wrap(frame(mesh=triangle(tail=block(123, b"\1") + block(
        124, i32(1)) + block(139, block(161, text("..\\x.bmp")) + END + END))))
    key = frame(mesh=triangle(vertex_count=4, indices=()))
    out["key-frame-of-another-size"] = wrap(frame(mesh=block(111, i32(0x112)) + block(112, i32(32)) +
                                                  block(113, i32(3)) + block(114, i32(0)) +
                                                  block(138, i32(1)) + key + block(115, b"\0" * 96) + END))
    out["key-frame-count-past-end"] = wrap(frame(mesh=block(138, i32(1 << 28)) + END))
    out["string-longer-than-file"] = wrap(frame())[:24] + block(1, block(101, i32(1 << 20) + b"abc"))
    track = block(211, text("t")) + block(212, i32(5)) + block(214, i32(0)) + block(216, i32(0)) + block(218, i32(0))
    out["key-count-without-keys"] = wrap(good, anim=block(201, text("a")) + block(203, track + END) + END)
    track = block(211, text("t")) + block(212, i32(2)) + block(213, b"\0" * 28) + END
    out["key-block-shorter-than-count"] = wrap(good, anim=block(203, track) + END)
    baked = (block(211, text("t")) + block(400, i32(0)) + block(402, i32(1)) + block(401, i32(6)) +
             block(403, i32(1)) + block(404, i32(6)) + block(405, f32(*([0.0] * 96))) + END)
    out["baked-matrix-index-beyond-frame"] = wrap(good, anim=block(203, baked) + END)
    baked = (block(211, text("t")) + block(400, i32(0)) + block(403, i32(0x10000)) + block(404, i32(0x10000)) +
             block(405, b"") + END)
    out["baked-matrix-product-overflows"] = wrap(good, anim=block(203, baked) + END)
    # Key frames kept packed (block 170 after the key frame lists): three
    # vertices over two points in two keys.
    def packed(points=2, rule=1, corners=(0, 1, 1), keys=b"", count=None):
        payload = i32(points) + i32(rule) + i32(len(corners)) + struct.pack("<%dI" % len(corners), *corners)
        payload += f32(*([1.0, 1.0, 1.0, 0.0, 0.0, 0.0] * 2)) + struct.pack("<12h", *range(12))
        return (block(111, i32(0x112)) + block(112, i32(32)) + block(113, i32(3)) + block(114, i32(0)) +
                block(138, i32(2)) + (keys or frame() + frame()) + block(170, payload if count is None else count) +
                block(115, b"\0" * 96) + block(117, i32(4)) + block(118, i32(3)) + block(119, i32(1)) + END)
    out["packed-key-point-beyond-points"] = wrap(frame(mesh=packed(corners=(0, 1, 2))))
    out["packed-key-points-past-end"] = wrap(frame(mesh=packed(count=i32(1 << 28))))
    whole = frame(mesh=triangle(vertex_count=3, indices=()))
    out["packed-keys-beside-key-meshes"] = wrap(frame(mesh=packed(keys=whole + frame())))
    out["packed-keys-unknown-normal-rule"] = wrap(frame(mesh=packed(rule=9)))
    # A mesh naming the bone list of the last mesh read with bones (block 171,
    # empty) where there is none, beside a list of its own, or with a payload.
    out["shared-bone-list-before-any-list"] = wrap(frame(mesh=triangle(tail=block(171, b""))))
    out["shared-bone-list-beside-its-own"] = wrap(frame(mesh=triangle(tail=bones(1, [[0]]) + block(171, b""))))
    out["shared-bone-list-with-a-payload"] = wrap(frame(mesh=triangle(tail=bones(1, [[0]])),
                                                        children=frame(mesh=triangle(tail=block(171, i32(0))))))
    out["custom-data-past-end"] = wrap(good)[:-20] + block(406, i32(1000)) + END
    # Children nested one level deeper than the reader takes.
    nested = frame()
    for _ in range(1001):
        nested = frame(children=nested)
    out["children-nested-too-deep"] = wrap(nested)
    return out
