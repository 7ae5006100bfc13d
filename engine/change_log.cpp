#include "engine/change_log.h"

#include "platform/codepage.h"
#include "platform/file_stream.h"

namespace upd {

TChangeLog ChangeLog;

void TChangeLog::SaveToFile(const std::string& fileName) const {
    // Characters the code page lacks cannot come from an update file (its names and labels are
    // Windows-1252); a target folder's name may hold them, and those are written as "?".
    std::string bytes;
    bytes.reserve(text_.size());
    if (const auto converted = Utf8ToCp1252(text_)) {
        bytes = *converted;
    } else {
        for (std::size_t i = 0; i < text_.size();) {
            std::size_t len = 1;
            const auto lead = static_cast<unsigned char>(text_[i]);
            if (lead >= 0xF0) {
                len = 4;
            } else if (lead >= 0xE0) {
                len = 3;
            } else if (lead >= 0xC0) {
                len = 2;
            }
            const auto one = Utf8ToCp1252(std::string_view(text_).substr(i, len));
            bytes += one ? *one : std::string("?");
            i += len;
        }
    }
    auto file = TFileStream::Create(fileName);
    file->Write(bytes.data(), bytes.size());
}

}  // namespace upd
