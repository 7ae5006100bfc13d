/*
 * Builds an update file from an old and a new folder tree, and checks it several ways before it is
 * written. WalkTree maps each plain file's record name to its path. MakeTreeEntries merges the two
 * maps by name and makes an add, delete, patch or replace record for each name that differs.
 * BuildUpdateFromTrees serializes those records, packs them with MakeUpdateFile, unpacks its own
 * output, checks every record against both trees, has the engine apply the file to a scratch copy,
 * and only then saves the output. TCompareStream lets each check compare produced bytes with a
 * file as they arrive.
 */
#include "builder/tree_builder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "builder/diff_generator.h"
#include "builder/engine_check.h"
#include "codec/Lh5Unit.h"
#include "codec/aCRC32.h"
#include "codec/aDiff.h"
#include "platform/codepage.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/memory_stream.h"

namespace upd {
namespace {

// Record name (UTF-8, parts joined with "\") to the native path of the file.
using TTree = std::map<std::string, std::string>;

// The largest file carried whole in a record. ReadWhole refuses anything bigger, and
// ChangedFileEntry then sends a patch instead.
constexpr std::uint64_t kMaxCarried = std::numeric_limits<std::int32_t>::max();
// 1980-01-01 00:00, the earliest time an MS-DOS date can hold.
constexpr std::uint32_t kEarliestDosDate = 0x00210000;

// Recurses through the folders: relative always ends with the path delimiter and recordPrefix with
// the record delimiter, so a file "b" in folder "a" gets the record name "a\b".
void WalkInto(const std::string& root, const std::string& relative, const std::string& recordPrefix,
              TTree& tree) {
    for (const std::string& name : ListEntries(root + relative)) {
        const std::string full = root + relative + name;
        // A backslash inside a name would make it indistinguishable from a folder boundary in the
        // record name.
        if (name.find(kRecordDelimiter) != std::string::npos) {
            throw EBuildError("The name \"" + full +
                              "\" contains a backslash, which update files use between folders.");
        }
        // Tested before the folder and file tests, so a link is refused whatever it points to.
        if (IsSymbolicLink(full)) {
            throw EBuildError("\"" + full +
                              "\" is a symbolic link; update files carry only plain files.");
        }
        if (DirectoryExists(full)) {
            WalkInto(root, relative + name + kPathDelimiter, recordPrefix + name + kRecordDelimiter,
                     tree);
        } else if (FileExists(full)) {
            tree.emplace(recordPrefix + name, full);
        } else {
            throw EBuildError("\"" + full + "\" is neither a plain file nor a folder.");
        }
    }
}

TTree WalkTree(const std::string& dir) {
    if (!DirectoryExists(dir)) {
        throw EBuildError("The folder \"" + dir + "\" does not exist.");
    }
    TTree tree;
    WalkInto(IncludeTrailingDelimiter(dir), "", "", tree);
    return tree;
}

// name is the record name, used only in the error message.
std::vector<std::uint8_t> ReadWhole(const std::string& path, const std::string& name) {
    std::unique_ptr<TFileStream> stream = TFileStream::OpenRead(path);
    const std::int64_t size = stream->Size();
    // A negative size, converted to unsigned, also exceeds the limit and is refused.
    if (static_cast<std::uint64_t>(size) > kMaxCarried) {
        throw EBuildError("The file \"" + name +
                          "\" is too large to be carried whole in an update file.");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    stream->ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

TFileFingerprint FingerprintOfFile(const std::string& path) {
    TFileFingerprint fingerprint;
    GetFileFingerprint(path, fingerprint);
    return fingerprint;
}

std::uint32_t DateOf(const std::string& path) {
    const std::int32_t date = FileAge(path);
    // FileAge gives -1 when the file has no usable date; such files get the earliest MS-DOS date.
    return date == -1 ? kEarliestDosDate : static_cast<std::uint32_t>(date);
}

// Compares what is written to it with a file, byte by byte, as it arrives.
class TCompareStream final : public TStream {
  public:
    // Used as an output stream: writers such as ApplyDifferences send their bytes here, and each
    // piece is compared with the next bytes of the file.
    explicit TCompareStream(const std::string& path) : file_(TFileStream::OpenRead(path)) {}

    // Nothing can be read back from a compare stream.
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void* buffer, std::size_t count) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        // After the first difference later writes are neither compared nor counted, and a short
        // read means the file ended before the output did.
        while (count > 0 && same_) {
            const std::size_t n = std::min(count, sizeof chunk_);
            if (file_->Read(chunk_, n) != n || std::memcmp(chunk_, bytes, n) != 0) {
                same_ = false;
            }
            bytes += n;
            count -= n;
            written_ += static_cast<std::int64_t>(n);
        }
    }
    std::int64_t Size() const override { return written_; }
    std::int64_t Position() const override { return written_; }
    // Any seek away from the end of what was written means the output is not a straight sequential
    // copy, so the contents count as different.
    void SetPosition(std::int64_t position) override {
        if (position != written_) {
            same_ = false;
        }
    }
    // True when everything written equals the whole file.
    bool Same() const { return same_ && written_ == file_->Size(); }

  private:
    std::unique_ptr<TFileStream> file_;
    std::uint8_t chunk_[65536];
    std::int64_t written_ = 0;
    bool same_ = true;
};

// Streams file a through a compare stream opened on file b, in 1 MiB pieces.
bool SameContent(const std::string& a, const std::string& b) {
    TCompareStream compare(b);
    std::unique_ptr<TFileStream> source = TFileStream::OpenRead(a);
    std::vector<std::uint8_t> chunk(1 << 20);
    for (std::size_t n; (n = source->Read(chunk.data(), chunk.size())) > 0;) {
        compare.Write(chunk.data(), n);
    }
    return compare.Same();
}

bool SameContent(const std::string& path, TByteSpan bytes) {
    TCompareStream compare(path);
    compare.Write(bytes.data(), bytes.size());
    return compare.Same();
}

// Reads a little-endian 32-bit value: bytes 01 02 03 04 give 0x04030201.
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// The record for a file in both trees, or none when they are equal.
std::optional<TPayloadEntry> ChangedFileEntry(const std::string& name, const std::string& oldPath,
                                              const std::string& newPath) {
    // Unequal fingerprints settle the question without reading the files; equal ones are confirmed
    // byte by byte below.
    const TFileFingerprint oldFingerprint = FingerprintOfFile(oldPath);
    const TFileFingerprint newFingerprint = FingerprintOfFile(newPath);
    if (oldFingerprint == newFingerprint) {
        if (SameContent(oldPath, newPath)) {
            return std::nullopt;
        }
        // The engine would take the old file for the new one and leave it.
        throw EBuildError("The two versions of \"" + name +
                          "\" differ but have the same fingerprint; they cannot be told apart.");
    }
    TMemoryStream diff;
    {
        std::unique_ptr<TFileStream> oldFile = TFileStream::OpenRead(oldPath);
        std::unique_ptr<TFileStream> newFile = TFileStream::OpenRead(newPath);
        GenerateDifferences(*oldFile, *newFile, diff);
    }
    // A patch record carries a 4-byte size and a 4-byte CRC around the difference stream, hence
    // the 8. A 1000-byte stream costs 1008 bytes, so it is chosen over carrying a 1500-byte new
    // file. Files too big to carry whole are always patched.
    const std::uint64_t patchSize = static_cast<std::uint64_t>(diff.Size()) + 8;
    if (patchSize < newFingerprint.Size() || newFingerprint.Size() > kMaxCarried) {
        return PatchEntryFromStream(name, oldFingerprint, newFingerprint, DateOf(newPath),
                                    diff.Bytes());
    }
    // The difference data is released before the whole new file is read in.
    diff.Clear();
    return ReplaceEntry(name, ReadWhole(newPath, name), DateOf(newPath));
}

}  // namespace

// Undoes MakeUpdateFile: checks that the header fits, checks the CRC of everything from
// kPayloadOffset on, then decodes the payload. Decoder exceptions are rethrown as EBuildError with
// their message kept.
std::vector<std::uint8_t> UnpackUpdateFile(const std::vector<std::uint8_t>& file) {
    if (file.size() < kHeaderSize) {
        throw EBuildError("Check failed: the update file is shorter than its header.");
    }
    const TUpdateFileHeader header = TUpdateFileHeader::FromBytes(file.data());
    if (header.PayloadCrc !=
        CalcCrc32(file.data() + kPayloadOffset, file.size() - kPayloadOffset)) {
        throw EBuildError("Check failed: the payload CRC does not match.");
    }
    TMemoryStream packed(std::vector<std::uint8_t>(file.begin() + kPayloadOffset, file.end()));
    TMemoryStream unpacked;
    try {
        Lh5Decode(packed, unpacked);
    } catch (const Exception& e) {
        throw EBuildError(std::string("Check failed: the payload does not unpack (") + e.what() +
                          ").");
    }
    return unpacked.Bytes();
}

std::vector<TPayloadEntry> MakeTreeEntries(const std::string& oldDir, const std::string& newDir,
                                           TTreeBuildResult* counts) {
    const TTree oldTree = WalkTree(oldDir);
    const TTree newTree = WalkTree(newDir);
    TTreeBuildResult tally;
    // The pointers refer into oldTree and newTree, which outlive this map. A null pointer means
    // the name is missing from that tree, and std::map yields the records in name order.
    std::map<std::string, std::pair<const std::string*, const std::string*>> names;
    for (const auto& [name, path] : oldTree) {
        names[name].first = &path;
    }
    for (const auto& [name, path] : newTree) {
        names[name].second = &path;
    }
    std::vector<TPayloadEntry> entries;
    for (const auto& [name, paths] : names) {
        const auto [oldPath, newPath] = paths;
        if (newPath != nullptr) {
            // Counts every file of the new tree, unchanged ones included.
            tally.NewTreeBytes += FingerprintOfFile(*newPath).Size();
        }
        if (oldPath == nullptr) {
            entries.push_back(AddEntry(name, ReadWhole(*newPath, name), DateOf(*newPath)));
            ++tally.Added;
        } else if (newPath == nullptr) {
            entries.push_back(DeleteEntry(name));
            ++tally.Deleted;
        } else if (std::optional<TPayloadEntry> entry =
                       ChangedFileEntry(name, *oldPath, *newPath)) {
            ++(entry->Change.Action == actPatch ? tally.Patched : tally.Replaced);
            entries.push_back(std::move(*entry));
        } else {
            // Still refused when its name could not be written, as every other file is.
            MakeChange(actDelete, name);
            ++tally.Unchanged;
        }
    }
    // counts is optional; the tally is still kept when it is null.
    if (counts != nullptr) {
        *counts = tally;
    }
    return entries;
}

// Reads the payload record by record: a fixed-size TFileChange followed by its data, which take
// cuts off and advances past after checking that it fits. done records every name a record dealt
// with, so duplicates, missing records and leftover files can be found.
void CheckPayloadAgainstTrees(const std::vector<std::uint8_t>& payload, const std::string& oldDir,
                              const std::string& newDir) {
    const TTree oldTree = WalkTree(oldDir);
    const TTree newTree = WalkTree(newDir);
    // Names a record dealt with: true when the file exists afterwards.
    std::map<std::string, bool> done;
    std::size_t pos = 0;
    // Stops when less than one record header remains; any bytes left then are refused after the
    // loop.
    while (payload.size() - pos >= kFileChangeSize) {
        const TFileChange change = TFileChange::FromBytes(payload.data() + pos);
        pos += kFileChangeSize;
        const std::string name = Cp1252ToUtf8(change.FileNameText());
        auto fail = [&](const std::string& why) {
            throw EBuildError("Check failed: the update file does not give \"" + name +
                              "\" of the new version: " + why + ".");
        };
        auto take = [&](std::uint64_t count) {
            if (count > payload.size() - pos) {
                fail("its data runs past the end of the payload");
            }
            const TByteSpan bytes(payload.data() + pos, static_cast<std::size_t>(count));
            pos += static_cast<std::size_t>(count);
            return bytes;
        };
        if (done.count(name) != 0) {
            fail("it has two records");
        }
        const auto oldIt = oldTree.find(name);
        const auto newIt = newTree.find(name);
        const bool inOld = oldIt != oldTree.end();
        const bool inNew = newIt != newTree.end();
        // A delete is right only for a file that the old tree has and the new one lacks.
        if (change.Action == actDelete) {
            if (!inOld || inNew) {
                fail("it is deleted but is not a file only the old version has");
            }
            done[name] = false;
            continue;
        }
        if (!inNew) {
            fail("the new version has no such file");
        }
        // Every record that leaves a file must match the new file's date and fingerprint.
        if (change.FileDate != DateOf(newIt->second)) {
            fail("the file date differs");
        }
        if (change.NewFingerprint != FingerprintOfFile(newIt->second)) {
            fail("the new fingerprint differs");
        }
        if (change.Action == actPatch) {
            // Patch data is a 4-byte size that counts the stream plus the trailing CRC, then the
            // stream, then a 4-byte CRC of the stream. A size below 4 would make diffSize - 4 wrap
            // around.
            const std::uint32_t diffSize = Le32(take(4).data());
            if (diffSize < 4) {
                fail("its difference data is too short");
            }
            const TByteSpan stream = take(diffSize - 4);
            if (Le32(take(4).data()) != CalcCrc32(stream.data(), stream.size())) {
                fail("the CRC of its difference stream differs");
            }
            if (!inOld || change.OldFingerprint != FingerprintOfFile(oldIt->second)) {
                fail("the old fingerprint differs");
            }
            TMemoryStream diff(std::vector<std::uint8_t>(stream.begin(), stream.end()));
            std::unique_ptr<TFileStream> oldFile = TFileStream::OpenRead(oldIt->second);
            TCompareStream result(newIt->second);
            try {
                // The rebuilt file goes straight into the compare stream, so it is checked without
                // being stored.
                ApplyDifferences(diff, *oldFile, result, nullptr);
            } catch (const Exception& e) {
                fail(std::string("applying its differences failed (") + e.what() + ")");
            }
            if (!result.Same()) {
                fail("the rebuilt file differs");
            }
        } else if (change.Action == actAdd || change.Action == actReplace) {
            // Add needs the file to be missing from the old tree and replace needs it present; the
            // comparison is true exactly in the wrong cases.
            if ((change.Action == actAdd) == inOld) {
                fail(inOld ? "it is added but the old version has it"
                           : "it is replaced but the old version lacks it");
            }
            // The carried data is as long as the low part of the new fingerprint's size.
            if (!SameContent(newIt->second, take(change.NewFingerprint.SizeLow))) {
                fail("the carried file differs");
            }
        } else {
            fail("its record has an unknown action");
        }
        done[name] = true;
    }
    if (pos != payload.size()) {
        throw EBuildError("Check failed: the payload has bytes behind its last record.");
    }
    // A new file without a record must be an unchanged copy of the old file of the same name.
    for (const auto& [name, path] : newTree) {
        if (done.count(name) == 0 &&
            (oldTree.count(name) == 0 || !SameContent(oldTree.at(name), path))) {
            throw EBuildError("Check failed: no record gives \"" + name + "\" of the new version.");
        }
    }
    // A file only the old tree has must have a record, which the loop above allowed only as a
    // delete.
    for (const auto& [name, path] : oldTree) {
        if (newTree.count(name) == 0 && done.count(name) == 0) {
            throw EBuildError("Check failed: \"" + name + "\" is left behind.");
        }
    }
}

// Both directions are checked: every expected file must be present with equal content, and no
// other file may exist.
void CompareTrees(const std::string& actualDir, const std::string& expectedDir) {
    const TTree actual = WalkTree(actualDir);
    const TTree expected = WalkTree(expectedDir);
    for (const auto& [name, path] : expected) {
        const auto it = actual.find(name);
        if (it == actual.end()) {
            throw EBuildError("Check failed: \"" + name + "\" is missing after the update.");
        }
        if (!SameContent(it->second, path)) {
            throw EBuildError("Check failed: \"" + name + "\" differs from the new version.");
        }
    }
    for (const auto& [name, path] : actual) {
        if (expected.count(name) == 0) {
            throw EBuildError("Check failed: \"" + name + "\" is left over after the update.");
        }
    }
}

TTreeBuildResult BuildUpdateFromTrees(const std::string& oldDir, const std::string& newDir,
                                      const std::string& outFile,
                                      const TTreeBuildOptions& options) {
    TUpdateFileOptions fileOptions;
    // Chooses between the two identification labels according to OldFormat.
    fileOptions.IdLabel = std::string(options.OldFormat ? OldUpdateIdLabel : UpdateIdLabel);
    fileOptions.OldVersion = options.OldVersion;
    fileOptions.NewVersion = options.NewVersion;
    fileOptions.AllOrNothing = options.AllOrNothing ? 1 : 0;
    // Labels are refused before any work is done.
    MakeUpdateFile(fileOptions, {});

    TTreeBuildResult result;
    const std::vector<std::uint8_t> payload =
        SerializePayload(MakeTreeEntries(oldDir, newDir, &result));
    result.PayloadBytes = payload.size();
    // Lists the records as "action name". pos moves past each record's data: by the length
    // KnownDataLength gives, or else by the 4-byte size field plus the value it holds.
    for (std::size_t pos = 0; payload.size() - pos >= kFileChangeSize;) {
        const TFileChange change = TFileChange::FromBytes(payload.data() + pos);
        result.Records.push_back(std::string(ActionName(change.Action)) + " " +
                                 Cp1252ToUtf8(change.FileNameText()));
        pos += kFileChangeSize;
        if (const std::optional<std::int64_t> length = KnownDataLength(change)) {
            pos += static_cast<std::size_t>(*length);
        } else {
            pos += 4 + Le32(payload.data() + pos);
        }
    }
    const std::vector<std::uint8_t> file = MakeUpdateFile(fileOptions, payload);
    // The packed file is unpacked again rather than checking the payload in memory, so packing and
    // the CRC are covered as well.
    CheckPayloadAgainstTrees(UnpackUpdateFile(file), oldDir, newDir);
    // The file is applied from a scratch place first and written to outFile only when it
    // passed, so that a failed build leaves no output behind.
    const std::string outDir = ExtractFileDir(outFile);
    // The scratch file is made beside the output, or in the current folder when the output path
    // names no folder.
    const std::string near = outDir.empty() ? GetCurrentDir() : outDir;
    const std::optional<std::string> trial =
        CreateUniqueTempFile(IncludeTrailingDelimiter(near), "upd");
    if (!trial) {
        throw EBuildError("No scratch file can be made in \"" + near + "\".");
    }
    try {
        SaveFile(*trial, file);
        CheckWithEngine(*trial, oldDir, newDir, near);
    } catch (...) {
        DeleteFile(*trial);
        throw;
    }
    DeleteFile(*trial);
    result.Check =
        "payload unpacked and every record checked; applied by the engine to a copy of the old "
        "tree, which then equals the new tree";
    result.FileBytes = file.size();
    // Reached only after every check has passed.
    SaveFile(outFile, file);
    return result;
}

}  // namespace upd
