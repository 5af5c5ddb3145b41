/* Fixed-layout records shared by the reader module and its hosts. */
#ifndef WSREAD_RECORDS_H
#define WSREAD_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define WS_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define WS_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

WS_STATIC_ASSERT(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "saved states are little-endian");
WS_STATIC_ASSERT(sizeof(void*) == 8, "the module runs on 64-bit hosts only");

/* A host routine of unspecified type, as held in the routine table. */
typedef void (*SoRoutine)(void);

/* One tab stop of the reader state. */
typedef struct WsTab {
    int32_t pos;         /* hundredths of a column from the left edge; -1 in an end marker */
    uint8_t kind;        /* 1 left, 46 decimal, 0 end marker */
    uint8_t reserved[3]; /* never read or written by the reader */
} WsTab;
WS_STATIC_ASSERT(sizeof(WsTab) == 8, "WsTab size");
WS_STATIC_ASSERT(offsetof(WsTab, pos) == 0, "WsTab.pos");
WS_STATIC_ASSERT(offsetof(WsTab, kind) == 4, "WsTab.kind");

enum { WS_TAB_SLOTS = 100, WS_SAVE_SIZE = 840 };

/* The reader state: everything kept from one read call to the next. The host saves and
 * restores it as an opaque 840-byte block, so its layout never changes. */
typedef struct WsSave {
    int32_t reserved0;
    int32_t lineHeight;   /* twips; 0 or less: no fixed height */
    uint16_t lineSpacing; /* lines */
    uint8_t attrs;        /* bit 0 bold, 1 underline, 2 italic, 3 superscript, 4 subscript */
    uint8_t savedAttrs;   /* attrs when the current embedded text began */
    uint8_t inEmbed;
    uint8_t reserved13;
    uint8_t docLevel; /* 0 until the level sequence is read, then 1..3 */
    uint8_t prevLineSoft;
    uint8_t lineSoft; /* 1: the last line did not close its paragraph */
    uint8_t embedTailHi;
    uint8_t embedTailLo;
    uint8_t align; /* 1 left, 3 centred */
    uint8_t savedAlign;
    uint8_t firstLine;
    int16_t embedLeft;   /* bytes of embedded text and tail still to come */
    int16_t leftMargin;  /* columns */
    int16_t rightMargin; /* columns from the left edge */
    int16_t textRight;   /* measured right edge, columns */
    int16_t firstIndent; /* columns */
    int16_t tabCount;
    uint16_t fontId;
    uint16_t fontSize; /* half-points */
    uint8_t reserved38[2];
    WsTab tabs[WS_TAB_SLOTS];
} WsSave;
WS_STATIC_ASSERT(sizeof(WsSave) == WS_SAVE_SIZE, "WsSave size");
WS_STATIC_ASSERT(offsetof(WsSave, reserved0) == 0, "WsSave.reserved0");
WS_STATIC_ASSERT(offsetof(WsSave, lineHeight) == 4, "WsSave.lineHeight");
WS_STATIC_ASSERT(offsetof(WsSave, lineSpacing) == 8, "WsSave.lineSpacing");
WS_STATIC_ASSERT(offsetof(WsSave, attrs) == 10, "WsSave.attrs");
WS_STATIC_ASSERT(offsetof(WsSave, savedAttrs) == 11, "WsSave.savedAttrs");
WS_STATIC_ASSERT(offsetof(WsSave, inEmbed) == 12, "WsSave.inEmbed");
WS_STATIC_ASSERT(offsetof(WsSave, reserved13) == 13, "WsSave.reserved13");
WS_STATIC_ASSERT(offsetof(WsSave, docLevel) == 14, "WsSave.docLevel");
WS_STATIC_ASSERT(offsetof(WsSave, prevLineSoft) == 15, "WsSave.prevLineSoft");
WS_STATIC_ASSERT(offsetof(WsSave, lineSoft) == 16, "WsSave.lineSoft");
WS_STATIC_ASSERT(offsetof(WsSave, embedTailHi) == 17, "WsSave.embedTailHi");
WS_STATIC_ASSERT(offsetof(WsSave, embedTailLo) == 18, "WsSave.embedTailLo");
WS_STATIC_ASSERT(offsetof(WsSave, align) == 19, "WsSave.align");
WS_STATIC_ASSERT(offsetof(WsSave, savedAlign) == 20, "WsSave.savedAlign");
WS_STATIC_ASSERT(offsetof(WsSave, firstLine) == 21, "WsSave.firstLine");
WS_STATIC_ASSERT(offsetof(WsSave, embedLeft) == 22, "WsSave.embedLeft");
WS_STATIC_ASSERT(offsetof(WsSave, leftMargin) == 24, "WsSave.leftMargin");
WS_STATIC_ASSERT(offsetof(WsSave, rightMargin) == 26, "WsSave.rightMargin");
WS_STATIC_ASSERT(offsetof(WsSave, textRight) == 28, "WsSave.textRight");
WS_STATIC_ASSERT(offsetof(WsSave, firstIndent) == 30, "WsSave.firstIndent");
WS_STATIC_ASSERT(offsetof(WsSave, tabCount) == 32, "WsSave.tabCount");
WS_STATIC_ASSERT(offsetof(WsSave, fontId) == 34, "WsSave.fontId");
WS_STATIC_ASSERT(offsetof(WsSave, fontSize) == 36, "WsSave.fontSize");
WS_STATIC_ASSERT(offsetof(WsSave, reserved38) == 38, "WsSave.reserved38");
WS_STATIC_ASSERT(offsetof(WsSave, tabs) == 40, "WsSave.tabs");

enum {
    WS_ARG_CHARS = 1025,   /* captured dot-command characters, terminator included */
    WS_SO_ROUTINES = 148,  /* host routine ids 1..148 */
    WS_READER_DATA = 2892, /* WsSave, argLen and argText together */
};

/* The per-document block. Created zero-filled by VwAllocProc. */
typedef struct WsProc {
    WsSave save;
    int16_t argLen;                   /* captured characters, terminator included */
    uint16_t argText[WS_ARG_CHARS];   /* dot-command argument */
    SoRoutine soRtns[WS_SO_ROUTINES]; /* slot id - 1 holds the routine of that id */
    uint64_t user1;
    uint64_t user2;
    uint64_t memHandle; /* handle of this block from SYSNativeAlloc */
} WsProc;
WS_STATIC_ASSERT(offsetof(WsProc, save) == 0, "WsProc.save");
WS_STATIC_ASSERT(offsetof(WsProc, argLen) == 840, "WsProc.argLen");
WS_STATIC_ASSERT(offsetof(WsProc, argText) == 842, "WsProc.argText");
WS_STATIC_ASSERT(offsetof(WsProc, argText) + sizeof(((WsProc*)0)->argText) == WS_READER_DATA,
                 "reader data ends with argText");
WS_STATIC_ASSERT(offsetof(WsProc, soRtns) == 2896, "WsProc.soRtns");
WS_STATIC_ASSERT(offsetof(WsProc, user1) == 4080, "WsProc.user1");
WS_STATIC_ASSERT(offsetof(WsProc, user2) == 4088, "WsProc.user2");
WS_STATIC_ASSERT(offsetof(WsProc, memHandle) == 4096, "WsProc.memHandle");
WS_STATIC_ASSERT(sizeof(WsProc) == 4104, "WsProc size");

/* The host's file object. The module calls slots 1, 3, 4, 5, 7 and 8; each routine gets the
 * file object's own address first. A host embeds this record at the start of its own.
 * Rules a host keeps:
 * - Every routine returns 0 for success and anything else for failure.
 * - Read places up to count bytes at buf and stores how many at *placed; fewer than count
 *   (0 at the end) is not a failure.
 * - Seek and Seek64 take an origin and an offset; the module only ever passes origin 0, the
 *   start of the file. A position past the end is allowed (a Read there places 0 bytes).
 * - Tell and Tell64 store the current position.
 * - GetInfo(file, FILEINFO_ALLOW_64, data) returning 0 lets the module use Seek64 and Tell64
 *   (when both are non-null); other selectors are never asked. data is null.
 * - The module never closes the file; the host does, after VwLocalDown has handed it back. */
typedef struct HostFile HostFile;
struct HostFile {
    void* slot0;
    int32_t (*Read)(HostFile* file, void* buf, uint32_t count, uint32_t* placed);
    void* slot2;
    int32_t (*Seek)(HostFile* file, int32_t origin, int32_t pos);
    int32_t (*Tell)(HostFile* file, uint32_t* pos);
    int32_t (*GetInfo)(HostFile* file, int32_t selector, void* data);
    void* slot6;
    int32_t (*Seek64)(HostFile* file, int32_t origin, int64_t pos); /* may be null */
    int32_t (*Tell64)(HostFile* file, int64_t* pos);                /* may be null */
};
WS_STATIC_ASSERT(offsetof(HostFile, Read) == 8, "HostFile.Read");
WS_STATIC_ASSERT(offsetof(HostFile, Seek) == 24, "HostFile.Seek");
WS_STATIC_ASSERT(offsetof(HostFile, Tell) == 32, "HostFile.Tell");
WS_STATIC_ASSERT(offsetof(HostFile, GetInfo) == 40, "HostFile.GetInfo");
WS_STATIC_ASSERT(offsetof(HostFile, Seek64) == 56, "HostFile.Seek64");
WS_STATIC_ASSERT(offsetof(HostFile, Tell64) == 64, "HostFile.Tell64");
WS_STATIC_ASSERT(sizeof(HostFile) == 72, "HostFile size");

/* The buffered input stream over a host file; made by VwLocalUp, ended by VwLocalDown.
 * Between operations: left <= valid <= bufSize and cur == buf + (valid - left). */
typedef struct WsStream {
    int32_t left;    /* buffered bytes not yet delivered */
    uint32_t valid;  /* bytes placed by the last refill */
    int64_t bufPos;  /* file offset of buf[0] */
    uint8_t* cur;    /* next byte to deliver */
    HostFile* file;  /* the host's, not owned */
    uint8_t* buf;    /* from the process heap */
    uint32_t bufSize;
} WsStream;
WS_STATIC_ASSERT(offsetof(WsStream, left) == 0, "WsStream.left");
WS_STATIC_ASSERT(offsetof(WsStream, valid) == 4, "WsStream.valid");
WS_STATIC_ASSERT(offsetof(WsStream, bufPos) == 8, "WsStream.bufPos");
WS_STATIC_ASSERT(offsetof(WsStream, cur) == 16, "WsStream.cur");
WS_STATIC_ASSERT(offsetof(WsStream, file) == 24, "WsStream.file");
WS_STATIC_ASSERT(offsetof(WsStream, buf) == 32, "WsStream.buf");
WS_STATIC_ASSERT(offsetof(WsStream, bufSize) == 40, "WsStream.bufSize");

/* One tab stop as handed to SOTabStopAdd; valid only during the call. */
typedef struct SoTabStop {
    int32_t stopType;  /* 1 left, 4 decimal */
    int32_t alignChar; /* 0, or 46 for a decimal stop */
    int32_t spare;     /* always 0 */
    int32_t stopPos;   /* twips */
} SoTabStop;
WS_STATIC_ASSERT(sizeof(SoTabStop) == 16, "SoTabStop size");
WS_STATIC_ASSERT(offsetof(SoTabStop, stopType) == 0, "SoTabStop.stopType");
WS_STATIC_ASSERT(offsetof(SoTabStop, alignChar) == 4, "SoTabStop.alignChar");
WS_STATIC_ASSERT(offsetof(SoTabStop, spare) == 8, "SoTabStop.spare");
WS_STATIC_ASSERT(offsetof(SoTabStop, stopPos) == 12, "SoTabStop.stopPos");

/* The host's file-information record. The module writes bytes 0-7 and the type name at 24,
 * at most 45 bytes in all; bytes 8-23 stay as the host left them. */
typedef struct VwFileInfo {
    uint32_t kind;        /* always 120 */
    uint32_t kindVersion; /* always 0x10100 */
    uint8_t hostData[16];
    char typeName[21];
} VwFileInfo;
WS_STATIC_ASSERT(offsetof(VwFileInfo, kind) == 0, "VwFileInfo.kind");
WS_STATIC_ASSERT(offsetof(VwFileInfo, kindVersion) == 4, "VwFileInfo.kindVersion");
WS_STATIC_ASSERT(offsetof(VwFileInfo, typeName) == 24, "VwFileInfo.typeName");

/* One entry of the exported file-type table VwWsOverlayId. */
typedef struct VwOverlayEntry {
    uint16_t fileTypeId;
    char marker; /* 'x' */
    char name[33];
} VwOverlayEntry;
WS_STATIC_ASSERT(sizeof(VwOverlayEntry) == 36, "VwOverlayEntry size");
WS_STATIC_ASSERT(offsetof(VwOverlayEntry, marker) == 2, "VwOverlayEntry.marker");
WS_STATIC_ASSERT(offsetof(VwOverlayEntry, name) == 3, "VwOverlayEntry.name");

/* One entry of the exported font table WsInit. */
typedef struct WsFontEntry {
    int64_t present; /* 1 for the 100 named fonts, 0 for the empty entries */
    const char* name;
} WsFontEntry;
WS_STATIC_ASSERT(sizeof(WsFontEntry) == 16, "WsFontEntry size");
WS_STATIC_ASSERT(offsetof(WsFontEntry, name) == 8, "WsFontEntry.name");

enum { WS_FILE_TYPES = 4, WS_FONT_ENTRIES = 200, WS_FONT_NAMES = 100 };

#ifdef __cplusplus
}
#endif

#endif
