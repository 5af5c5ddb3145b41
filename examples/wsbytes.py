"""The pieces of WordStar document bytes that the project's document generators compose.

Shared by examples/make_sample.py and the generators of the golden inputs under tests/golden/,
so that each control byte and sequence layout is written down once.
"""
import struct

CRLF = b"\r\n"
SOFT_RETURN = b"\x8d\x0a"  # a line the editor wrapped: the paragraph goes on
LINE_BREAK = b"\x0d\x8a"  # a forced line end: a line break, then the paragraph ends
BOLD, UNDERLINE, ITALIC, SUPERSCRIPT, SUBSCRIPT = b"\x02", b"\x13", b"\x19", b"\x14", b"\x16"
TAB = b"\x09"
SOFT_HYPHEN = b"\x1e"
SOFT_SPACE = b"\xa0"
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


def document(*parts):
    """A whole document: its parts in order, then the byte that ends the file."""
    return b"".join(parts) + END_OF_FILE
