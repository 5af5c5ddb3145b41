/* The module's C interface: its exported entry points and data, and the entry table.
 *
 * A host loads libwsread.so, resolves these names, and drives one document like this:
 *   VwGetRtns -> VwAllocProc -> VwLocalUp -> VwSetSoRtn (each routine) -> VwSetUser
 *   -> VwStreamOpen -> VwStreamSection -> VwStreamRead (until the document break)
 *   -> VwStreamClose -> VwLocalDown -> VwFreeProc.
 * Every entry point works only on the block and stream it is given; blocks of different
 * documents may be used from different threads, calls on one block must not overlap. The
 * module keeps no writable global data; the host libraries it calls (memory, options) are
 * thread-safe.
 * Arguments documented as 16-bit are taken as 32-bit parameters of which only the low 16
 * bits count.
 * Pass tableVersion 30 to VwGetRtns: it fills every slot a current host uses.
 * Characters arrive at SOCharOut as code page 437 values (32..255); a host converts them to
 * its own character set. */
#ifndef WSREAD_WSREAD_H
#define WSREAD_WSREAD_H

#include "wsread/ids.h"
#include "wsread/records.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(WSREAD_BUILDING_MODULE)
#define WS_EXPORT __attribute__((visibility("default")))
#else
#define WS_EXPORT
#endif

/* Host output routines, by id (RTN_ in ids.h); every one receives user1 and user2 last, as
 * VwSetUser stored them.
 * SOCharOut: one character, a code page 437 value.
 * SOSpecialOut: SPECIAL_TAB a tab, SPECIAL_CODE_3 a soft hyphen, SPECIAL_CODE_4 a line
 *   break inside the paragraph.
 * SOFontSizeSet: the size in half-points.
 * SOTabStopAdd: one stop of the list PROP_TABS_BEGIN and PROP_TABS_END bracket.
 * SOBreakOut: BREAK_PARAGRAPH or BREAK_DOCUMENT; the second argument is always 0.
 * SOSectionKindSet: (0, 0, 0) once, from VwStreamSection.
 * SOAbort: ABORT_SEEK when a skip over the document failed; reading ends.
 * SOFontSelect: a font number, an index into the WsInit table.
 * SOLineSpacingSet: mode SPACING_LINES (value in lines) or SPACING_TWIPS (value in twips).
 * SOEmbedBegin, SOEmbedEnd: embedded text begins (EMBED_TAG, its offset) and ends.
 * SOPropertySet: a PROP_ selector with its values: PROP_CHAR_ATTR (ATTR_ id, 1 on or 0 off),
 *   PROP_ALIGN (ALIGN_ value), PROP_INDENTS (left, right from the text area's right edge,
 *   first line; twips), PROP_TABS_BEGIN and PROP_TABS_END around a tab stop list. */
typedef void (*SOCharOutFn)(int32_t code, uint64_t user1, uint64_t user2);
typedef void (*SOSpecialOutFn)(int32_t code, uint64_t user1, uint64_t user2);
typedef void (*SOFontSizeSetFn)(uint16_t halfPoints, uint64_t user1, uint64_t user2);
typedef void (*SOTabStopAddFn)(const SoTabStop* stop, uint64_t user1, uint64_t user2);
/* Returns 1 (low 16 bits) to ask the reader to stop after a paragraph break. */
typedef int32_t (*SOBreakOutFn)(int32_t kind, int32_t zero, uint64_t user1, uint64_t user2);
typedef void (*SOSectionKindSetFn)(int32_t a, int32_t b, int32_t c, uint64_t user1,
                                   uint64_t user2);
typedef void (*SOAbortFn)(int32_t code, uint64_t user1, uint64_t user2);
typedef void (*SOFontSelectFn)(uint16_t fontId, uint64_t user1, uint64_t user2);
typedef void (*SOLineSpacingSetFn)(int32_t mode, int32_t value, int32_t c, int32_t d,
                                   uint64_t user1, uint64_t user2);
typedef void (*SOEmbedBeginFn)(int32_t tag, int32_t offset, int32_t c, uint64_t user1,
                               uint64_t user2);
typedef void (*SOEmbedEndFn)(int32_t tag, int32_t d, uint64_t user1, uint64_t user2);
typedef void (*SOPropertySetFn)(int32_t selector, int32_t a, int32_t b, int32_t c,
                                uint64_t user1, uint64_t user2);

/* Entry point types, as found in the entry table. */
typedef int32_t (*VwStreamOpenFn)(void* ignored, uint32_t fileTypeId, void* ignored2,
                                  VwFileInfo* info, WsProc* proc);
typedef int32_t (*VwStreamSectionFn)(void* ignored, WsProc* proc);
typedef int32_t (*VwStreamReadFn)(WsStream* stream, WsProc* proc);
typedef int32_t (*VwStreamTellFn)(WsStream* stream, int32_t* posOut);
typedef int32_t (*VwStreamSeekFn)(WsStream* stream, const int32_t* posIn);
typedef int32_t (*VwGetInfoFn)(void* out, uint32_t selector);
typedef void (*VwGetDataFn)(void* saveOut, WsProc* proc);
typedef void (*VwSetDataFn)(const void* saveIn, WsProc* proc);
typedef void (*VwLocalUpFn)(HostFile* file, WsStream** streamOut, WsProc* proc);
typedef void (*VwLocalDownFn)(WsStream* stream, HostFile** fileOut);
typedef WsProc* (*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(WsProc* proc);
typedef void (*VwSetUserFn)(uint64_t user1, uint64_t user2, WsProc* proc);
typedef void (*VwSetSoRtnFn)(uint32_t id, SoRoutine routine, WsProc* proc);
typedef void (*VwIgnoredFn)(void);
typedef int32_t (*VwDoSpecialFn)(void);
typedef struct VwRtns VwRtns;
typedef void (*VwGetRtnsFn)(VwRtns* rtns, uint32_t tableVersion);

/* The host's entry table: 36 slots of 8 bytes. Which slots VwGetRtns writes depends on the
 * table version; slots it does not write keep the host's contents. */
struct VwRtns {
    VwStreamOpenFn streamOpen;       /* 0 */
    VwStreamSectionFn streamSection; /* 1 */
    VwStreamReadFn streamRead;       /* 2 */
    VwStreamTellFn streamTell;       /* 3 */
    VwStreamSeekFn streamSeek;       /* 4 */
    VwGetInfoFn getInfo;             /* 5 */
    VwGetDataFn getData;             /* 6 */
    VwSetDataFn setData;             /* 7 */
    VwLocalUpFn localUp;             /* 8 */
    VwLocalDownFn localDown;         /* 9 */
    VwAllocProcFn allocProc;         /* 10 */
    VwFreeProcFn freeProc;           /* 11 */
    VwSetUserFn setUser;             /* 12 */
    VwSetSoRtnFn setSoRtn;           /* 13 */
    VwIgnoredFn streamClose;         /* 14 */
    void* null15[2];                 /* 15, 16: null from version 1 */
    VwIgnoredFn streamReadRecord;    /* 17 */
    VwDoSpecialFn doSpecial;         /* 18: from version 19 */
    void* null19[4];                 /* 19-22: null from version 23 */
    void* null23[11];                /* 23-33: null from version 30 */
    void* null34[2];                 /* 34, 35: always null */
};
WS_STATIC_ASSERT(sizeof(VwRtns) == 288, "VwRtns size");
WS_STATIC_ASSERT(offsetof(VwRtns, streamClose) == 112, "VwRtns slot 14");
WS_STATIC_ASSERT(offsetof(VwRtns, null15) == 120, "VwRtns slot 15");
WS_STATIC_ASSERT(offsetof(VwRtns, streamReadRecord) == 136, "VwRtns slot 17");
WS_STATIC_ASSERT(offsetof(VwRtns, doSpecial) == 144, "VwRtns slot 18");
WS_STATIC_ASSERT(offsetof(VwRtns, null19) == 152, "VwRtns slot 19");
WS_STATIC_ASSERT(offsetof(VwRtns, null23) == 184, "VwRtns slot 23");
WS_STATIC_ASSERT(offsetof(VwRtns, null34) == 272, "VwRtns slot 34");

/* Fills the host's entry table according to tableVersion. */
WS_EXPORT void VwGetRtns(VwRtns* rtns, uint32_t tableVersion);
/* Creates a zero-filled block through the host's allocator; null when none was granted. */
WS_EXPORT WsProc* VwAllocProc(void);
/* Releases a block made by VwAllocProc; the address is invalid afterwards. */
WS_EXPORT void VwFreeProc(WsProc* proc);
/* Wraps the host file in a buffered stream (null through streamOut when the heap refuses)
 * and resets every routine slot to SODummy. The buffer size is host option 112 in KiB. */
WS_EXPORT void VwLocalUp(HostFile* file, WsStream** streamOut, WsProc* proc);
/* Frees a stream made by VwLocalUp and hands its file object back through fileOut. */
WS_EXPORT void VwLocalDown(WsStream* stream, HostFile** fileOut);
/* Installs a host output routine by id; null installs SODummy; id 121 also fills id 4. */
WS_EXPORT void VwSetSoRtn(uint32_t id, SoRoutine routine, WsProc* proc);
/* Stores the two values every output routine receives last. */
WS_EXPORT void VwSetUser(uint64_t user1, uint64_t user2, WsProc* proc);
/* Accepts anything, does nothing: the routine of every id the host did not install. */
WS_EXPORT void SODummy(void);
/* These four do nothing. */
WS_EXPORT void VwStreamClose(void);
WS_EXPORT void VwStreamReadRecord(void);
WS_EXPORT void VwGetSectionDataFunc(void);
WS_EXPORT void VwSetSectionDataFunc(void);
/* Does nothing and returns 0. */
WS_EXPORT int32_t VwDoSpecial(void);
/* Answers a fixed question by selector; 1 when answered, 0 (buffer untouched) otherwise. */
WS_EXPORT int32_t VwGetInfo(void* out, uint32_t selector);
/* Stores the stream's 32-bit position at posOut; returns 0. */
WS_EXPORT int32_t VwStreamTell(WsStream* stream, int32_t* posOut);
/* Moves the stream to the 32-bit position at posIn; 0, or -1 when the host's seek failed. */
WS_EXPORT int32_t VwStreamSeek(WsStream* stream, const int32_t* posIn);
/* Names the file type in info (may be null) and resets the reader state; returns 0. */
WS_EXPORT int32_t VwStreamOpen(void* ignored, uint32_t fileTypeId, void* ignored2,
                               VwFileInfo* info, WsProc* proc);
/* Sends SOSectionKindSet(0, 0, 0); returns 0. */
WS_EXPORT int32_t VwStreamSection(void* ignored, WsProc* proc);
/* Copy the 840-byte reader state out of / into the block. */
WS_EXPORT void VwGetData(void* saveOut, WsProc* proc);
WS_EXPORT void VwSetData(const void* saveIn, WsProc* proc);
/* Announces the formatting state, then decodes the document until the end, a stop the break
 * routine asked for after a paragraph, or a failed skip. Returns 0. */
WS_EXPORT int32_t VwStreamRead(WsStream* stream, WsProc* proc);

/* The four file types read: id, 'x', name. */
WS_EXPORT extern const VwOverlayEntry VwWsOverlayId[WS_FILE_TYPES];
/* 100 font names, then 100 empty entries; for the host, never read by the module. */
WS_EXPORT extern const WsFontEntry WsInit[WS_FONT_ENTRIES];
/* Points at an empty string followed by the version marker. */
WS_EXPORT extern const char* const version;

#ifdef __cplusplus
}
#endif

#endif
