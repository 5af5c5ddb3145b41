/* Numbers that cross the module boundary: routine ids, selectors, codes, file types. */
#ifndef WSREAD_IDS_H
#define WSREAD_IDS_H

#include <stdint.h> /* EMBED_TAG is an int32_t */

/* Host output routine ids (VwSetSoRtn). */
enum {
    RTN_CHAR_OUT = 1,
    RTN_SPECIAL_OUT = 2,
    RTN_FONT_SIZE_SET = 3,
    RTN_TAB_STOP_ADD = 4,
    RTN_BREAK_OUT = 5,
    RTN_SECTION_KIND_SET = 18,
    RTN_ABORT = 20,
    RTN_FONT_SELECT = 31,
    RTN_LINE_SPACING_SET = 33,
    RTN_EMBED_BEGIN = 49,
    RTN_EMBED_END = 50,
    RTN_NEVER_A = 119, /* never filled or called */
    RTN_NEVER_B = 120,
    RTN_TAB_STOP_ADD_ALSO = 121, /* installs the routine as id 4 as well */
    RTN_PROPERTY_SET = 141,
    RTN_LAST = 148
};

/* SOPropertySet selectors. */
enum {
    PROP_CHAR_ATTR = 8,
    PROP_ALIGN = 12,
    PROP_INDENTS = 13,
    PROP_TABS_BEGIN = 21,
    PROP_TABS_END = 23
};

/* Character attribute ids for PROP_CHAR_ATTR. */
enum {
    ATTR_BOLD = 2,
    ATTR_ITALIC = 3,
    ATTR_UNDERLINE = 4,
    ATTR_SUBSCRIPT = 10,
    ATTR_SUPERSCRIPT = 11
};

/* PROP_ALIGN values. */
enum { ALIGN_LEFT = 1, ALIGN_CENTRE = 3 };

/* SOBreakOut kinds; a break routine result of 1 (low 16 bits) asks the reader to stop. */
enum { BREAK_PARAGRAPH = 1, BREAK_DOCUMENT = 2, BREAK_RESULT_STOP = 1 };

/* SOSpecialOut codes. */
enum { SPECIAL_TAB = 1, SPECIAL_CODE_3 = 3, SPECIAL_CODE_4 = 4 };

/* SOLineSpacingSet modes. */
enum { SPACING_LINES = 2, SPACING_TWIPS = 3 };

/* The fixed values the embedded-text calls carry, the abort code, the tab stop types. */
#define EMBED_TAG ((int32_t)0xA00A0000u)
enum { EMBED_END_VALUE = -1, ABORT_SEEK = 9, STOP_LEFT = 1, STOP_DECIMAL = 4 };

/* File types, as the host names them to VwStreamOpen. */
enum { FT_WS4 = 1003, FT_WS5 = 1002, FT_WS6 = 1050, FT_WS7 = 1067 };

/* VwGetInfo selectors. */
enum {
    INFO_NONE = 0,
    INFO_SAVE_SIZE = 1,
    INFO_READER_DATA_SIZE = 2,
    INFO_FONT_TABLE_SIZE = 3,
    INFO_VALUE_400 = 4,
    INFO_VALUE_440 = 5,
    INFO_FILE_TYPE_COUNT = 6,
    INFO_FILE_TYPE_IDS = 7,
    INFO_BUILD_DATE = 8,
    INFO_BUILD_TIME = 9,
    INFO_ZERO_10 = 10,
    INFO_ZERO_11 = 11,
    INFO_MAGIC = 12,
    INFO_ZERO_13 = 13,
    INFO_LAST = 13
};

/* Host global options and the HostFile information query. */
enum { OPT_BUFFER_KB = 112, FILEINFO_ALLOW_64 = 24 };

#endif
