#!/usr/bin/env python3
"""Writes the small WordStar documents behind the text golden outputs, beside them.

Each is composed byte by byte for this project. Run it to regenerate the inputs:
python3 tests/golden/text/make_documents.py; the .txt goldens are rewritten by running
text_render_test with WSREAD_UPDATE_GOLDEN=1, and read by a person before they are committed.
"""
import pathlib
import sys

# The byte-building pieces live with the sample document's generator.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "examples"))
sys.dont_write_bytecode = True  # regenerating leaves no cache beside the sources
from wsbytes import (BOLD, CRLF, LINE_BREAK, SOFT_RETURN, SOFT_SPACE, TAB, UNDERLINE, centre,
                     document, escape, level)


def ruler(stops):
    """A ruler line: '!' for a left stop, '#' for a decimal stop at each column, R at 65."""
    line = bytearray(b"-" * 62)
    for column, kind in stops.items():
        line[column - 3] = ord(kind)
    return b".RR" + bytes(line) + b"R" + CRLF


def wrapping():
    """Soft-wrapped paragraphs, indents from leading soft spaces, a centred title."""
    return document(
        b"WordStar 4 style: no level sequence." + CRLF,
        centre() + b"A Centred Heading" + CRLF,
        CRLF,
        b"The editor wrapped this paragraph at its own margin; the converter joins the " + SOFT_RETURN,
        b"lines again and wraps them at the width it is asked for, so the words flow " + SOFT_RETURN,
        b"on as one paragraph." + CRLF,
        CRLF,
        SOFT_SPACE * 5 + b"An indented paragraph: its first line starts five columns in " + SOFT_RETURN,
        SOFT_SPACE * 3 + b"and the lines after it three, as the leading soft spaces " + SOFT_RETURN,
        SOFT_SPACE * 3 + b"of its lines say." + CRLF,
        CRLF,
        b"A forced line end" + LINE_BREAK + b"keeps its place." + CRLF,
    )


def tabs():
    """A ruler with left and decimal stops, and a small table set on it."""
    return document(
        level(0x70),
        ruler({12: "!", 30: "#", 44: "#"}),
        BOLD + b"Item" + TAB + b"Supplier" + TAB + b"Each" + TAB + b"Total" + BOLD + CRLF,
        b"Paper" + TAB + b"Mill & Co." + TAB + b"4.25" + TAB + b"425.00" + CRLF,
        b"Ink" + TAB + b"Pigments" + TAB + b"19.9" + TAB + b"39.80" + CRLF,
        b"Stamps" + TAB + b"Post" + TAB + b"0.5" + TAB + b"1200" + CRLF,
        CRLF,
        b"A tab beyond the last stop of the ruler goes to the grid:" + TAB + b"here" + CRLF,
    )


def characters():
    """Characters above 127 as code page 437 shows them: letters, symbols, box drawing."""
    return document(
        level(0x60),
        b"Na" + escape(0x8B) + b"ve r" + escape(0x82) + b"sum" + escape(0x82) + b" for " + escape(0x9A),
        b"ber-caf" + escape(0x82) + b" in M" + escape(0x81) + b"nchen: " + escape(0x9C) + b"5, " + escape(0x9D),
        b"300, " + escape(0xAB) + b" and " + escape(0xF8) + b"C." + CRLF,
        escape(0xDA) + escape(0xC4) * 6 + escape(0xBF) + CRLF,
        escape(0xB3) + UNDERLINE + b" box " + UNDERLINE + b" " + escape(0xB3) + CRLF,
        escape(0xC0) + escape(0xC4) * 6 + escape(0xD9) + CRLF,
        b"Greek: " + escape(0xE0) + escape(0xE1) + escape(0xE3) + escape(0xEA) + b"." + CRLF,
    )


if __name__ == "__main__":
    here = pathlib.Path(__file__).parent
    for name, make in (("wrapping", wrapping), ("tabs", tabs), ("characters", characters)):
        (here / f"{name}.ws").write_bytes(make())
