// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts one text into pieces at every occurrence of a separator.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Calls `piece` with each piece of `text` cut at every `separator`, as TBrkApart cuts: the
// pieces are views into `text`, and empty ones are passed only with `allowEmpty`.
template <typename F>
void forEachPiece(std::string_view text, std::string_view separator, bool allowEmpty, F piece) {
    while (true) {
        const size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
        const std::string_view part = text.substr(0, at);
        if (!part.empty() || allowEmpty) piece(part);
        if (at == std::string_view::npos) return;
        text.remove_prefix(at + separator.size());
    }
}

class TBrkApart {
  public:
    std::string BaseString;   // the text to cut
    std::string BreakString;  // the separator: exact, case-sensitive, any length
    bool AllowEmptyString = false;

    // The pieces of the last cut, in order. Setting copies the given lines.
    const std::vector<std::string>& StringList() const { return list_; }
    void SetStringList(const std::vector<std::string>& lines) { list_ = lines; }

    // Replaces StringList with the pieces of BaseString. Separators never overlap; an empty
    // BreakString never occurs, so the whole text is the one piece.
    void BreakApart();

  private:
    std::vector<std::string> list_;
};

}  // namespace velmora
