#!/usr/bin/python3
"""The asset generator on a page folder with awkward names: its output is
compiled and linked like the program's table, then read back.

CMake passes the generator, the compiler, the core library and the paths in
the environment.
"""
import json
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


class AssetGeneratorTest(unittest.TestCase):
    def generate_and_list(self, page):
        """The table that the generated source holds, as {key: content}."""
        work = tempfile.mkdtemp(prefix="tessaline-assetgen-")
        self.addCleanup(subprocess.run, ["rm", "-rf", work])
        source = os.path.join(work, "assets.cpp")
        generated = run(os.environ["TESSALINE_ASSETGEN"], page, source)
        self.assertEqual(generated.returncode, 0, generated.stderr)
        program = os.path.join(work, "list-assets")
        libraries = run("pkg-config", "--libs", "libbrotlidec", "libbrotlienc", "libcrypto").stdout.split()
        built = run(os.environ["TESSALINE_CXX"], "-std=c++20", "-I", os.path.join(os.environ["TESSALINE_SOURCE_DIR"], "src"),
                    source, os.path.join(HERE, "list_assets.cpp"), os.environ["TESSALINE_BASE_LIBRARY"],
                    *libraries, "-pthread", "-o", program)
        self.assertEqual(built.returncode, 0, built.stderr)
        listed = run(program)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        return json.loads(listed.stdout)

    def test_awkward_names_and_links(self):
        page = tempfile.mkdtemp(prefix="tessaline-page-")
        self.addCleanup(subprocess.run, ["rm", "-rf", page])
        files = {
            "index.html": "<p>page</p>",
            "assets/target.svg": "<svg/>",
            # A line break in a name must not become a line of code.
            "assets/a\nint injected = ;\n.js": "line break",
            "assets/b\n#error injected\n.css": "directive",
            # A final backslash must not join the next line of the source.
            "assets/ends\\": "backslash",
            "assets/quote\"and'.txt": "quotes",
        }
        for name, content in files.items():
            path = os.path.join(page, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as file:
                file.write(content)
        # A link is read as the file it names, under its own key.
        os.symlink("assets/target.svg", os.path.join(page, "icon.svg"))
        os.symlink("target.svg", os.path.join(page, "assets", "same.svg"))

        expected = {"/" + name: content for name, content in files.items()}
        expected["/icon.svg"] = "<svg/>"
        expected["/assets/same.svg"] = "<svg/>"
        self.assertEqual(self.generate_and_list(page), expected)


if __name__ == "__main__":
    unittest.main()
