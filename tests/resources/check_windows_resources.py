#!/usr/bin/python3
"""Compiles the program's Windows resources into a stub program with
mingw-w64's windres, as and ld, then reads them back with pefile.

Usage: check_windows_resources.py RESOURCE_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

RESOURCE_DIR = None

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
EN_US = 1033

STUB_ASSEMBLY = ".globl start\n.text\nstart:\n  xorl %eax, %eax\n  ret\n"


def run(*args, cwd):
    subprocess.run(args, cwd=cwd, check=True)


def build_stub(workdir):
    rc = os.path.join(RESOURCE_DIR, "tessaline.rc")
    # windres preprocesses with the cross gcc unless told otherwise; the
    # script uses no header, so the host's preprocessor is enough.
    run("x86_64-w64-mingw32-windres", "--preprocessor=cpp", "-I", RESOURCE_DIR, rc,
        "-O", "coff", "-o", "resources.o", cwd=workdir)
    with open(os.path.join(workdir, "stub.s"), "w") as f:
        f.write(STUB_ASSEMBLY)
    run("x86_64-w64-mingw32-as", "stub.s", "-o", "stub.o", cwd=workdir)
    run("x86_64-w64-mingw32-ld", "--subsystem", "windows", "-e", "start",
        "stub.o", "resources.o", "-o", "stub.exe", cwd=workdir)
    return os.path.join(workdir, "stub.exe")


def read_ico(path):
    """The images of an .ico file: (width, height, bit count, bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert reserved == 0 and kind == 1, "not an icon file"
    images = []
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((w or 256, h or 256, bits, data[offset:offset + size]))
    return images


class WindowsResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="tessaline-rc-")
        cls.pe = pefile.PE(build_stub(cls.workdir))
        cls.resources = {}
        for kind in cls.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for name in kind.directory.entries:
                for lang in name.directory.entries:
                    rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
                    cls.resources[(kind.id, name.id, lang.id)] = cls.pe.get_data(rva, size)

    @classmethod
    def tearDownClass(cls):
        cls.pe.close()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def resource_names(self, kind):
        return sorted((name, lang) for (k, name, lang) in self.resources if k == kind)

    def test_version_numbers(self):
        self.assertEqual(self.resource_names(RT_VERSION), [(1, EN_US)])
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00000001, 0x00050000))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00000001, 0x00050000))
        self.assertEqual(fixed.FileFlagsMask, 0x3F)
        self.assertEqual(fixed.FileFlags, 0)
        self.assertEqual(fixed.FileOS, 0x40004)
        self.assertEqual(fixed.FileType, 1)
        self.assertEqual(fixed.FileSubtype, 0)

    def test_version_texts_agree_with_the_numbers(self):
        tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                tables.extend(info.StringTable)
            elif info.Key == b"VarFileInfo":
                translations.extend(var.entry for var in info.Var)
        self.assertEqual([t.LangID for t in tables], [b"000004b0"])
        self.assertEqual(tables[0].entries, {
            b"CompanyName": b"tessaline",
            b"FileDescription": b"Tessaline Studio",
            b"FileVersion": b"0.1.5",
            b"ProductName": b"Tessaline Studio",
            b"ProductVersion": b"0.1.5",
        })
        self.assertEqual(translations, [{b"Translation": "0x0000 0x04b0"}])

    def test_icon_group_holds_the_icon_files_images(self):
        self.assertEqual(self.resource_names(RT_GROUP_ICON), [(32512, EN_US)])
        group = self.resources[(RT_GROUP_ICON, 32512, EN_US)]
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 4))
        expected = read_ico(os.path.join(RESOURCE_DIR, "icon.ico"))
        self.assertEqual(len(expected), 4)
        self.assertEqual(self.resource_names(RT_ICON), [(i, EN_US) for i in range(1, 5)])
        for i in range(count):
            w, h, _, _, _, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            image = self.resources[(RT_ICON, ident, EN_US)]
            ew, eh, ebits, ebytes = expected[i]
            with self.subTest(image=ident):
                self.assertEqual(ident, i + 1)
                self.assertEqual((w or 256, h or 256, bits, size), (ew, eh, 32, len(image)))
                self.assertEqual(ebits, 32)
                self.assertEqual(image, ebytes)
        sizes = [len(self.resources[(RT_ICON, i, EN_US)]) for i in range(1, 4)]
        # Uncompressed 32-bit bitmaps with their mask for 16, 32 and 128 pixels.
        self.assertEqual(sizes, [1128, 4264, 67624])
        for i in range(1, 4):
            self.assertEqual(struct.unpack_from("<I", self.resources[(RT_ICON, i, EN_US)])[0], 40)
        self.assertTrue(self.resources[(RT_ICON, 4, EN_US)].startswith(b"\x89PNG\r\n\x1a\n"))

    def test_manifest_asks_only_for_common_controls_6(self):
        self.assertEqual(self.resource_names(RT_MANIFEST), [(1, EN_US)])
        root = ElementTree.fromstring(self.resources[(RT_MANIFEST, 1, EN_US)])
        ns = "{urn:schemas-microsoft-com:asm.v1}"
        self.assertEqual(root.tag, ns + "assembly")
        self.assertEqual([child.tag for child in root], [ns + "dependency"])
        identities = root.findall(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity")
        self.assertEqual(len(identities), 1)
        attributes = identities[0].attrib
        self.assertEqual(attributes["name"], "Microsoft.Windows.Common-Controls")
        self.assertEqual(attributes["version"], "6.0.0.0")
        self.assertEqual(attributes["type"], "win32")
        self.assertEqual(attributes["processorArchitecture"], "*")
        self.assertEqual(attributes["language"], "*")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    RESOURCE_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
