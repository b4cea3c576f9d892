#!/usr/bin/env python3
"""The media check catches the faults it is there for.

Small X files, each broken in one way, must be refused with a fault that
names the break; a sound in the wrong shape and a loop with a jump must be
reported. A good fixture of each kind passes, so the check is not simply
refusing everything.
"""

import array
import os
import sys
import tempfile
import unittest
import wave

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(REPO, "tools", "media"))
import check_media  # noqa: E402

# One triangle in a frame "body" and one in a frame "turret" raised by 1 m:
# flat along z until a test moves the turret forward too.
GOOD = """xof 0302txt 0032
Material grey { 0.5;0.5;0.5;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
Frame model {
  FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
  Frame body {
    Mesh {
      3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;;
      1; 3;0,1,2;;
      MeshNormals { 1; 0.0;0.0;-1.0;; 1; 3;0,0,0;; }
      MeshMaterialList { 1; 1; 0;; { grey } }
    }
  }
  Frame turret {
    FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,1,0,1;; }
    Mesh {
      3; 0.0;0.0;0.0;, 0.0;0.5;0.0;, 0.5;0.0;0.0;;
      1; 3;0,1,2;;
      MeshNormals { 1; 0.0;0.0;-1.0;; 1; 3;0,0,0;; }
      MeshMaterialList { 1; 1; 0;; { grey } }
    }
  }
}
"""

# (what is broken, replace this, with this, limbs asked for, budget, words the fault holds)
X_CASES = [
    ("binary header", "xof 0302txt 0032", "xof 0302bin 0032", [], 600, "header"),
    ("face index past the vertices", "3;0,1,2;;\n      MeshNormals", "3;0,1,3;;\n      MeshNormals",
     [], 600, "index 3 outside"),
    ("fewer vertices than counted", "3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;;",
     "4; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;;", [], 600, "does not parse"),
    ("material list shorter than the faces", "MeshMaterialList { 1; 1; 0;; { grey } }\n    }\n  }\n  Frame",
     "MeshMaterialList { 1; 0; { grey } }\n    }\n  }\n  Frame", [], 600, "face materials"),
    ("material index past the materials", "MeshMaterialList { 1; 1; 0;; { grey } }\n    }\n  }\n  Frame",
     "MeshMaterialList { 1; 1; 1;; { grey } }\n    }\n  }\n  Frame", [], 600, "material index 1"),
    ("unknown material", "{ grey } }\n    }\n  }\n  Frame", "{ red } }\n    }\n  }\n  Frame", [], 600,
     "unknown material"),
    ("normal faces fewer than faces", "MeshNormals { 1; 0.0;0.0;-1.0;; 1; 3;0,0,0;; }\n      MeshMaterialList { 1; 1; 0;; { grey } }\n    }\n  }\n  Frame",
     "MeshNormals { 1; 0.0;0.0;-1.0;; 0; }\n      MeshMaterialList { 1; 1; 0;; { grey } }\n    }\n  }\n  Frame",
     [], 600, "normal faces"),
    ("cut short", "}\n}\n", "", [], 600, "ends inside"),
    ("flat along z", None, None, [], 600, "no size along z"),
    ("over the budget", None, None, [], 1, "over the budget"),
    ("limb missing", None, None, ["turret", "gun"], 600, "no limb 'gun'"),
]


class XCheck(unittest.TestCase):
    def run_check(self, text, limbs, budget):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "m.x")
            with open(path, "w") as f:
                f.write(text)
            return check_media.check_model(path, budget, limbs)

    def test_good_model_passes_with_its_limbs(self):
        self.assertEqual(self.run_check(GOOD.replace("0,1,0,1;;", "0,1,1,1;;"), ["body", "turret"], 2), [])

    def test_each_break_is_named(self):
        # The good fixture is flat in z until its turret is moved forward; the
        # "flat" case keeps it flat, the others move it so only their own break shows.
        for what, old, new, limbs, budget, words in X_CASES:
            with self.subTest(what):
                text = GOOD.replace("0,1,0,1;;", "0,1,1,1;;") if what != "flat along z" else GOOD
                if old is not None:
                    self.assertIn(old, text)
                    text = text.replace(old, new, 1)
                faults = self.run_check(text, limbs, budget)
                self.assertTrue(any(words in f for f in faults), f"{what}: {faults}")

    def test_missing_file(self):
        self.assertEqual(check_media.check_model("/nonexistent/m.x", 600, []), ["missing"])

    def test_path_from_data_cannot_leave_the_folders(self):
        for name in ("..\\..\\etc\\passwd", "\\etc\\passwd", "Valtoria\\..\\..\\x.x"):
            with self.subTest(name):
                with self.assertRaises(check_media.XError):
                    check_media.game_path("/tmp/files", name)


def write_wav(path, rate, channels, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(array.array("h", samples).tobytes())


class SoundCheck(unittest.TestCase):
    CASES = [
        # (what, rate, channels, frames, expected fault words or None)
        ("a mono 3D sound of 0.5 s", 22050, 1, 11025, None),
        ("a 3D sound in stereo", 22050, 2, 11025, "2 channels, not 1"),
        ("the wrong rate", 44100, 1, 22050, "44100 Hz"),
        ("longer than 1.5 s", 22050, 1, 22050 * 2, "not 0.02-1.5 s"),
    ]

    def test_shape_of_sounds(self):
        with tempfile.TemporaryDirectory() as tmp:
            for what, rate, channels, frames, words in self.CASES:
                with self.subTest(what):
                    path = os.path.join(tmp, "s.wav")
                    write_wav(path, rate, channels, [(i * 97) % 20000 - 10000 for i in range(frames * channels)])
                    faults = check_media.check_sound(path, 22050, 1, 0.02, 1.5)
                    if words is None:
                        self.assertEqual(faults, [])
                    else:
                        self.assertTrue(any(words in f for f in faults), faults)

    def test_silence_and_garbage_are_faults(self):
        with tempfile.TemporaryDirectory() as tmp:
            silent = os.path.join(tmp, "silent.wav")
            write_wav(silent, 22050, 1, [0] * 2205)
            self.assertIn("silent", check_media.check_sound(silent, 22050, 1, 0.02, 1.5))
            junk = os.path.join(tmp, "junk.wav")
            with open(junk, "wb") as f:
                f.write(b"RIFF\x10\x00\x00\x00WAVEjunk")
            self.assertTrue(check_media.check_sound(junk, 22050, 1, 0.02, 1.5)[0].startswith("does not decode"))

    def test_loop_jump_per_channel(self):
        cases = [
            ([100, -100, 5, 5, 90, -90], 2, 10),        # stereo: last frame 90/-90 back to 100/-100
            ([0, 0, 30000, 0, 0, 0], 2, 0),             # the jump is measured last to first only
            ([0, 20000, 600], 1, 600),
        ]
        for samples, channels, jump in cases:
            with self.subTest(samples=samples):
                self.assertEqual(check_media.loop_jump(samples, channels), jump)



# GOOD with one animation set that swings the turret over frames 0-20.
ANIMATED = GOOD.replace("0,1,0,1;;", "0,1,1,1;;") + """AnimationSet soldier {
  Animation swing {
    { turret }
    AnimationKey { 0; 2; 0;4;1.0,0.0,0.0,0.0;;, 20;4;0.9,-0.4,0.0,0.0;;; }
    AnimationKey { 2; 2; 0;3;0.0,1.0,1.0;;, 20;3;0.0,1.0,1.0;;; }
  }
}
"""

# (what is broken, replace this, with this, words the fault holds)
ANIMATION_CASES = [
    ("a frame the model lacks", "{ turret }", "{ gun }", "names no frame 'gun'"),
    ("key frames going back", "20;4;0.9", "-1;4;0.9", "after 0"),
    ("too few values for a rotation", "20;4;0.9,-0.4,0.0,0.0;;;", "20;3;0.9,-0.4,0.0;;;", "value count"),
    ("an unknown key type", "AnimationKey { 0; 2;", "AnimationKey { 7; 2;", "key type 7"),
]


class AnimationCheck(unittest.TestCase):
    def parse(self, text):
        return check_media.parse_x(text)

    def test_good_set_reads_its_last_frames(self):
        self.assertEqual(self.parse(ANIMATED).animations, [("soldier", {"turret": 20})])

    def test_each_break_is_named(self):
        for what, old, new, words in ANIMATION_CASES:
            with self.subTest(what):
                self.assertIn(old, ANIMATED)
                with self.assertRaises(check_media.XError) as caught:
                    self.parse(ANIMATED.replace(old, new, 1))
                self.assertIn(words, str(caught.exception))


def model_row(no, typ, file_name="m.x", **extra):
    attrs = {"no": str(no), "typ": typ, "fileName": file_name, "fileNamePath": "battle\\", "mainObj": "1"}
    attrs.update({k: str(v) for k, v in extra.items()})
    return check_media.ET.Element("model", attrs)


class BattleModelCheck(unittest.TestCase):
    """The battle's rows as the battle takes them, over a folder with one
    animated model file."""

    def rows(self, *changes):
        rows = {r.get("no") and int(r.get("no")): r for r in [
            model_row(0, "unit", frameIdleStart=0, frameIdleEnd=20),
            model_row(9, "viewgun"), model_row(39, "Bomb"), model_row(40, "tankgun"),
            model_row(41, "RespawnPoint"), model_row(42, "HQ", obstacle=2), model_row(45, "house", obstacle=2),
            model_row(43, "HQ-mast", mainObj=42, desLimb="turret"), model_row(44, "HQ-tent", mainObj=42)]}
        for change in changes:
            change(rows)
        return rows

    def check(self, rows):
        with tempfile.TemporaryDirectory() as files:
            folder = os.path.join(files, "Valtoria", "objects", "battle")
            os.makedirs(folder)
            with open(os.path.join(folder, "m.x"), "w") as f:
                f.write(ANIMATED)
            return check_media.check_battle_models(files, rows)

    def test_good_rows_pass(self):
        self.assertEqual(self.check(self.rows()), [])

    def test_each_fault_is_named(self):
        cases = [
            ("a range past the animation", lambda r: r[0].set("frameIdleEnd", "21"), "outside the animation's 0-20"),
            ("no bomb", lambda r: r.pop(39), "kind 'Bomb'"),
            ("a headquarters with one part", lambda r: r[44].set("mainObj", "1"), "has 1 parts, not 2"),
            ("a part without its limb", lambda r: r[43].set("desLimb", "mast"), "no limb 'mast'"),
            ("a house paths run through", lambda r: r[45].set("obstacle", "0"), "'house' blocks with 0"),
            ("a headquarters above the cap", lambda r: r[42].set("obstacle", "3"), "'HQ' blocks with 3"),
            ("a range on a model without animation", lambda r: r[0].set("fileName", "none.x"), "Models row 0"),
        ]
        for what, change, words in cases:
            with self.subTest(what):
                faults = self.check(self.rows(change))
                self.assertTrue(any(words in f for f in faults), f"{what}: {faults}")


class LimbPairCheck(unittest.TestCase):
    """The face that knocks a building's limb out: the loader numbers the
    turret's triangle 0 and the body's 1 (children in reverse order)."""

    def check(self, text, **pairs):
        with tempfile.TemporaryDirectory() as files:
            folder = os.path.join(files, "Valtoria", "objects", "battle")
            os.makedirs(folder)
            with open(os.path.join(folder, "m.x"), "w") as f:
                f.write(text)
            return check_media.check_limb_pairs(files, 42, model_row(42, "HQ", **pairs))

    def test_cases(self):
        forward = GOOD.replace("0,1,0,1;;", "0,1,1,1;;")      # the body's face looks away from the turret
        backward = GOOD.replace("0,1,0,1;;", "0,1,-1,1;;")    # ... and here towards it
        cases = [
            ("the body's outward face", forward, {"polHit1": 1, "limbDes1": "body"}, None),
            ("a face of another limb", forward, {"polHit1": 1, "limbDes1": "turret"}, "not in limb 'turret'"),
            ("a limb the model lacks", forward, {"polHit2": 1, "limbDes2": "gun"}, "no limb 'gun'"),
            ("a face turned inwards", backward, {"polHit1": 1, "limbDes1": "body"}, "faces inwards"),
            ("face 0 is never stored", forward, {"polHit1": 0, "limbDes1": "turret"}, None),
        ]
        for what, text, pairs, words in cases:
            with self.subTest(what):
                faults = self.check(text, **pairs)
                if words is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertTrue(any(words in f for f in faults), faults)


class PictureSizeCheck(unittest.TestCase):
    def test_sizes_of_the_three_formats(self):
        png = b"\x89PNG\r\n\x1a\n" + b"\x00\x00\x00\x0dIHDR" + (64).to_bytes(4, "big") + (32).to_bytes(4, "big")
        bmp = b"BM" + b"\x00" * 16 + (106).to_bytes(4, "little") + (90).to_bytes(4, "little", signed=True)
        jpeg = b"\xff\xd8" + b"\xff\xe0\x00\x04ab" + b"\xff\xc0\x00\x11\x08" + (384).to_bytes(2, "big") + \
            (512).to_bytes(2, "big") + b"\x03" + b"\x00" * 9
        cases = [("png", png, (64, 32)), ("bmp", bmp, (106, 90)), ("jpeg", jpeg, (512, 384))]
        with tempfile.TemporaryDirectory() as tmp:
            for what, data, size in cases:
                with self.subTest(what):
                    path = os.path.join(tmp, what)
                    with open(path, "wb") as f:
                        f.write(data)
                    self.assertEqual(check_media.picture_size(path), size)
            path = os.path.join(tmp, "junk")
            with open(path, "wb") as f:
                f.write(b"GIF89a" + b"\x00" * 20)
            with self.assertRaises(check_media.XError):
                check_media.picture_size(path)


if __name__ == "__main__":
    unittest.main()
