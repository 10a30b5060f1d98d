/*
 * Translates between the text of a key path and the root-plus-subkey form. Parsing splits at the
 * first backslash, looks the left part up in a table of root spellings and checks the remaining
 * key names one by one; formatting goes the other way. Formatting uses the long root names, so a
 * path read as HKLM\X comes back as HKEY_LOCAL_MACHINE\X.
 */
#include "kvx/platform/registry.h"
#include "kvx/regfile/reg_file.h"
#include "text_lines.h"

namespace kvx::regfile {

namespace {

struct RootName {
  std::u16string_view name;
  Root root;
};

constexpr RootName kRootNames[] = {
    {u"HKEY_LOCAL_MACHINE", Root::LocalMachine}, {u"HKLM", Root::LocalMachine},
    {u"HKEY_CURRENT_USER", Root::CurrentUser},   {u"HKCU", Root::CurrentUser},
    {u"HKEY_CLASSES_ROOT", Root::ClassesRoot},   {u"HKCR", Root::ClassesRoot},
};

}  // namespace

std::optional<KeyPath> parseKeyPath(std::u16string_view text) {
  size_t separator = text.find(u'\\');
  std::u16string_view rootText = text.substr(0, separator);
  std::optional<KeyPath> key;
  for (const RootName& candidate : kRootNames)
    if (equalsIgnoringCase(rootText, candidate.name)) key = KeyPath{candidate.root, {}};
  if (!key) return std::nullopt;
  if (separator == std::u16string_view::npos) return key;
  std::u16string_view rest = text.substr(separator + 1);
  if (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
  // Every key name must be one the registry can hold.
  for (std::u16string_view names = rest; !names.empty();) {
    size_t end = names.find(u'\\');
    std::u16string_view name = names.substr(0, end);
    if (name.empty() || name.size() > platform::kMaxKeyNameLength || name.find(u'\0') != name.npos)
      return std::nullopt;
    if (end == std::u16string_view::npos) break;
    names.remove_prefix(end + 1);
    if (names.empty()) return std::nullopt;  // a second trailing '\'
  }
  key->subkey = std::u16string(rest);
  return key;
}

std::u16string formatKeyPath(const KeyPath& key) {
  std::u16string text;
  switch (key.root) {
    case Root::LocalMachine: text = u"HKEY_LOCAL_MACHINE"; break;
    case Root::CurrentUser: text = u"HKEY_CURRENT_USER"; break;
    case Root::ClassesRoot: text = u"HKEY_CLASSES_ROOT"; break;
  }
  if (!key.subkey.empty()) text += u'\\' + key.subkey;
  return text;
}

}  // namespace kvx::regfile
