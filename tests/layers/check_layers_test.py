#!/usr/bin/env python3
"""The layer check on small trees: it passes includes that point down and
refuses one that points up, one into a folder beside the layers, and a
windowing header outside the host."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(os.environ["TESSALINE_SOURCE_DIR"]) / "scripts" / "check_layers.py"


def run_check(files):
    with tempfile.TemporaryDirectory(prefix="tessaline-layers-") as root:
        for name, text in files.items():
            path = pathlib.Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)


class LayerCheckTest(unittest.TestCase):
    def test_includes_that_point_down_pass(self):
        result = run_check({
            "src/base/process.cpp": '#include "base/process.h"\n',
            "src/commands/video/clip.cpp": '#include "base/process.h"\n#include "commands/args.h"\n',
            "src/host/run.cpp": '#include <gtk/gtk.h>\n#include "host_core/startup.h"\n#include "config/app_context.h"\n',
            "src/main.cpp": '#include <gtk/gtk.h>\n#include "host/run.h"\n',
            "tools/assetgen/main.cpp": '#include "assetgen/asset_packer.h"\n#include "base/asset_table.h"\n',
        })
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_kind_of_wrong_include_is_refused_and_named(self):
        cases = [
            ("src/base/json_text.cpp", '#include "host_core/ipc_router.h"\n'),
            ("src/config/app_context.h", '#include "commands/command_table.h"\n'),
            ("src/commands/files/shell.cpp", '#include "host/run.h"\n'),
            ("src/commands/args.cpp", '#include "lib/args.h"\n'),
            ("src/host_core/drag_drop.cpp", "#include <gtk/gtk.h>\n"),
            ("src/base/process.cpp", "#include <glib.h>\n"),
            ("tools/assetgen/main.cpp", '#include "commands/args.h"\n'),
            ("tools/invoke/main.cpp", '#include "host/run.h"\n'),
        ]
        for name, text in cases:
            with self.subTest(name=name, include=text.strip()):
                result = run_check({name: text})
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"{name}:1:", result.stderr)


if __name__ == "__main__":
    unittest.main()
