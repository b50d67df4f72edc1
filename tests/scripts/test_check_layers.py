"""The include-direction check: which includes pass, and that a tree with a
wrong include fails with the offending line named."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import check_layers  # noqa: E402

# (source file, included header, allowed)
CASES = [
    ("model/CorvelPreset.cpp", "samples/CorvelSample.h", True),
    ("samples/CorvelSample.cpp", "model/CorvelPreset.h", False),
    ("os/OsThread.cpp", "platform/CorvelPlatform.h", False),
    ("model/CorvelEffect.cpp", "effects/FxPlugin.h", True),
    ("os/OsThread.cpp", "effects/FxPlugin.h", False),
    ("host/hub/CorvelNexus.h", "commands/framework/CommandProcessor.h", True),
    ("host/hub/CorvelNexus.h", "commands/EditPreset.h", False),
    ("commands/EditPreset.cpp", "host/hub/CorvelNexus.h", True),
    ("commands/framework/Command.h", "platform/CorvelTypes.h", True),
    ("commands/framework/Command.h", "model/CorvelPreset.h", False),
    ("engine/voice/CorvelRTVoice.cpp", "engine/mod/CorvelRTLFO.h", True),
    ("engine/mod/CorvelRTLFO.cpp", "engine/core/CorvelExecution.h", False),
    ("engine/mod/CorvelRTLFO.cpp", "engine/filter/CorvelRTFilter.h", False),
    ("engine/base/CorvelTables.cpp", "engine/voice/CorvelRTVoice.h", False),
    ("engine/core/CorvelMidi.cpp", "engine/base/CorvelMidiState.h", True),
    ("engine/CorvelLoose.cpp", "engine/base/CorvelTables.h", False),
    ("model/CorvelPreset.cpp", "engine/base/CorvelTables.h", False),
    ("views/PresetView.cpp", "controls/Knob.h", True),
    ("app/CorvelDoc.cpp", "resources/CorvelResources.h", True),
    ("resources/CorvelResources.cpp", "app/CorvelDoc.h", False),
    ("host/hub/CorvelNexus.cpp", "views/PresetView.h", False),
    ("engine/core/CorvelEngine.cpp", "sqlite3.h", True),
]


class IncludeRules(unittest.TestCase):
    def test_table(self):
        for source, target, allowed in CASES:
            with self.subTest(source=source, target=target):
                self.assertEqual(check_layers.problem(source, target) is None, allowed)


class WrongIncludeFails(unittest.TestCase):
    def write(self, root, path, text):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def test_tree_with_a_wrong_include_fails(self):
        with tempfile.TemporaryDirectory() as root:
            self.write(root, "engine/core/CorvelExecution.h", "#pragma once\n")
            self.write(root, "engine/mod/CorvelRTLFO.cpp",
                       '#include "engine/base/CorvelNoise.h"\n#include "engine/core/CorvelExecution.h"\n')
            self.write(root, "tests/engine/LfoTest.cpp", '#include "host/hub/CorvelNexus.h"\n')
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = check_layers.main_for(root)
            self.assertEqual(status, 1)
            lines = out.getvalue().splitlines()
            self.assertIn('engine/mod/CorvelRTLFO.cpp:2: includes "engine/core/CorvelExecution.h"', lines[0])
            self.assertEqual(len(lines), 2)  # the wrong line and the count; tests are not checked

    def test_tree_in_order_passes(self):
        with tempfile.TemporaryDirectory() as root:
            self.write(root, "engine/mod/CorvelRTLFO.cpp", '#include "engine/base/CorvelNoise.h"\n')
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(check_layers.main_for(root), 0)


if __name__ == "__main__":
    unittest.main()
