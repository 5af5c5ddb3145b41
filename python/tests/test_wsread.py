"""The Python package against the installed converter: both go through libwsread-convert, so
every format and option must give the converter's bytes. Run with WSREAD_CLI (the installed
wsread) and WSREAD_SAMPLE (a document) set, and the package on PYTHONPATH."""

import gc
import io
import os
import subprocess
import sys
import unittest

import wsread

CLI = os.environ["WSREAD_CLI"]
SAMPLE = os.environ["WSREAD_SAMPLE"]


def cli(*args):
    return subprocess.run([CLI, *args], check=True, capture_output=True).stdout.decode("utf-8")


class ConvertTest(unittest.TestCase):
    def test_every_format_gives_what_the_converter_gives(self):
        for to in ["text", "markdown", "html", "rtf", "trace", "md", "htm"]:
            with self.subTest(to=to):
                self.assertEqual(wsread.convert(SAMPLE, to=to), cli("-t", to, SAMPLE))

    def test_bytes_and_file_objects_read_like_the_path(self):
        with open(SAMPLE, "rb") as f:
            data = f.read()
        expected = wsread.convert(SAMPLE, to="trace")
        self.assertEqual(wsread.convert(data, to="trace"), expected)
        self.assertEqual(wsread.convert(io.BytesIO(data), to="trace"), expected)
        self.assertEqual(wsread.generation(data), wsread.generation(SAMPLE))

    def test_options_act_as_on_the_command_line(self):
        self.assertEqual(wsread.convert(SAMPLE, columns=30), cli("--columns", "30", SAMPLE))
        self.assertEqual(wsread.convert(SAMPLE, to="rtf", font="proportional", embedded="inline"),
                         cli("-t", "rtf", "--font", "proportional", "--embedded", "inline",
                             SAMPLE))
        self.assertEqual(wsread.convert(SAMPLE, to="html", fragment=True),
                         cli("-t", "html", "--fragment", SAMPLE))
        self.assertEqual(wsread.convert(SAMPLE, to="trace", from_="ws4"),
                         cli("-t", "trace", "--from", "ws4", SAMPLE))
        self.assertEqual(wsread.generation(SAMPLE, from_="ws5"), "ws5")

    def test_font_names_come_as_a_dict_or_a_list(self):
        expected = cli("-t", "html", "--font-name", "5=Symbol", "--font-name", "3=Helv", SAMPLE)
        self.assertNotEqual(expected, cli("-t", "html", SAMPLE))
        self.assertEqual(wsread.convert(SAMPLE, to="html", font_name={5: "Symbol", 3: "Helv"}),
                         expected)
        self.assertEqual(wsread.convert(SAMPLE, to="html", font_name=["5=Symbol", "3=Helv"]),
                         expected)

    def test_generation_and_type_name_are_detected(self):
        with wsread.open_document(SAMPLE) as doc:
            self.assertEqual(doc.generation, "ws7")
            self.assertEqual(doc.type_name, cli("--identify", SAMPLE).split(": ", 1)[1].strip())
            self.assertEqual(doc.size, os.path.getsize(SAMPLE))
        self.assertEqual(wsread.generation(b"plain old text\r\n"), "ws4")


class ErrorTest(unittest.TestCase):
    def assertFails(self, message, call, *args, **kwargs):
        with self.assertRaises(wsread.WsreadError) as caught:
            call(*args, **kwargs)
        self.assertEqual(str(caught.exception), message)

    def test_each_failure_says_why(self):
        missing = SAMPLE + ".missing"
        self.assertFails(missing + ": No such file or directory", wsread.convert, missing)
        self.assertFails(os.path.dirname(SAMPLE) + ": is a directory", wsread.convert,
                         os.path.dirname(SAMPLE))
        self.assertFails("unknown format 'wpd' (text, markdown, html, rtf, docx, odt, pdf or "
                         "trace)", wsread.convert, SAMPLE, to="wpd")
        self.assertFails("invalid value '-1' for option columns", wsread.convert, SAMPLE,
                         columns=-1)
        self.assertFails("unknown option 'colour'", wsread.convert, SAMPLE, colour="red")
        self.assertFails("invalid value '256=Symbol' for option font-name", wsread.convert,
                         SAMPLE, font_name={256: "Symbol"})

    def test_a_failed_open_leaves_nothing_to_clean_up(self):
        raised = []
        hook, sys.unraisablehook = sys.unraisablehook, raised.append
        try:
            self.assertRaises(wsread.WsreadError, wsread.Document, SAMPLE + ".missing")
            gc.collect()
        finally:
            sys.unraisablehook = hook
        self.assertEqual([str(r.exc_value) for r in raised], [])

    def test_packaged_formats_come_as_bytes(self):
        for to, head in (("docx", b"PK"), ("odt", b"PK"), ("pdf", b"%PDF")):
            try:
                data = wsread.convert(SAMPLE, to=to)
            except wsread.WsreadError as error:
                if "built without" not in str(error):
                    raise
                continue
            self.assertIsInstance(data, bytes)
            self.assertTrue(data.startswith(head), to)

    def test_a_document_converts_once(self):
        with wsread.open_document(SAMPLE) as doc:
            doc.convert("text")
            with self.assertRaises(wsread.WsreadError):
                doc.convert("text")


if __name__ == "__main__":
    unittest.main()
