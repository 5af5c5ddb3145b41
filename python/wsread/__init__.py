"""WordStar documents to text, Markdown, HTML, RTF, DOCX, ODT, PDF or a call trace, through
libwsread-convert.

    import wsread
    html = wsread.convert("LETTER.WS", to="html")
    wsread.generation("LETTER.WS")        # "ws7"

A source is a path, the document's bytes, or a binary file object. Options are those of
wsread_set_option in wsread/convert.h, with "_" for "-" in their names: from_ (or "from"),
columns, wrap, fragment, font, font_name, embedded, title, stop, threads. font_name names
document font numbers and takes a dict or a list of "N=NAME" texts:

    wsread.convert("PSPRINT.TST", to="html", font_name={82: "ZapfDingbats", 192: "Symbol"})
"""

import ctypes
import os

from . import _location

__all__ = ["WsreadError", "Document", "convert", "generation", "open_document", "version"]


class WsreadError(Exception):
    """A document could not be opened or converted; the message says why."""


# Formats whose output is no text.
_BINARY_FORMATS = ("docx", "odt", "pdf")

_WRITE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_char),
                          ctypes.c_size_t)


def _load():
    path = os.environ.get("WSREAD_CONVERT_LIBRARY") or _location.library_path()
    lib = ctypes.CDLL(path)
    doc = ctypes.c_void_p
    signatures = {
        "wsread_convert_version": (ctypes.c_char_p, []),
        "wsread_last_error": (ctypes.c_char_p, []),
        "wsread_open_path": (doc, [ctypes.c_char_p]),
        "wsread_open_memory": (doc, [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p]),
        "wsread_close": (None, [doc]),
        "wsread_set_option": (ctypes.c_int, [doc, ctypes.c_char_p, ctypes.c_char_p]),
        "wsread_size": (ctypes.c_uint64, [doc]),
        "wsread_generation": (ctypes.c_char_p, [doc]),
        "wsread_type_name": (ctypes.c_char_p, [doc]),
        "wsread_convert": (ctypes.c_int, [doc, ctypes.c_char_p, _WRITE, ctypes.c_void_p]),
    }
    for name, (result, args) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = args
    return lib


_lib = _load()


def _error():
    return WsreadError(_lib.wsread_last_error().decode("utf-8", "replace"))


def _option_text(value):
    if isinstance(value, bool):
        return "1" if value else "0"
    return str(value)


class Document:
    """An opened document. It converts once; use it in a with statement or call close()."""

    def __init__(self, source, name=None):
        self._handle = None  # so that a failed open still closes cleanly
        if isinstance(source, (bytes, bytearray, memoryview)):
            data = bytes(source)
            handle = _lib.wsread_open_memory(data, len(data), _encode(name))
        elif hasattr(source, "read"):
            data = source.read()
            handle = _lib.wsread_open_memory(data, len(data),
                                             _encode(name or getattr(source, "name", None)))
        else:
            handle = _lib.wsread_open_path(os.fsencode(source))
        if not handle:
            raise _error()
        self._handle = handle

    def close(self):
        if self._handle:
            _lib.wsread_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()

    def set_option(self, name, value):
        if _lib.wsread_set_option(self._handle, name.encode(), _option_text(value).encode()):
            raise _error()

    @property
    def size(self):
        return _lib.wsread_size(self._handle)

    @property
    def generation(self):
        """"ws4", "ws5", "ws6" or "ws7": what the document is read as."""
        return _lib.wsread_generation(self._handle).decode()

    @property
    def type_name(self):
        """The reader module's name for the file type, such as "WordStar 7"."""
        name = _lib.wsread_type_name(self._handle)
        if name is None:
            raise _error()
        return name.decode()

    def convert(self, to="text"):
        """The document in format to: bytes for the packaged formats (docx, odt, pdf), else a
        str (those are UTF-8 or ASCII)."""
        chunks = []

        def write(_context, data, size):
            chunks.append(ctypes.string_at(data, size))
            return 0

        if _lib.wsread_convert(self._handle, to.encode(), _WRITE(write), None):
            raise _error()
        data = b"".join(chunks)
        return data if to in _BINARY_FORMATS else data.decode("utf-8")


def _encode(name):
    return None if name is None else os.fsencode(name)


def _option_values(value):
    """The values one option is set to, in order: a repeatable option takes a list or a dict."""
    if isinstance(value, dict):
        return ["%s=%s" % item for item in value.items()]
    if isinstance(value, (list, tuple)):
        return list(value)
    return [value]


def open_document(source, name=None, **options):
    """Opens a source and sets the options; the caller closes the Document."""
    doc = Document(source, name)
    try:
        for key, value in options.items():
            if value is None:
                continue
            for one in _option_values(value):
                doc.set_option(key.rstrip("_").replace("_", "-"), one)
    except WsreadError:
        doc.close()
        raise
    return doc


def convert(source, to="text", **options):
    """The source converted to format to ("text", "markdown", "html", "rtf", "docx", "odt",
    "pdf", "trace", or an alias such as "md" or "htm")."""
    with open_document(source, **options) as doc:
        return doc.convert(to)


def generation(source, **options):
    """The generation the source is read as: "ws4", "ws5", "ws6" or "ws7"."""
    with open_document(source, **options) as doc:
        return doc.generation


def version():
    """The library's version."""
    return _lib.wsread_convert_version().decode()
