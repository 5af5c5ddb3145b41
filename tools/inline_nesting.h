// Opening and closing inline elements around a sequence of items so that they always nest.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "document_events.h"

namespace wsread {

template <class Element>
struct NestingStep {
    enum Kind { open, close, item } kind;
    Element element;  // open, close: the element
    size_t index;     // item: its index
};

// wanted[k]: the elements item k is inside, in the order preferred when they last equally
// long. At each item the open elements it does not want are closed, with all opened inside
// them; the wanted ones not open are opened, the longest lasting outermost, so that few are
// closed and reopened.
template <class Element>
std::vector<NestingStep<Element>> nestElements(const std::vector<std::vector<Element>>& wanted) {
    const size_t count = wanted.size();
    const auto position = [&](size_t k, const Element& e) {
        return static_cast<size_t>(std::find(wanted[k].begin(), wanted[k].end(), e) -
                                   wanted[k].begin());
    };
    // lastsUntil[k][i]: the first item after k that no longer wants wanted[k][i].
    std::vector<std::vector<size_t>> lastsUntil(count);
    for (size_t k = count; k-- > 0;) {
        for (const Element& e : wanted[k]) {
            const bool goesOn = k + 1 < count && position(k + 1, e) < wanted[k + 1].size();
            lastsUntil[k].push_back(goesOn ? lastsUntil[k + 1][position(k + 1, e)] : k + 1);
        }
    }
    std::vector<NestingStep<Element>> steps;
    std::vector<Element> open;
    const std::vector<Element> none;
    for (size_t k = 0; k <= count; ++k) {
        const std::vector<Element>& now = k < count ? wanted[k] : none;
        const auto wants = [&](const Element& e) {
            return std::find(now.begin(), now.end(), e) != now.end();
        };
        size_t keep = 0;
        while (keep < open.size() && wants(open[keep])) ++keep;
        while (open.size() > keep) {
            steps.push_back({NestingStep<Element>::close, open.back(), 0});
            open.pop_back();
        }
        if (k == count) break;
        std::vector<Element> add;
        for (const Element& e : now)
            if (std::find(open.begin(), open.end(), e) == open.end()) add.push_back(e);
        std::stable_sort(add.begin(), add.end(), [&](const Element& a, const Element& b) {
            return lastsUntil[k][position(k, a)] > lastsUntil[k][position(k, b)];
        });
        for (const Element& e : add) {
            steps.push_back({NestingStep<Element>::open, e, 0});
            open.push_back(e);
        }
        steps.push_back({NestingStep<Element>::item, Element{}, k});
    }
    return steps;
}

// The elements a run's attribute flags put it inside, in the order they nest when they last
// equally long. Element names the renderer's own elements, which include these five.
template <class Element>
std::vector<Element> flagElements(const RunStyle& style) {
    const std::array<std::pair<bool, Element>, 5> flags{{
        {style.bold, Element::bold},
        {style.italic, Element::italic},
        {style.underline, Element::underline},
        {style.superscript, Element::superscript},
        {style.subscript, Element::subscript},
    }};
    std::vector<Element> elements;
    for (const auto& [on, element] : flags)
        if (on) elements.push_back(element);
    return elements;
}

}  // namespace wsread
