#!/usr/bin/env python3
"""The recorder's English translation is complete and current.

host/translations/moyuan_en.ts gives every text a finished translation,
and lupdate, run over the sources the way scripts/update-translations.sh
runs it (into a copy), finds exactly the texts the file holds: a Chinese
text added to app/ or host/ without a translation fails here, and so does
one taken out of the sources but left in the file.

Environment: MOYUAN_SOURCE_DIR, LUPDATE (Qt 6's lupdate; a missing one fails).
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE_DIR = os.environ.get("MOYUAN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
LUPDATE = os.environ.get("LUPDATE", "/usr/lib/qt6/bin/lupdate")
TS = os.path.join(SOURCE_DIR, "host", "translations", "moyuan_en.ts")
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "update-translations.sh")
CJK = re.compile("[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")


def text_of(element):
    """An element's text with lupdate's <byte value="xd"/> as the byte."""
    out = element.text or ""
    for child in element:
        if child.tag == "byte":
            out += chr(int(child.get("value").lstrip("x"), 16))
        out += child.tail or ""
    return out


def messages(path):
    """{(context, source): (translation element)} of a .ts file."""
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            found[(name, text_of(message.find("source")))] = message.find("translation")
    return found


class TranslationTest(unittest.TestCase):
    def test_every_text_has_a_finished_translation(self):
        found = messages(TS)
        self.assertGreater(len(found), 50, "the texts of app/ and host/ are missing")
        for (context, source), translation in found.items():
            where = f"{context}: {source!r}"
            self.assertIsNone(translation.get("type"), where + " is not finished (" + str(translation.get("type")) + ")")
            english = text_of(translation)
            self.assertTrue(english.strip(), where + " has no translation")
            self.assertIsNone(CJK.search(english), where + " is translated with Chinese in it: " + english)
            # The values the code puts in go in the translation too.
            self.assertEqual(sorted(re.findall(r"%\d", source)), sorted(re.findall(r"%\d", english)), where)
            self.assertEqual(source.count("\n"), english.count("\n"), where + ": its lines differ")

    def test_lupdate_finds_no_text_the_file_lacks(self):
        self.assertTrue(os.access(LUPDATE, os.X_OK), "no lupdate at " + LUPDATE + " (scripts/install-deps.sh)")
        with tempfile.TemporaryDirectory() as work:
            copy = os.path.join(work, "moyuan_en.ts")
            shutil.copy(TS, copy)
            run = subprocess.run(["/bin/bash", SCRIPT, LUPDATE, copy], capture_output=True, text=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            before, after = messages(TS), messages(copy)
            self.assertEqual(sorted(set(after) - set(before)), [], "texts in the sources without a translation")
            self.assertEqual(sorted(set(before) - set(after)), [], "translations of texts no longer in the sources")
            self.assertNotIn("vanished", open(copy, encoding="utf-8").read())
            self.assertNotIn("obsolete", open(copy, encoding="utf-8").read())


if __name__ == "__main__":
    unittest.main()
