#!/usr/bin/env python3
"""Writes sample.ws, the small WordStar 7 document that the README's first command converts.

It was composed for this project byte by byte: a level sequence, a ruler, centring, tabs,
every character attribute, font changes, a character escape, soft-wrapped lines and a note
of embedded text. Run it to regenerate the file: python3 examples/make_sample.py
"""
import pathlib
import struct

CRLF = b"\r\n"
SOFT_RETURN = b"\x8d\x0a"  # a line the editor wrapped: the paragraph goes on
BOLD, UNDERLINE, ITALIC, SUPERSCRIPT, SUBSCRIPT = b"\x02", b"\x13", b"\x19", b"\x14", b"\x16"
TAB = b"\x09"
END_OF_FILE = b"\x1a"


def sequence(kind, body):
    """An extended sequence: 0x1D, a 16-bit count of the type byte and body, type, body."""
    return b"\x1d" + struct.pack("<H", 1 + len(body)) + bytes([kind]) + body


def level(code):
    return sequence(0, bytes([code, 0, 0, 0]))


def font(number, tenths_of_point):
    """A font change; the size in twentieths of a point, flagged as such."""
    return sequence(2, struct.pack("<hhBB", 0, tenths_of_point * 2, number, 0x80))


def centre():
    """A gap of kind '!': the line is centred."""
    return sequence(9, bytes([0, 0, 0, 0, ord("!"), 1]))


def escape(code):
    """A character above 127 as the document shows it (code page 437)."""
    return b"\x1b" + bytes([code, 0])


def embedded(text):
    """Embedded text: five header bytes, the text, and a tail that repeats the count."""
    count = 1 + 5 + len(text) + 3
    tail = struct.pack("<H", count) + b"\x00"
    return b"\x1d" + struct.pack("<H", count) + b"\x03" + bytes(5) + text + tail


def document():
    return b"".join([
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
        END_OF_FILE,
    ])


if __name__ == "__main__":
    target = pathlib.Path(__file__).with_name("sample.ws")
    target.write_bytes(document())
