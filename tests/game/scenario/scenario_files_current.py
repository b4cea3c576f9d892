#!/usr/bin/env python3
"""The scenario's data files and map pictures are what its programs make now.

tools/scenario/generate.py and tools/media/make_map_media.py write the
Valtoria data files and map pictures from tools/scenario/world.py. Both run
into a temporary start folder; every file they write must equal the committed
one under data/ byte for byte, so that a change of the description that was
not carried into the files (or a file edited by hand) shows here.
"""

import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
PROGRAMS = [os.path.join(REPO, "tools", "scenario", "generate.py"),
            os.path.join(REPO, "tools", "media", "make_map_media.py")]


class ScenarioFilesCurrent(unittest.TestCase):
    def test_every_written_file_equals_the_committed_one(self):
        with tempfile.TemporaryDirectory() as start:
            for program in PROGRAMS:
                subprocess.run([sys.executable, program, start], check=True)
            written, differing = [], []
            for dirpath, _, names in os.walk(start):
                for name in names:
                    path = os.path.join(dirpath, name)
                    rel = os.path.relpath(path, start)
                    written.append(rel)
                    committed = os.path.join(REPO, "data", rel)
                    if not os.path.isfile(committed) or not filecmp.cmp(path, committed, shallow=False):
                        differing.append(rel)
            self.assertIn(os.path.join("files", "media", "datas", "universal.xml"), written)
            self.assertEqual(differing, [], "run the scenario's programs and commit what they write")


if __name__ == "__main__":
    unittest.main()
