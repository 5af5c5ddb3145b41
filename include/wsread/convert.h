/* Whole-document conversion for hosts and scripts (libwsread-convert.so.1): open a WordStar
 * document, choose a format and options, and write the result to a callback or a descriptor.
 *
 *     wsread_document* doc = wsread_open_path("LETTER.WS");
 *     if (doc == NULL || wsread_convert_fd(doc, "html", 1) != 0)
 *         fprintf(stderr, "%s\n", wsread_last_error());
 *     wsread_close(doc);
 *
 * The library loads the reader module libwsread.so as the wsread converter does: the path in
 * $WSREAD_MODULE, else the module beside this library or in its wsread/ directory. It is
 * loaded once, on the first conversion, and shared by every document.
 *
 * Threads: documents are independent, and different documents may be converted from
 * different threads at once; calls on one document must not overlap. wsread_last_error is
 * kept per thread.
 *
 * Results: functions returning int give 0 on success and -1 on failure; functions returning a
 * pointer give NULL on failure. After a failure, wsread_last_error() says why in one line. */
#ifndef WSREAD_CONVERT_H
#define WSREAD_CONVERT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(WSREAD_BUILDING_CONVERT)
#define WSREAD_CONVERT_API __attribute__((visibility("default")))
#else
#define WSREAD_CONVERT_API
#endif

/* An opened document: its bytes (a file kept open, or a copy in memory) and its options. */
typedef struct wsread_document wsread_document;

/* Receives size bytes of output (never zero); returns 0 to go on, anything else to stop the
 * conversion, which then fails with "the output was refused". */
typedef int (*wsread_write_fn)(void* context, const char* data, size_t size);

/* The library's version, "MAJOR.MINOR.PATCH". */
WSREAD_CONVERT_API const char* wsread_convert_version(void);

/* Why the calling thread's last failed call failed; "" when none has failed. The text stays
 * valid until the thread's next call into the library. */
WSREAD_CONVERT_API const char* wsread_last_error(void);

/* Opens the document at path. A pipe, a socket or a terminal is read to its end first (the
 * reader seeks); other devices and directories are refused, as are files of 2 GiB or more. */
WSREAD_CONVERT_API wsread_document* wsread_open_path(const char* path);
/* Reads the descriptor fd to its end (it is neither closed nor needed afterwards); name is
 * what errors and the HTML title call the document (NULL: "stdin"). */
WSREAD_CONVERT_API wsread_document* wsread_open_fd(int fd, const char* name);
/* Copies size bytes at data; name as for wsread_open_fd (NULL: "memory"). */
WSREAD_CONVERT_API wsread_document* wsread_open_memory(const void* data, size_t size,
                                                       const char* name);
/* Releases a document; NULL is ignored. */
WSREAD_CONVERT_API void wsread_close(wsread_document* doc);

/* Sets a conversion option by name, checked at once:
 *   "from"     the generation to read as, "ws3" ... "ws7" or a file-type number (default:
 *              detected from the content)
 *   "columns"  text: the wrap width, 1 to 100000, or 0 (default) for each paragraph's own
 *   "wrap"     text: "auto" (default) or "none"
 *   "fragment" html: "1" for the body's content only, "0" (default) for a whole document
 *   "font"     html, rtf, docx, odt, pdf: "auto" (default: monospaced when the document
 *              selects no font) or "proportional"
 *   "font-name" "NUMBER=NAME": the document's font number (0 to 255) is the font NAME, for
 *              its family and the characters of Symbol and Dingbats, in place of the name
 *              the module's font table gives; each call names one number
 *   "embedded" embedded text as "notes" (default), "inline" or "omit"
 *   "title"    the document title, for formats that carry one (default: the file name)
 *   "stop"     "never" (default), "every" or "resume": how the reader is driven
 *   "threads"  "2" (default): read on one thread and render on another; "1": all on the
 *              calling thread, for a caller that converts several documents at once
 * An option a format does not use is ignored by it. */
WSREAD_CONVERT_API int wsread_set_option(wsread_document* doc, const char* name, const char* value);

/* The document's size in bytes. */
WSREAD_CONVERT_API uint64_t wsread_size(const wsread_document* doc);

/* The generation the document is read as: "ws4" (WordStar 4 and older), "ws5", "ws6" or
 * "ws7"; the "from" option when set, else what the content shows. */
WSREAD_CONVERT_API const char* wsread_generation(const wsread_document* doc);
/* What the document is, as wsread --identify says it: the module's name for its file type,
 * such as "WordStar 7", or "plain text"; NULL when the content is no WordStar document (and
 * "from" is not set) or the module cannot be loaded. */
WSREAD_CONVERT_API const char* wsread_type_name(wsread_document* doc);

/* Converts the document to format ("text", "markdown", "html", "rtf", "docx", "odt", "pdf",
 * "trace", or one of their other names such as "txt", "md", "htm") and hands the output to
 * write in pieces; docx, odt and pdf are binary, and a build without their libraries fails
 * them with the reason. A document converts once; open it again for another format. */
WSREAD_CONVERT_API int wsread_convert(wsread_document* doc, const char* format,
                                      wsread_write_fn write, void* context);
/* As wsread_convert, writing to the descriptor fd (not closed). */
WSREAD_CONVERT_API int wsread_convert_fd(wsread_document* doc, const char* format, int fd);

/* After a conversion that succeeded: a problem the reading survived, in one line; "" when
 * there was none. */
WSREAD_CONVERT_API const char* wsread_warning(const wsread_document* doc);

/* 1 when the document is read from the regular file open on fd (writing the output there
 * would destroy the input), 0 otherwise. */
WSREAD_CONVERT_API int wsread_is_same_file(const wsread_document* doc, int fd);

#ifdef __cplusplus
}
#endif

#endif
