// The lifecycle driver: one document from VwGetRtns to VwFreeProc, with the three stop modes.
#include "driver.h"

#include <array>
#include <cstring>

#include "recording_routines.h"

namespace wshost {

namespace {

// The installing calls of the lifecycle, through the entry table.
struct Document {
    // The Document only borrows the table and the routines, so both must outlive it; drive() keeps
    // the table in a local declared before it.
    const VwRtns& rtns;
    OutputRoutines& session;
    WsProc* proc = nullptr;
    WsStream* stream = nullptr;

    // VwAllocProc, VwLocalUp over file, the routines and the user values.
    DriveStatus begin(HostFile* file) {
        // A failed call leaves nothing to release: a null block returns at once, and a null stream
        // frees the block first. end() is therefore only for a Document whose begin() gave ok.
        proc = rtns.allocProc();
        if (proc == nullptr) return DriveStatus::noBlock;
        rtns.localUp(file, &stream, proc);
        if (stream == nullptr) {
            rtns.freeProc(proc);
            proc = nullptr;
            return DriveStatus::noStream;
        }
        // Needs the block, so it comes after allocProc. Being part of begin(), it also runs for
        // each new block that resume() makes.
        session.install(rtns.setSoRtn, rtns.setUser, proc);
        return DriveStatus::ok;
    }

    // VwLocalDown and VwFreeProc; gives the file object back.
    HostFile* end() {
        HostFile* file = nullptr;
        rtns.localDown(stream, &file);
        rtns.freeProc(proc);
        stream = nullptr;
        proc = nullptr;
        return file;
    }

    // Saves the resume point, ends block and stream, and resumes in new ones.
    DriveStatus resume() {
        // Both values are taken while the old block and stream exist, since end() gives them up.
        // They go back in only after begin() has made the new pair.
        std::array<uint8_t, WS_SAVE_SIZE> state{};
        int32_t pos = 0;
        rtns.getData(state.data(), proc);
        rtns.streamTell(stream, &pos);
        HostFile* file = end();
        const DriveStatus status = begin(file);
        if (status != DriveStatus::ok) return status;
        rtns.setData(state.data(), proc);
        rtns.streamSeek(stream, &pos);
        return DriveStatus::ok;
    }

    // VwStreamRead until the document has ended.
    DriveStatus readAll(StopMode stop, DriveResult& result) {
        for (;;) {
            // Clears the notes of the previous read. Otherwise a read that sends nothing would
            // still show the earlier call as its last one, and the loop would not end.
            session.beginRead();
            const int32_t returned = rtns.streamRead(stream, proc);
            ++result.reads;
            session.readReturned(returned);
            result.aborts = session.aborts();
            if (session.readEndedDocument()) {
                result.endedByAbort = session.readEndedWithAbort();
                return DriveStatus::ok;
            }
            // With StopMode::every this is skipped, and the loop reads on with the same block and
            // stream.
            if (stop == StopMode::resume) {
                const DriveStatus status = resume();
                if (status != DriveStatus::ok) return status;
            }
        }
    }
};

// The length is bounded by the array, so a name that fills it without a terminating zero is still
// copied whole and not overrun.
std::string typeName(const VwFileInfo& info) {
    return std::string(info.typeName, strnlen(info.typeName, sizeof info.typeName));
}

}  // namespace

int32_t breakResult(StopMode stop, int32_t kind) {
    const bool stops = stop != StopMode::never && kind == BREAK_PARAGRAPH;
    return stops ? BREAK_RESULT_STOP : 0;
}

DriveResult drive(const Module& module, HostFile* file, HostCalls& calls,
                  const DriveOptions& options) {
    RecordingSession session(calls, options.stop);
    RecordingSession::Active active(session);
    return drive(module, file, session, options);
}

DriveResult drive(const Module& module, HostFile* file, OutputRoutines& session,
                  const DriveOptions& options) {
    const ModuleApi& api = module.api();
    const VwRtns rtns = entryTable(api, options.tableVersion);
    Document doc{rtns, session};
    DriveResult result;
    result.status = doc.begin(file);
    if (result.status != DriveStatus::ok) return result;

    VwFileInfo info{};
    rtns.streamOpen(nullptr, options.fileType, nullptr, &info, doc.proc);
    result.typeName = typeName(info);
    rtns.streamSection(nullptr, doc.proc);
    result.status = doc.readAll(options.stop, result);
    // Reached when begin() failed inside resume(). It has already freed any block it got, so
    // streamClose and end() must not follow.
    if (result.status != DriveStatus::ok) return result;

    rtns.streamClose();
    doc.end();
    return result;
}

std::string fileTypeName(const Module& module, uint32_t fileType) {
    const ModuleApi& api = module.api();
    WsProc* proc = api.VwAllocProc();
    if (proc == nullptr) return "";
    VwFileInfo info{};
    api.VwStreamOpen(nullptr, fileType, nullptr, &info, proc);
    api.VwFreeProc(proc);
    return typeName(info);
}

}  // namespace wshost
