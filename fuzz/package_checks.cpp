// The checks on packages: the archive read from memory with libzip, each part parsed with
// libxml2, the names the parts give looked up among the entries.
#include "package_checks.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <map>
#include <memory>
#include <vector>

namespace wsfuzz {

namespace {

// Checks a package in memory and pulls the reader's text out of it. readEntries unpacks the
// archive into a vector that keeps archive order; Parts then parses each XML entry once and
// answers lookups by name. docxProblem and odtProblem first make sure the starting parts exist,
// because the attribute lookups that follow throw on an absent part. Problems travel up as
// strings, the first one found ending the check and "" meaning none. packageText skips those
// checks and parses just the main part.
constexpr std::string_view kOdtMimeType = "application/vnd.oasis.opendocument.text";
constexpr std::string_view kSoftHyphen = "\xC2\xAD";

// Owns copies of the name and data, so an entry outlives the archive it came from.
struct Entry {
    std::string name;
    std::string data;
    bool stored = false;
};

using ZipPtr = std::unique_ptr<zip_t, int (*)(zip_t*)>;
using XmlPtr = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

// The entries in archive order; a problem when the archive does not open or an entry does
// not read back whole.
std::string readEntries(std::string_view bytes, std::vector<Entry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from bytes, which must stay
    // alive until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // ZIP_CHECKCONS makes the open fail on headers that disagree with each other, not just on a
    // missing directory.
    ZipPtr zip(source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr,
               zip_close);
    // The message is copied here because zip_error_fini releases the storage behind it.
    std::string opened = zip ? "" : std::string("no zip archive: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    if (!zip) {
        // The archive takes over the source only when the open succeeds; after a failed open it
        // still belongs to this function.
        if (source != nullptr) zip_source_free(source);
        return opened;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        if (zip_stat_index(zip.get(), index, 0, &st) != 0)
            return "entry " + std::to_string(i) + " has no header";
        // The data is sized from the header up front so that zip_fread can fill it in one call. An
        // empty entry gives a read of 0 bytes, which counts as whole.
        Entry entry{st.name, std::string(st.size, '\0'), st.comp_method == ZIP_CM_STORE};
        zip_file_t* file = zip_fopen_index(zip.get(), index, 0);
        const bool whole = file != nullptr && zip_fread(file, entry.data.data(), st.size) ==
                                                  static_cast<zip_int64_t>(st.size);
        // Closed before the result is judged, so a short read does not leak the handle.
        if (file != nullptr) zip_fclose(file);
        if (!whole) return entry.name + " does not read back";
        entries.push_back(std::move(entry));
    }
    return "";
}

// Gives null for XML that is not well-formed. The options forbid network access, lift the parser's
// size limits and keep its messages off stderr, so the null result is what reports a failure.
XmlPtr parsed(const std::string& xml) {
    return XmlPtr(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
}

// Matches the local name whatever its prefix. An absent attribute and an empty one both give "".
// xmlGetProp returns a copy, which is why it is released with xmlFree.
std::string attribute(xmlNodePtr node, const char* name) {
    std::unique_ptr<xmlChar, void (*)(void*)> value(xmlGetProp(node, BAD_CAST name), xmlFree);
    return value ? reinterpret_cast<const char*>(value.get()) : "";
}

// The values of an attribute on every element of that local name, in document order.
void collectAttribute(xmlNodePtr node, const char* element, const char* name,
                      std::vector<std::string>& values) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (xmlStrcmp(node->name, BAD_CAST element) == 0) values.push_back(attribute(node, name));
        // Recursing after the element's own value is pushed puts a parent before its children and
        // those before its next sibling.
        collectAttribute(node->children, element, name, values);
    }
}

// The entries by name, each XML part parsed once.
class Parts {
  public:
    // A problem when an XML part is not well-formed.
    std::string read(const std::vector<Entry>& entries, Package kind) {
        for (const Entry& e : entries) {
            // ODT's mimetype is plain text. It is kept with a null document, so has() finds it but
            // attributes() must not be asked for it.
            const bool xml = !(kind == Package::odt && e.name == "mimetype");
            XmlPtr doc = xml ? parsed(e.data) : XmlPtr(nullptr, xmlFreeDoc);
            if (xml && !doc) return e.name + " is not well-formed XML";
            // emplace keeps the first entry when a name occurs twice; the later one is still
            // parsed, so it must be well-formed too.
            byName_.emplace(e.name, std::move(doc));
        }
        return "";
    }
    bool has(const std::string& name) const { return byName_.count(name) != 0; }
    // The values of an attribute in an XML part that is there.
    std::vector<std::string> attributes(const std::string& part, const char* element,
                                        const char* name) const {
        std::vector<std::string> values;
        // at() throws for a name that is not there, so callers run missingPart first.
        collectAttribute(xmlDocGetRootElement(byName_.at(part).get()), element, name, values);
        return values;
    }

  private:
    std::map<std::string, XmlPtr> byName_;
};

std::string missingPart(const Parts& parts, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (!parts.has(name)) return "no part " + name;
    return "";
}

// Relationship targets are relative to the folder of the part whose relationships they are.
std::string missingTarget(const Parts& parts, const std::string& relationships,
                          const std::string& folder) {
    // With folder "word/", a target "styles.xml" is looked up as "word/styles.xml"; with an empty
    // folder the target is the entry name itself.
    for (const std::string& target : parts.attributes(relationships, "Relationship", "Target"))
        if (!parts.has(folder + target)) return relationships + " names no part " + target;
    return "";
}

std::string docxProblem(const Parts& parts) {
    if (std::string p = missingPart(parts, {"[Content_Types].xml", "_rels/.rels",
                                            "word/document.xml", "word/_rels/document.xml.rels"});
        !p.empty())
        return p;
    // Part names start with a slash and entry names do not, so "/word/document.xml" is looked up
    // as "word/document.xml". The empty test comes first because name[0] and substr(1) need a
    // character.
    for (const std::string& name : parts.attributes("[Content_Types].xml", "Override", "PartName"))
        if (name.empty() || name[0] != '/' || !parts.has(name.substr(1)))
            return "a content type for no part: " + name;
    if (std::string p = missingTarget(parts, "_rels/.rels", ""); !p.empty()) return p;
    return missingTarget(parts, "word/_rels/document.xml.rels", "word/");
}

std::string odtProblem(const std::vector<Entry>& entries, const Parts& parts) {
    // This needs the entry vector rather than parts, whose map has lost the archive order and the
    // compression method.
    if (entries.empty() || entries[0].name != "mimetype" || !entries[0].stored ||
        entries[0].data != kOdtMimeType)
        return "no stored mimetype first";
    if (std::string p = missingPart(parts, {"META-INF/manifest.xml", "content.xml", "styles.xml"});
        !p.empty())
        return p;
    for (const std::string& path :
         parts.attributes("META-INF/manifest.xml", "file-entry", "full-path"))
        if (path != "/" && !parts.has(path)) return "the manifest names no part " + path;
    return "";
}

bool isElement(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

// The text of every node under node; inside only that of elements named element, or all
// of it when element is null.
void collectText(xmlNodePtr node, const char* element, std::string& text) {
    // A null element means "take all text". Only the recursion below a match switches to null, so
    // the match's siblings are still filtered: in a DOCX paragraph, text directly under a run is
    // skipped and text under its "t" is taken.
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE && element == nullptr)
            text += reinterpret_cast<const char*>(node->content);
        const bool inside = element != nullptr && isElement(node, element);
        collectText(node->children, inside ? nullptr : element, text);
    }
}

// what must not be empty, or the loop would never end. The search resumes at the cut because the
// following text has moved there. A match formed across the cut from an earlier start stays:
// erasing "ab" from "aabb" leaves "ab".
void eraseAll(std::string& text, std::string_view what) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

}  // namespace

std::string packageText(Package kind, std::string_view bytes) {
    std::vector<Entry> entries;
    // An unreadable archive gives the same "" as a document without text; packageProblem is what
    // tells them apart.
    if (!readEntries(bytes, entries).empty()) return "";
    const std::string main = kind == Package::docx ? "word/document.xml" : "content.xml";
    std::string text;
    for (const Entry& e : entries) {
        if (e.name != main) continue;
        const XmlPtr doc = parsed(e.data);
        if (!doc) return "";
        // Only a body directly under the root counts, which leaves out text elsewhere in the part,
        // such as ODT's automatic styles.
        for (xmlNodePtr n = xmlDocGetRootElement(doc.get())->children; n != nullptr; n = n->next)
            if (isElement(n, "body"))
                collectText(n->children, kind == Package::docx ? "t" : nullptr, text);
    }
    if (kind == Package::odt) eraseAll(text, kSoftHyphen);
    return text;
}

std::string packageProblem(Package kind, std::string_view bytes) {
    std::vector<Entry> entries;
    // The order matters: the structure checks need parsed parts, and those need entries that were
    // read whole.
    if (std::string problem = readEntries(bytes, entries); !problem.empty()) return problem;
    Parts parts;
    if (std::string problem = parts.read(entries, kind); !problem.empty()) return problem;
    return kind == Package::docx ? docxProblem(parts) : odtProblem(entries, parts);
}

}  // namespace wsfuzz
