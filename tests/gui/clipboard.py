#!/usr/bin/python3
"""The X clipboard, for tests that read back what a text field holds.

    clipboard.py clear   leaves the clipboard without an owner (and so empty)
    clipboard.py read    prints the clipboard's text; exits 1 while it has none
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    if sys.argv[1] == "clear":
        # Owned by this process, then by nobody once it ends.
        clipboard.set_text("", -1)
        return 0
    text = clipboard.wait_for_text()
    if not text:
        return 1
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
