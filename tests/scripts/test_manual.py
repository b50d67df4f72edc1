"""The user's guide as a PDF reader sees it: pdftotext (poppler) reads every
heading and paragraph of the source back, in order, and the typesetter
refuses nothing it is given. Run as: python3 -m unittest test_manual, with
TARROW_MANUAL naming the built PDF and TARROW_MANUAL_SOURCE its source."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "resources", "manual"))
import make_manual  # noqa: E402


def words(text):
    return re.findall(r"[A-Za-z0-9]+", text)


class BuiltManual(unittest.TestCase):
    def setUp(self):
        self.pdf = os.environ["TARROW_MANUAL"]
        with open(os.environ["TARROW_MANUAL_SOURCE"], encoding="ascii") as f:
            self.source = f.read()

    def test_a_reader_finds_every_block_of_the_source_in_order(self):
        text = subprocess.run(["pdftotext", "-layout", self.pdf, "-"], check=True, capture_output=True,
                              text=True).stdout
        found = words(text)
        at = 0
        for kind, block in make_manual.blocks(self.source):
            expected = words(block)
            # Each block's words follow the previous block's, whole and in order.
            for i in range(at, len(found) - len(expected) + 1):
                if found[i:i + len(expected)] == expected:
                    at = i + len(expected)
                    break
            else:
                self.fail("not found in the PDF as written: %s %r" % (kind, block[:60]))

    def test_the_reader_takes_the_file_as_a_whole_and_names_its_title(self):
        info = subprocess.run(["pdfinfo", self.pdf], check=True, capture_output=True, text=True).stdout
        self.assertRegex(info, r"Title:\s+Tarrow User's Guide")
        self.assertGreaterEqual(int(re.search(r"Pages:\s+(\d+)", info).group(1)), 1)
        # pdfinfo reads the cross-reference table; a wrong offset makes it say so.
        result = subprocess.run(["pdftotext", self.pdf, os.devnull], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, "")


class Typesetting(unittest.TestCase):
    def test_long_words_brackets_and_many_pages_come_back_whole(self):
        paragraph = "(Brackets) and back\\slashes, " + " ".join("word%d" % i for i in range(400))
        source = "# Title\n\n" + "\n\n".join("## Heading %d\n\n%s" % (n, paragraph) for n in range(6))
        with tempfile.TemporaryDirectory() as d:
            src, out = os.path.join(d, "m.txt"), os.path.join(d, "sub", "m.pdf")
            with open(src, "w", encoding="ascii") as f:
                f.write(source)
            subprocess.run([sys.executable, make_manual.__file__, src, out], check=True)
            self.assertFalse(os.path.exists(out + ".partial"))
            text = subprocess.run(["pdftotext", out, "-"], check=True, capture_output=True, text=True).stdout
        self.assertEqual(text.count("(Brackets) and back\\slashes,"), 6)
        self.assertEqual(words(text).count("word399"), 6)
        # No line runs past the right margin: the reader keeps lines apart.
        self.assertGreater(text.count("\n"), 6 * 20)


if __name__ == "__main__":
    unittest.main()
