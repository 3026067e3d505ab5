#!/usr/bin/env python3
"""Menus and colour schemes as text, through the installed tolvane command:
export then import gives back every significant byte of menu files built
here from the record layout (all fields, values at their longest, every byte
0 to 255, passwords with and without --with-passwords), and a bad text is
refused with its line number, leaving the file as it was.
    round_trip.py BUILD"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")

# The menu record: per-entry fields hold sixteen strings of (max + 1) bytes.
ENTRY_FIELDS = [  # key, offset, max
    ("name", 0, 40), ("path", 656, 40), ("drive", 1312, 1), ("command1", 1344, 13),
    ("command2", 1568, 13), ("command3", 1792, 13), ("parameters", 2016, 40),
    ("reserved", 2672, 1), ("mode", 2704, 1), ("password_flag", 2736, 1), ("password", 2768, 8)]
MENU_FIELDS = [
    ("exit_password", 2912, 8), ("dos_password", 2921, 8), ("exit_password_flag", 2930, 1),
    ("dos_password_flag", 2932, 1), ("title1", 2934, 48), ("title2", 2983, 48)]
RECORD = 3032
PASSWORDS = {"password", "exit_password", "dos_password"}


# The bytes of a colour scheme that hold a background colour.
BACKGROUNDS = {0, 3, 5, 8, 10, 11, 14, 16, 18, 20, 22}


def strings():
    """(key, offset, max) of every string of the record."""
    for key, off, mx in ENTRY_FIELDS:
        for k in range(16):
            yield key, off + k * (mx + 1), mx
    yield from MENU_FIELDS


def put(rec, off, mx, value):
    assert len(value) <= mx
    rec[off] = len(value)
    rec[off + 1:off + 1 + mx] = value + bytes(mx - len(value))


def significant(rec, keep_passwords=True):
    """The record with every byte past a string's length zero (and the
    passwords emptied unless kept): what a round trip must give back."""
    out = bytearray(RECORD)
    for key, off, mx in strings():
        n = min(rec[off], mx)
        if key in PASSWORDS and not keep_passwords:
            continue
        put(out, off, mx, bytes(rec[off + 1:off + 1 + n]))
    return bytes(out)


def full_menu():
    """Every field at its longest, the bytes 0 to 255 running through them."""
    rec = bytearray(RECORD)
    counter = 0
    for _, off, mx in strings():
        put(rec, off, mx, bytes((counter + i) % 256 for i in range(mx)))
        counter += mx
    return bytes(rec)


def random_menu(seed):
    """Random lengths and bytes, some slots empty, junk past the lengths."""
    rnd = random.Random(seed)
    rec = bytearray(rnd.randrange(256) for _ in range(RECORD))
    empty = set(rnd.sample(range(16), 5))
    for key, off, mx in ENTRY_FIELDS:
        for k in range(16):
            at = off + k * (mx + 1)
            rec[at] = 0 if k in empty else rnd.choice([0, 1, mx, rnd.randrange(mx + 1)])
    for key, off, mx in MENU_FIELDS:
        rec[off] = rnd.choice([0, 1, mx, rnd.randrange(mx + 1)])
    put(rec, 2930, 1, b"\x00")  # a removed exit password's flag
    return bytes(rec)


class Tolvane(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        root = os.path.join(cls.tmp, "root")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], check=True,
                       env=dict(os.environ, DESTDIR=root), stdout=subprocess.DEVNULL)
        cls.tolvane = os.path.join(root, "usr/bin/tolvane")
        cls.env = dict(os.environ, HOME=os.path.join(cls.tmp, "home"),
                       XDG_DATA_HOME=os.path.join(cls.tmp, "data"),
                       XDG_CONFIG_HOME=os.path.join(cls.tmp, "config"))
        os.makedirs(cls.env["HOME"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=self.tmp)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tolvane(self, *args, code=0):
        r = subprocess.run([self.tolvane, *args], env=self.env, capture_output=True)
        self.assertEqual(r.returncode, code, r.stderr.decode(errors="replace"))
        return r

    def export(self, name, *options):
        return self.run_tolvane("export", *options, self.path(name)).stdout

    def round_trip(self, data, *options):
        """Exports IN.DAT holding `data`, imports the text into a new
        OUT.DAT; gives the text and what OUT.DAT holds."""
        self.write("IN.DAT", data)
        text = self.export("IN.DAT", *options)
        self.write("menu.txt", text)
        if os.path.exists(self.path("OUT.DAT")):
            os.remove(self.path("OUT.DAT"))
        self.run_tolvane("import", self.path("menu.txt"), self.path("OUT.DAT"))
        return text, self.read("OUT.DAT")

    def test_every_significant_byte_comes_back(self):
        cases = {"full": full_menu(), "random 1": random_menu(1), "random 2": random_menu(2),
                 "empty table": bytes(RECORD)}
        for label, data in cases.items():
            with self.subTest(label):
                text, out = self.round_trip(data, "--with-passwords")
                self.assertEqual(len(out), RECORD)
                self.assertEqual(out, significant(data))
                text.decode("utf-8")  # readable: the glyphs are UTF-8

    def test_the_last_record_counts_and_an_empty_file_is_an_empty_menu(self):
        _, out = self.round_trip(bytes(RECORD) + full_menu(), "--with-passwords")
        self.assertEqual(out, significant(full_menu()))
        text, out = self.round_trip(b"")
        self.assertEqual(out, bytes(RECORD))
        self.assertNotIn(b"[entry", text)

    def test_passwords_are_left_out_and_kept_by_import(self):
        data = random_menu(3)
        self.write("IN.DAT", data)
        text = self.export("IN.DAT")
        keys = [line.split(b"=")[0].strip() for line in text.splitlines() if b"=" in line]
        for p in PASSWORDS:
            self.assertNotIn(p.encode(), keys)
        self.write("menu.txt", text)
        # Into the file it came from: the passwords stay, so nothing changes.
        self.run_tolvane("import", self.path("menu.txt"), self.path("IN.DAT"))
        self.assertEqual(significant(self.read("IN.DAT")), significant(data))
        # Into a new file: no passwords to keep.
        self.run_tolvane("import", self.path("menu.txt"), self.path("NEW.DAT"))
        self.assertEqual(self.read("NEW.DAT"), significant(data, keep_passwords=False))
        # A text with any password gives them all: the others are empty.
        self.write("menu.txt", text.replace(b"[menu]\n", b'[menu]\nexit_password = "NEW"\n'))
        self.run_tolvane("import", self.path("menu.txt"), self.path("IN.DAT"))
        expected = bytearray(significant(data, keep_passwords=False))
        put(expected, 2912, 8, b"NEW")
        self.assertEqual(self.read("IN.DAT"), bytes(expected))

    def test_a_password_goes_with_its_entry(self):
        rec = bytearray(RECORD)
        for k in (0, 1):
            put(rec, k * 41, 40, b"Entry %d" % (k + 1))
            put(rec, 2768 + k * 9, 8, b"SECRET%d" % (k + 1))
        self.write("IN.DAT", bytes(rec))
        text = self.export("IN.DAT")
        self.assertNotIn(b"SECRET", text)
        # Entry 2 taken out of the text: its password goes with it.
        self.write("menu.txt", text[:text.index(b"[entry 2]")])
        self.run_tolvane("import", self.path("menu.txt"), self.path("IN.DAT"))
        expected = bytearray(RECORD)
        put(expected, 0, 40, b"Entry 1")
        put(expected, 2768, 8, b"SECRET1")
        self.assertEqual(self.read("IN.DAT"), bytes(expected))

    def test_the_text_is_readable(self):
        rec = bytearray(RECORD)
        put(rec, 2934, 48, b'Men\x81 "A" \\ \x01\xff')
        put(rec, 0 + 2 * 41, 40, b"Third")
        text = self.round_trip(bytes(rec))[0].decode("utf-8")
        self.assertIn('title1 = "Menü \\"A\\" \\\\ \\x01\\xFF"\n', text)
        self.assertIn('[entry 3]\nname = "Third"\n', text)
        self.assertNotIn("[entry 1]", text)

    def test_colours_come_back(self):
        rnd = random.Random(7)
        for style in (0, 5, 9):
            with self.subTest(style=style):
                scheme = bytes(rnd.randrange(8 if i in BACKGROUNDS else 16) for i in range(23)) + struct.pack("<H", style)
                self.write("COLOURS.DAT", bytes(25) + scheme)
                text = self.run_tolvane("export-colours", self.path("COLOURS.DAT")).stdout
                self.write("colours.txt", text)
                self.run_tolvane("import-colours", self.path("colours.txt"), self.path("OUT.DAT"))
                self.assertEqual(self.read("OUT.DAT"), scheme)
        text = self.run_tolvane("export-colours", self.write("C.DAT", bytes([1, 14]) + bytes(21) + b"\x07\x00")).stdout
        self.assertIn(b"main_screen_background = blue\nmain_screen_foreground = yellow\n", text)
        self.assertIn(b"box_style = Double Box with Drop Shadow\n", text)

    def test_bad_text_is_refused_with_its_line(self):
        menu = [  # text, line, part of the message
            ('[menu]\ntitle1 = "x"\ncolour = "y"\n', 3, "unknown key colour"),
            ('[menu]\ntitle1 = "x"\ntitle1 = "y"\n', 3, "twice"),
            ('[entry 2]\n[entry 2]\n', 2, "twice"),
            ('[entry 17]\n', 1, "unknown section"),
            ('# comment\nname = "x"\n', 2, "before the first section"),
            ('[entry 1]\nname = "x\n', 2, "closing quote"),
            ('[entry 1]\nname = x\n', 2, "double quotes"),
            ('[entry 1]\n\nname = "\\q"\n', 3, "escape"),
            ('[entry 1]\nname = "' + "x" * 41 + '"\n', 2, "at most 40"),
            ('[entry 1]\ndrive = "CD"\n', 2, "at most 1"),
            ('[entry 1]\nname = "\t"\n', 2, "control character"),
            ('[entry 1]\nname = "\u20ac"\n', 2, "U+20AC"),
            ('[entry 1]\nname = "x" y\n', 2, "after the closing quote"),
            ('[entry 1]\njust words\n', 2, "expected"),
        ]
        colours = [
            ('main_screen_background = blue\nmain_screen_foreground = mauve\n', 2, "unknown colour"),
            ('main_screen_background = 256\n', 1, "unknown colour"),
            ('main_screen_foreground = white\nmain_screen_background = dark grey\n', 2, "0 to 7"),
            ('help_window_text_background = 8\n', 1, "0 to 7"),
            ('menu_box_foreground = 16\n', 1, "0 to 15"),
            ('box_style = Triple Box\n', 1, "unknown box style"),
            ('box_style = 10\n', 1, "unknown box style"),
            ('\nshade = blue\n', 2, "unknown key"),
        ]
        original = full_menu()
        for command, cases in (("import", menu), ("import-colours", colours)):
            for text, line, part in cases:
                with self.subTest(text=text):
                    self.write("TARGET.DAT", original)
                    bad = self.write("bad.txt", text.encode("utf-8"))
                    err = self.run_tolvane(command, bad, self.path("TARGET.DAT"), code=1).stderr.decode()
                    self.assertEqual(err.count("\n"), 1, err)
                    self.assertIn(f"{bad}:{line}: ", err)
                    self.assertIn(part, err)
                    self.assertEqual(self.read("TARGET.DAT"), original)
                    self.assertEqual(sorted(os.listdir(self.dir)), ["TARGET.DAT", "bad.txt"])
        # A text that leaves a key out would leave that colour black: refused,
        # naming the key, with nothing written.
        self.write("TARGET.DAT", original)
        whole = self.run_tolvane("export-colours", self.write("C.DAT", bytes([1, 14]) + bytes(21) + b"\x07\x00")).stdout
        os.remove(self.path("C.DAT"))
        for key in (b"help_window_background", b"box_style"):
            with self.subTest(left_out=key):
                text = b"".join(l + b"\n" for l in whole.split(b"\n") if l and not l.startswith(key))
                bad = self.write("bad.txt", text)
                err = self.run_tolvane("import-colours", bad, self.path("TARGET.DAT"), code=1).stderr.decode()
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn(key.decode(), err)
                self.assertEqual(self.read("TARGET.DAT"), original)
        # Bytes that are no UTF-8 at all.
        self.write("TARGET.DAT", original)
        bad = self.write("bad.txt", b'[menu]\ntitle1 = "\xff"\n')
        err = self.run_tolvane("import", bad, self.path("TARGET.DAT"), code=1).stderr.decode()
        self.assertIn(f"{bad}:2: ", err)
        self.assertEqual(self.read("TARGET.DAT"), original)
        # Control bytes of the text reach the terminal escaped, never raw.
        for command, text, shown in (("import-colours", b"main_screen_background = \x1b[2J\x07\n", "\\x1B[2J\\x07"),
                                     ("import", b"[menu]\n\x1b]0;x\x07 = \"y\"\n", "\\x1B]0;x\\x07")):
            with self.subTest(text=text):
                bad = self.write("bad.txt", text)
                err = self.run_tolvane(command, bad, self.path("TARGET.DAT"), code=1).stderr.decode()
                self.assertIn(shown, err)
                self.assertNotIn("\x1b", err)
                self.assertNotIn("\x07", err)

    def test_a_file_that_is_no_menu_is_refused(self):
        self.write("SHORT.DAT", bytes(RECORD + 1))
        err = self.run_tolvane("export", self.path("SHORT.DAT"), code=1).stderr.decode()
        self.assertIn("SHORT.DAT", err)
        err = self.run_tolvane("export", self.path("MISSING.DAT"), code=1).stderr.decode()
        self.assertIn("no such file", err)


if __name__ == "__main__":
    unittest.main(verbosity=1)
