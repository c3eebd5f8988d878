// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A trojan's cleaning instructions, packed into one buffer. A full table holds 251,001 of them
// and the lines of one trojan mostly share long beginnings ("HKLM\Software\...\Key1",
// "...\Key2"), so each text is kept as how it differs from the one before.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "registry/registry.h"

namespace velmora {

// One cleaning instruction. The trojan table fills id, target and param; the clean list also
// fills root and rootname.
struct tcleanrec {
    uint8_t id = 0;
    platform::RegRoot root = platform::RegRoot::None;
    std::string rootname;
    std::string target;
    std::string param;
};

class CleanerList {
  public:
    // Reads the records back one by one; the record it points to changes as it moves.
    class const_iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = tcleanrec;
        using difference_type = std::ptrdiff_t;
        using pointer = const tcleanrec*;
        using reference = const tcleanrec&;

        const_iterator() = default;
        const tcleanrec& operator*() const { return current_; }
        const tcleanrec* operator->() const { return &current_; }
        const_iterator& operator++();
        void operator++(int) { ++*this; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.at_ == b.at_;
        }

      private:
        friend class CleanerList;
        const_iterator(const std::string* bytes, size_t at);
        void decode();

        const std::string* bytes_ = nullptr;
        size_t at_ = 0;    // where the current record starts
        size_t next_ = 0;  // where the one after it starts
        tcleanrec current_;
    };

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void push_back(const tcleanrec& item);
    void clear();
    // Gives back the room kept for growth, once no more records come.
    void shrink_to_fit() { bytes_.shrink_to_fit(); }

    const_iterator begin() const { return const_iterator(&bytes_, 0); }
    const_iterator end() const { return const_iterator(&bytes_, bytes_.size()); }

  private:
    std::string bytes_;
    size_t count_ = 0;
    // The texts of the last record, which the next one is coded against.
    std::string lastTarget_;
    std::string lastParam_;
};

}  // namespace velmora
