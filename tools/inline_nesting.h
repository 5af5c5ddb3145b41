// Opening and closing inline elements around a sequence of items so that they always nest.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace wsread {

// The elements one item is inside: a font and the five attributes at most.
template <class Element>
class ElementSet {
  public:
    static constexpr size_t kMost = 6;
    void push(const Element& e) { elements_[size_++] = e; }
    void pop() { --size_; }
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Element& operator[](size_t i) const { return elements_[i]; }
    const Element& back() const { return elements_[size_ - 1]; }
    const Element* begin() const { return elements_.data(); }
    const Element* end() const { return elements_.data() + size_; }
    Element* begin() { return elements_.data(); }
    Element* end() { return elements_.data() + size_; }
    // Where e stands in the set; size() when it is not in it.
    size_t position(const Element& e) const {
        return static_cast<size_t>(std::find(begin(), end(), e) - begin());
    }
    bool operator==(const ElementSet& other) const {
        return std::equal(begin(), end(), other.begin(), other.end());
    }

  private:
    std::array<Element, kMost> elements_{};
    size_t size_ = 0;
};

enum class NestingStep { open, close, item };

// wanted[k]: the elements item k is inside, in the order preferred when they last equally
// long. At each item the open elements it does not want are closed, with all opened inside
// them; the wanted ones not open are opened, the longest lasting outermost, so that few are
// closed and reopened. Each step goes to step(kind, element, index): the element opened or
// closed, or the index of the item. lastsUntil is room the caller keeps from call to call.
template <class Element, class Step>
void nestElements(std::span<const ElementSet<Element>> wanted, std::vector<size_t>& lastsUntil,
                  Step&& step) {
    constexpr size_t kMost = ElementSet<Element>::kMost;
    const size_t count = wanted.size();
    // lastsUntil[k * kMost + i]: the first item after k that no longer wants wanted[k][i].
    lastsUntil.resize(count * kMost);
    for (size_t k = count; k-- > 0;) {
        for (size_t i = 0; i < wanted[k].size(); ++i) {
            const size_t next = k + 1 < count ? wanted[k + 1].position(wanted[k][i]) : 0;
            const bool goesOn = k + 1 < count && next < wanted[k + 1].size();
            lastsUntil[k * kMost + i] = goesOn ? lastsUntil[(k + 1) * kMost + next] : k + 1;
        }
    }
    ElementSet<Element> open;
    const ElementSet<Element> none;
    for (size_t k = 0; k <= count; ++k) {
        const ElementSet<Element>& now = k < count ? wanted[k] : none;
        size_t keep = 0;
        while (keep < open.size() && now.position(open[keep]) < now.size()) ++keep;
        while (open.size() > keep) {
            step(NestingStep::close, open.back(), size_t{0});
            open.pop();
        }
        if (k == count) break;
        ElementSet<Element> add;
        for (const Element& e : now)
            if (open.position(e) == open.size()) add.push(e);
        // Longest lasting first, the wanted order among equals: a stable insertion sort, as
        // a set holds a few elements.
        const auto lasts = [&](const Element& e) {
            return lastsUntil[k * kMost + now.position(e)];
        };
        for (size_t i = 1; i < add.size(); ++i)
            for (size_t j = i; j > 0 && lasts(add.begin()[j]) > lasts(add.begin()[j - 1]); --j)
                std::swap(add.begin()[j], add.begin()[j - 1]);
        for (const Element& e : add) {
            step(NestingStep::open, e, size_t{0});
            open.push(e);
        }
        step(NestingStep::item, Element{}, k);
    }
}

}  // namespace wsread
