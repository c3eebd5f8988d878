#pragma once
// Cuts one text into pieces at every occurrence of a separator.

#include <string>
#include <vector>

namespace velmora {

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
