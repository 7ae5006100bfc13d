// The change log: the text of the log window's memo. Every entry becomes the text followed by
// CR LF, so an entry that itself ends with CR LF is followed by an empty line.
#pragma once

#include <string>

namespace upd {

class TChangeLog {
  public:
    void Clear() { text_.clear(); }
    void Add(const std::string& entry) { text_ += entry + "\r\n"; }
    bool Empty() const { return text_.empty(); }
    // UTF-8, CR LF line ends.
    const std::string& Text() const { return text_; }
    // Writes the text in the system's 8-bit code page (Windows-1252), CR LF line ends, no
    // header, replacing an existing file; raises EFCreateError when the file cannot be made.
    void SaveToFile(const std::string& fileName) const;

  private:
    std::string text_;
};

extern TChangeLog ChangeLog;

}  // namespace upd
