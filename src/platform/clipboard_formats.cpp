/*
 * Gives each registered format name a number from 0xC000 upward, in the order of first
 * registration. Names that SameText finds equal share one number, and one lock guards the shared
 * list.
 */
#include "platform/clipboard_formats.h"

#include <mutex>
#include <vector>

#include "platform/streams.h"

namespace {
std::mutex& FormatsLock() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& Names() {
  static std::vector<std::string> names;
  return names;
}
constexpr unsigned FirstRegisteredFormat = 0xC000;
}  // namespace

unsigned RegisterClipboardFormat(const std::string& name) {
  std::lock_guard<std::mutex> guard(FormatsLock());
  auto& names = Names();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return FirstRegisteredFormat + unsigned(i);
  names.push_back(name);
  return FirstRegisteredFormat + unsigned(names.size() - 1);
}

std::string GetClipboardFormatName(unsigned format) {
  std::lock_guard<std::mutex> guard(FormatsLock());
  const auto& names = Names();
  // Numbers below 0xC000, or past the last registered one (0xC002 with two names), give an empty
  // name.
  if (format < FirstRegisteredFormat || format - FirstRegisteredFormat >= names.size()) return {};
  return names[format - FirstRegisteredFormat];
}

std::string ClipboardFormatMimeType(unsigned format) {
  const std::string name = GetClipboardFormatName(format);
  if (name.empty()) return {};
  if (SameText(name, "GIF Image")) return "image/gif";
  // Any other name is wrapped in Qt's Windows MIME form, quoted.
  return "application/x-qt-windows-mime;value=\"" + name + "\"";
}
