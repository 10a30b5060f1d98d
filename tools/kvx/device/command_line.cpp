/*
 * Splits a command line in one pass, carrying only the open quote and whether a word has begun
 * from one character to the next.
 */
#include "command_line.h"

namespace kvx::device {

std::optional<std::vector<std::string>> splitCommandLine(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty() so that an empty quoted word survives: a '' b gives three words,
  // the second one empty.
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0;
      else word += c;
      continue;
    }
    if (c == '\\') {
      if (++i == text.size()) return std::nullopt;
      // Inside double quotes only these keep the backslash's meaning.
      if (quote == '"' && text[i] != '"' && text[i] != '\\') word += '\\';
      word += text[i];
      inWord = true;
      continue;
    }
    if (quote == '"') {
      if (c == '"') quote = 0;
      else word += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is cleared before the next word.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote) return std::nullopt;
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace kvx::device
