#!/usr/bin/env python3
"""Writes sample.ws, the small WordStar 7 document that the README's first command converts.

It was composed for this project byte by byte: a level sequence, a ruler, centring, tabs,
every character attribute, font changes, a character escape, soft-wrapped lines and a note
of embedded text. Run it to regenerate the file: python3 examples/make_sample.py
"""
import pathlib
import sys

sys.dont_write_bytecode = True  # regenerating leaves no cache beside the sources
from wsbytes import (BOLD, CRLF, ITALIC, SOFT_RETURN, SUBSCRIPT, SUPERSCRIPT, TAB, UNDERLINE,
                     centre, document, embedded, escape, font, level)


def sample():
    return document(
        level(0x70),
        b".RR" + b"-" * 8 + b"!" + b"-" * 17 + b"#" + b"-" * 34 + b"R" + CRLF,
        centre() + BOLD + b"A Sample Document" + BOLD + CRLF,
        CRLF,
        font(5, 120),
        b"This paragraph shows " + BOLD + b"bold" + BOLD + b", " + ITALIC + b"italic" + ITALIC,
        b", " + UNDERLINE + b"underlined" + UNDERLINE + b" text, E = mc" + SUPERSCRIPT + b"2",
        SUPERSCRIPT + b" and H" + SUBSCRIPT + b"2" + SUBSCRIPT + b"O. " + SOFT_RETURN,
        b"The editor wrapped this line, so the paragraph goes on. A caf" + escape(0x82),
        b" serves cr" + escape(0x88) + b"me br" + escape(0x96) + b"l" + escape(0x82) + b"e." + CRLF,
        CRLF,
        b"Item" + TAB + b"Count" + TAB + b"Price" + CRLF,
        b"Paper" + TAB + b"500" + TAB + b"4.25" + CRLF,
        b"Ink" + TAB + b"2" + TAB + b"19.90" + CRLF,
        CRLF,
        font(3, 100),
        b"A line in a smaller typewriter face." + CRLF,
        font(5, 120),
        embedded(b"A note kept apart from the text." + CRLF),
        b"The last paragraph follows the note." + CRLF,
    )


if __name__ == "__main__":
    target = pathlib.Path(__file__).with_name("sample.ws")
    target.write_bytes(sample())
