/*
 * Splits a grid text once, at construction, into the literal pieces around its "%s" marks, so that
 * apply() only has to join them with the label between. The text "[%s]" becomes "[" and "]", and
 * the label "123" then comes out as "[123]".
 */
#include "grid_text.h"

#include "kvx/platform/text.h"

namespace kvx::reader {

GridText::GridText() : pieces_{"", ""} {}

GridText::GridText(const kvx::barcode::GridRecord& grid) {
  // The length counts the terminator; text stops at the first NUL too.
  size_t units = grid.length > 0 ? grid.length - 1u : 0u;
  // Caps the view, and so the NUL search below, whatever length the record states.
  if (units > kvx::barcode::kGridTextUnits) units = kvx::barcode::kGridTextUnits;
  std::u16string_view text(grid.text, units);
  if (const size_t nul = text.find(u'\0'); nul != std::u16string_view::npos) text = text.substr(0, nul);
  if (text.empty()) {
    pieces_ = {"", ""};
    return;
  }
  const auto& page = kvx::platform::CodePage::ansi();
  std::string piece;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' before any other character, or at the end, falls through and is copied as it stands.
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u's') {
      pieces_.push_back(std::move(piece));
      piece.clear();
      ++i;
    } else if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'%') {
      piece += '%';
      ++i;
    } else {
      piece += static_cast<char>(page.fromUnicode(text[i]));
    }
  }
  pieces_.push_back(std::move(piece));
}

std::string GridText::apply(std::string_view label) const {
  std::string result;
  result.reserve(lengthFor(label.size()));
  for (size_t i = 0; i < pieces_.size(); ++i) {
    if (i > 0) result += label;
    result += pieces_[i];
  }
  return result;
}

// Both constructors leave at least one piece, so the subtraction cannot wrap. For "[%s]" and 3
// bytes: 1 * 3 + 2 = 5.
size_t GridText::lengthFor(size_t labelLength) const {
  size_t length = (pieces_.size() - 1) * labelLength;
  for (const std::string& piece : pieces_) length += piece.size();
  return length;
}

}  // namespace kvx::reader
