// The checks the renderer fuzz target applies to packages: each finds the fault it is for in
// an otherwise sound package, and passes what the renderers write.
#include "package_checks.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "render_script.h"

namespace {

using wsfuzz::Package;
using wsfuzz::packageProblem;
using wsfuzz::packageText;
using wstest::para;

// Renders one paragraph that mixes plain and bold text, a tab, a note and an ampersand, under a
// left and a decimal tab stop. The faults are made in this package, and the last text check
// expects "a1.5 & after" from it, so a change to the runs has to be carried over there.
std::string rendered(Package kind) {
    const std::vector<wstest::Block> blocks = {
        para({{"", "a"}, {"T", ""}, {"b", "1.5"}, {"n", "the note"}, {"", " & after"}},
             wstest::withTabs({{1440, false}, {2880, true}}, 720))};
    return wstest::render(
        kind == Package::docx ? wsread::makeDocxRenderer : wsread::makeOdtRenderer, blocks);
}

// The stored flag travels with the data so that archive() can write an entry with the same
// compression choice it was read with.
struct Entry {
    std::string name;
    std::string data;
    bool stored = false;
};
using Entries = std::vector<Entry>;

// Lists the entries in archive order, which the mimetype checks depend on. The source only borrows
// bytes (the 0 asks libzip not to free them), so bytes has to outlive the zip handle.
Entries entriesOf(const std::string& bytes) {
    Entries entries;
    zip_t* zip = zip_open_from_source(
        zip_source_buffer_create(bytes.data(), bytes.size(), 0, nullptr), ZIP_RDONLY, nullptr);
    // The null test in the condition turns an archive that does not open into an empty list.
    for (zip_int64_t i = 0; zip != nullptr && i < zip_get_num_entries(zip, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_index(zip, index, 0, &st);
        // st.name points into memory the archive owns. Copying it into a std::string lets the
        // entry outlive zip_close.
        Entry entry{st.name, std::string(st.size, '\0'), st.comp_method == ZIP_CM_STORE};
        zip_file_t* file = zip_fopen_index(zip, index, 0);
        zip_fread(file, entry.data.data(), st.size);
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    if (zip != nullptr) zip_close(zip);
    return entries;
}

// A zip archive of the entries in their order, built in memory.
std::string archive(const Entries& entries) {
    // The new archive is written into a growing memory buffer. zip_close gives up the archive's
    // reference to that source, so the extra one taken by zip_source_keep is what leaves the
    // written bytes readable afterwards.
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    zip_source_keep(out);
    zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
    for (const Entry& e : entries) {
        // libzip reads the entry data only when the archive is closed, and it is lent here, not
        // copied. The loop therefore refers to the caller's entries, which have to stay unchanged
        // until zip_close.
        const zip_int64_t index = zip_file_add(
            zip, e.name.c_str(), zip_source_buffer(zip, e.data.data(), e.data.size(), 0), 0);
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                 e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The archive is written out at this point; before it, the buffer behind out has nothing to
    // read.
    zip_close(zip);
    std::string bytes;
    zip_stat_t st;
    // If the size or the data cannot be had, bytes stays empty.
    if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
        bytes.resize(st.size);
        zip_source_read(out, bytes.data(), st.size);
        zip_source_close(out);
    }
    zip_source_free(out);
    return bytes;
}

// The package rendered for kind with edit made to its entries.
std::string edited(Package kind, const std::function<void(Entries&)>& edit) {
    // Because the archive is built anew, its sizes and checksums agree with the edited data, and
    // the edit is the only fault a check can meet.
    Entries entries = entriesOf(rendered(kind));
    edit(entries);
    return archive(entries);
}

// The name is captured by value because the returned function runs after the argument is gone. A
// name that no entry has changes nothing.
std::function<void(Entries&)> without(const std::string& name) {
    return [name](Entries& entries) {
        std::erase_if(entries, [&](const Entry& e) { return e.name == name; });
    };
}

// Changes the data alone: place and stored flag stay. So the "text/plain" mimetype is still first
// and stored, and only its content is wrong.
std::function<void(Entries&)> replaced(const std::string& name, const std::string& data) {
    return [name, data](Entries& entries) {
        for (Entry& e : entries)
            if (e.name == name) e.data = data;
    };
}

TEST(PackageChecks, EachFaultIsFound) {
    const std::string odt = rendered(Package::odt);
    // The two rows with their own lambdas count on mimetype being entry 0: one clears its stored
    // flag, the other turns the order m, a, b into a, b, m. Cutting the archive in half removes
    // the central directory, which a zip file keeps at its end.
    const struct {
        const char* name;
        Package kind;
        std::string bytes;
        std::string problem;  // the start of what the check says
    } faults[] = {
        {"no archive", Package::docx, "PK\x03\x04 not really", "no zip archive"},
        {"an archive cut short", Package::odt, odt.substr(0, odt.size() / 2), "no zip archive"},
        {"a main part not well-formed", Package::docx,
         edited(Package::docx, replaced("word/document.xml", "<w:document><w:body>")),
         "word/document.xml is not well-formed"},
        {"a bare ampersand", Package::odt,
         edited(Package::odt, replaced("content.xml", "<a>x & y</a>")),
         "content.xml is not well-formed"},
        {"no content types", Package::docx, edited(Package::docx, without("[Content_Types].xml")),
         "no part [Content_Types].xml"},
        {"a content type for a part not there", Package::docx,
         edited(Package::docx, without("word/fontTable.xml")),
         "a content type for no part: /word/fontTable.xml"},
        {"a relationship to a part not there", Package::docx,
         edited(Package::docx,
                replaced("word/_rels/document.xml.rels",
                         "<Relationships><Relationship Id=\"rId1\" Target=\"missing.xml\"/>"
                         "</Relationships>")),
         "word/_rels/document.xml.rels names no part missing.xml"},
        {"no mimetype", Package::odt, edited(Package::odt, without("mimetype")),
         "no stored mimetype first"},
        {"the mimetype compressed", Package::odt,
         edited(Package::odt, [](Entries& e) { e[0].stored = false; }), "no stored mimetype first"},
        {"the mimetype last", Package::odt,
         edited(Package::odt, [](Entries& e) { std::rotate(e.begin(), e.begin() + 1, e.end()); }),
         "no stored mimetype first"},
        {"the wrong mimetype", Package::odt,
         edited(Package::odt, replaced("mimetype", "text/plain")), "no stored mimetype first"},
        {"a manifest entry for a part not there", Package::odt,
         edited(Package::odt, without("meta.xml")), "the manifest names no part meta.xml"},
        {"no styles", Package::odt, edited(Package::odt, without("styles.xml")),
         "no part styles.xml"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        // Only the start is compared, so a check may add detail after it; the message prints the
        // whole answer.
        EXPECT_TRUE(packageProblem(f.kind, f.bytes).starts_with(f.problem))
            << packageProblem(f.kind, f.bytes);
    }
}

// The counterpart of the fault table: if reading and rebuilding an archive broke something by
// itself, a row there could fail for the wrong reason.
TEST(PackageChecks, WhatTheRenderersWriteIsAccepted) {
    for (const Package kind : {Package::docx, Package::odt}) {
        EXPECT_EQ(packageProblem(kind, rendered(kind)), "");
        // Built again entry by entry, as the faults above are, it is still accepted.
        EXPECT_EQ(packageProblem(kind, edited(kind, [](Entries&) {})), "");
    }
}

TEST(PackageChecks, TextIsWhatAReaderSees) {
    // Markup characters as characters, a soft hyphen as no character, a note elsewhere.
    const std::vector<wstest::Block> blocks = {
        para({{"", "a<b>&c"}, {"T", ""}, {"b", "hy"}, {"H", ""}, {"", "phen"}})};
    for (const Package kind : {Package::docx, Package::odt}) {
        const std::string bytes = wstest::render(
            kind == Package::docx ? wsread::makeDocxRenderer : wsread::makeOdtRenderer, blocks);
        // The tab and the change to bold add no character, so "&c" and "hy" stand side by side.
        EXPECT_EQ(packageText(kind, bytes), "a<b>&chyphen");
        // A package that cannot be opened gives empty text, not the part that could still be read.
        EXPECT_EQ(packageText(kind, bytes.substr(0, bytes.size() / 2)), "");
    }
    EXPECT_EQ(packageText(Package::docx, rendered(Package::docx)), "a1.5 & after");
}

}  // namespace
