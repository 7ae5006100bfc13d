// update-cli info FILE.upd: the header of an update file, or the reason it is refused.
#include <cstdio>

#include "cli/command.h"
#include "engine/errors.h"
#include "engine/update_reader.h"
#include "platform/codepage.h"

namespace upd::cli {
namespace {

// The header is read first and the stream stays open for the CRC check. All header fields are
// printed before the check, so a file whose payload fails still shows its labels.
int RunInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return UsageError("info takes one update file");
    }
    std::unique_ptr<TFileStream> stream;
    try {
        TUpdateFileHeader header = ReadUpdateFileHeader(args[0], stream);
        std::printf("ID label:       %s\n", header.IdLabelText().c_str());
        std::printf("Old version:    %s\n", Cp1252ToUtf8(header.OldVersionText()).c_str());
        std::printf("New version:    %s\n", Cp1252ToUtf8(header.NewVersionText()).c_str());
        std::printf("All or nothing: %s\n", header.AllOrNothing != 0 ? "yes" : "no");
        // The file size minus the header, so it counts the 4-byte unpacked size and the packed
        // stream, not the unpacked payload.
        std::printf("Payload size:   %lld bytes\n",
                    static_cast<long long>(stream->Size()) - static_cast<long long>(kHeaderSize));
        try {
            CheckPayloadCrc(*stream, header);
        } catch (const Exception& e) {
            // Only the stored CRC is shown; the value computed from the file is not printed.
            std::printf("Payload CRC:    %08X, does not match\n", header.PayloadCrc);
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        std::printf("Payload CRC:    %08X, matches\n", header.PayloadCrc);
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

const bool registered = RegisterCommand(
    {"info", "FILE.upd", "prints the header of an update file, or why it is refused", 10, RunInfo});

}  // namespace
}  // namespace upd::cli
