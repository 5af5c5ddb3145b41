#!/usr/bin/env python3
"""Writes the small WordStar 7 documents behind the Markdown, HTML and RTF golden outputs.

Each is composed byte by byte for this project and written beside the goldens of each format
(markdown/, html/, rtf/), so that every golden sits next to its input. Run it to regenerate
the inputs: python3 tests/golden/make_documents.py
"""
import pathlib
import sys

# The byte-building pieces live with the sample document's generator.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "examples"))
sys.dont_write_bytecode = True  # regenerating leaves no cache beside the sources
from wsbytes import (BOLD, CRLF, ITALIC, LINE_BREAK, SOFT_HYPHEN, SOFT_RETURN, SOFT_SPACE,
                     SUBSCRIPT, SUPERSCRIPT, TAB, UNDERLINE, centre, document, embedded, escape,
                     font, level)


def attributes():
    """Character attributes, their nesting and text that every format must escape."""
    return document(
        level(0x70),
        b"Plain, " + BOLD + b"bold" + BOLD + b", " + ITALIC + b"italic" + ITALIC + b", ",
        BOLD + ITALIC + b"both" + ITALIC + b" and bold" + BOLD + b", " + UNDERLINE,
        b"underlined words" + UNDERLINE + b", x" + SUPERSCRIPT + b"2" + SUPERSCRIPT,
        b" and H" + SUBSCRIPT + b"2" + SUBSCRIPT + b"O." + CRLF,
        CRLF,
        b"Inside a word: un" + BOLD + b"believ" + BOLD + b"able; next to quotes: say",
        ITALIC + b'"so"' + ITALIC + b"; spaces kept out: [" + BOLD + b" wide " + BOLD + b"]." + CRLF,
        CRLF,
        b"<script>alert(1)</script> <img src=x onerror=alert(1)> [x](javascript:alert(1)) ",
        SOFT_RETURN,
        b"& &amp; {braces} \\back *star* _under_ `tick` ~tilde~ |pipe|" + CRLF,
        b"# not a heading" + CRLF,
        b"1. not a list" + CRLF,
        b"- not a bullet" + CRLF,
        b"> not a quote" + CRLF,
        b"A caf" + escape(0x82) + b", a " + escape(0xC4) * 3 + b" line and co" + SOFT_HYPHEN,
        b"operation." + CRLF,
    )


def layout():
    """Rulers with tab stops, tabs, indents, centring, spacing, fonts and embedded text."""
    ruler = b".RR" + b"-" * 10 + b"!" + b"-" * 19 + b"#" + b"-" * 19 + b"R" + CRLF
    return document(
        level(0x70),
        ruler,
        centre() + BOLD + b"Layout" + BOLD + CRLF,
        CRLF,
        b"Item" + TAB + b"Qty" + TAB + b"Price" + CRLF,
        b"Pens" + TAB + b"12" + TAB + b"3.50" + CRLF,
        b"Ink" + TAB + b"2" + TAB + b"19.90" + CRLF,
        b"Paper" + TAB + b"500" + TAB + b"120" + CRLF,
        CRLF,
        SOFT_SPACE * 5 + b"An indented paragraph: its first line starts five " + SOFT_RETURN,
        SOFT_SPACE * 3 + b"columns in, the lines after it three, and " + SOFT_RETURN,
        SOFT_SPACE * 3 + b"its right edge is short of the margin." + CRLF,
        CRLF,
        b".LS 2" + CRLF,
        b"This paragraph is double spaced, as the line " + SOFT_RETURN,
        b"spacing command before it asks." + CRLF,
        b".LS 1" + CRLF,
        CRLF,
        b"First line" + LINE_BREAK + b"second line of the same paragraph." + CRLF,
        CRLF,
        font(3, 100) + b"A line in a smaller typewriter face." + CRLF,
        font(5, 120),
        embedded(b"A note kept " + BOLD + b"apart" + BOLD + b" from the text." + CRLF),
        b"The last paragraph follows the note." + CRLF,
    )


DOCUMENTS = {"attributes": attributes, "layout": layout}

if __name__ == "__main__":
    here = pathlib.Path(__file__).parent
    for format_dir in ("markdown", "html", "rtf"):
        for stem, make in DOCUMENTS.items():
            (here / format_dir / (stem + ".ws")).write_bytes(make())
