// The checks the renderer fuzz target applies: each finds the fault it is for, and passes
// what the renderers write for a real document.
#include "render_checks.h"

#include <gtest/gtest.h>

namespace {

using wsfuzz::Rendering;
using wsfuzz::renderingProblem;

// Some rows fail on one detail only. The group closed twice has two opening and two closing
// braces, so equal totals are not enough: its depth runs 1, 0, -1, 0, and the dip below zero is
// the fault. The character cut short is the first two bytes of the three-byte \xe2\x94\x80 that
// the accepted text below holds whole.
TEST(RenderChecks, EachFaultIsFound) {
    const struct {
        const char* name;
        Rendering kind;
        std::string out;
    } faults[] = {
        {"a control byte", Rendering::text, "text\x1b[2J\n"},
        {"a tab", Rendering::text, "a\tb\n"},
        {"a lone continuation byte", Rendering::text, "caf\xa9\n"},
        {"an overlong encoding", Rendering::text, "\xc0\xaf"},
        {"a surrogate", Rendering::text, "\xed\xa0\x80"},
        {"a character cut short", Rendering::text, "\xe2\x94"},
        {"a script element", Rendering::html, "<p>x</p><script>alert(1)</script>"},
        {"an image", Rendering::html, "<p><img src=x onerror=alert(1)></p>"},
        {"a group left open", Rendering::rtf, "{\\rtf1 {\\b x}"},
        {"a group closed twice", Rendering::rtf, "{\\rtf1 x}}{"},
        {"no group", Rendering::rtf, "\\rtf1 x"},
        {"a byte above 7 bits", Rendering::rtf, "{\\rtf1 caf\xc3\xa9}"},
        {"a raw HTML block", Rendering::markdown, "<div>\nx\n</div>\n"},
        {"inline raw HTML", Rendering::markdown, "a <img src=x> b\n"},
        {"an attribute on a known element", Rendering::markdown, "a <u onclick=x>b</u>\n"},
        {"an empty PDF", Rendering::pdf, ""},
        {"a PDF without its header", Rendering::pdf, "1 0 obj\n<<>>\nendobj\n%%EOF\n"},
        {"a PDF cut short", Rendering::pdf, "%PDF-1.5\n1 0 obj\n<<>>\nend"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        // An empty string means no problem was found. The wording of a problem is not compared, so
        // a new row should hold a single fault, or another check may answer for it.
        EXPECT_NE(renderingProblem(f.kind, f.out), "");
    }
}

// These rows come close to the faults above. In the RTF row escaped braces leave the depth alone,
// and the brace after the escaped backslash still closes its group: 1, 2, 1, 0.
TEST(RenderChecks, WhatTheRenderersWriteIsAccepted) {
    const struct {
        const char* name;
        Rendering kind;
        // A std::string keeps the zero byte in the PDF row, which is appended as a char because a
        // literal converted to a string would end there.
        std::string out;
    } good[] = {
        {"text", Rendering::text, "Caf\xc3\xa9 \xe2\x94\x80\xe2\x94\x80 \xf0\x9f\x98\x80\n"},
        {"html", Rendering::html,
         "<!DOCTYPE html>\n<html><head><title>a &lt;b&gt;</title></head><body><p class=\"p0\">"
         "<b>x</b><br><span class=\"tab\">y</span></p></body></html>\n"},
        {"rtf", Rendering::rtf, "{\\rtf1 {\\b x\\} \\{ \\\\}\\par\n}"},
        {"markdown", Rendering::markdown, "**bold** <u>under</u> x<sup>2</sup> \\<script\\>\n"},
        {"pdf", Rendering::pdf, std::string("%PDF-1.5\n%\xb5\xed\n") + '\0' + "binary\n%%EOF\n"},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.name);
        // Comparing with the empty string prints the reported problem when a row is refused.
        EXPECT_EQ(renderingProblem(g.kind, g.out), "");
    }
}

}  // namespace
