// What every DOCX and ODT package must be, whatever the document: checks for the renderer
// fuzz target and its tests. Built only where libzip and libxml2 are.
#pragma once

#include <string>
#include <string_view>

namespace wsfuzz {

enum class Package { docx, odt };

// What is wrong with bytes as a package of that kind; "" when nothing is. It must open as a
// zip archive whose entries all read back, every entry but ODT's mimetype must be well-formed
// XML, the parts a reader starts from must be there and so must every part those name: the
// content types' overrides and both relationship files' targets for DOCX, the manifest's
// entries for ODT, whose mimetype must come first, stored, with the text document's type.
std::string packageProblem(Package kind, std::string_view bytes);

// The characters a reader sees in the main part's body: DOCX's text elements, ODT's text
// nodes less the soft hyphens it writes as characters; "" for a package without that part.
std::string packageText(Package kind, std::string_view bytes);

}  // namespace wsfuzz
