// update-cli build OLD_DIR NEW_DIR OUT.upd [options]: makes an update file from two trees.
#include <chrono>
#include <cstdio>

#include "builder/tree_builder.h"
#include "cli/command.h"

namespace upd::cli {
namespace {

// Options may stand anywhere among the paths; every word not starting with "--" is collected as a
// path, in the order OLD_DIR, NEW_DIR, OUT.upd.
int RunBuild(const std::vector<std::string>& args) {
    std::vector<std::string> paths;
    TTreeBuildOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--old-version" || a == "--new-version") {
            // A value-taking option as the last word is a usage error (exit code 2).
            if (i + 1 == args.size()) {
                return UsageError(a + " needs a text");
            }
            (a == "--old-version" ? options.OldVersion : options.NewVersion) = args[++i];
        } else if (a == "--all-or-nothing") {
            options.AllOrNothing = true;
        } else if (a == "--old-format") {
            options.OldFormat = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return UsageError("unknown option " + a);
        } else {
            paths.push_back(a);
        }
    }
    if (paths.size() != 3) {
        return UsageError("build takes OLD_DIR NEW_DIR OUT.upd");
    }
    // The clock starts before the build, so the time covers walking, packing, checking and
    // writing.
    const auto start = std::chrono::steady_clock::now();
    try {
        const TTreeBuildResult r = BuildUpdateFromTrees(paths[0], paths[1], paths[2], options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const std::string& line : r.Records) {
            std::printf("  %s\n", line.c_str());
        }
        std::printf("%s: %d patched, %d added, %d deleted, %d replaced, %d unchanged\n",
                    paths[2].c_str(), r.Patched, r.Added, r.Deleted, r.Replaced, r.Unchanged);
        std::printf("payload %llu bytes unpacked, update file %llu bytes, new tree %llu bytes\n",
                    static_cast<unsigned long long>(r.PayloadBytes),
                    static_cast<unsigned long long>(r.FileBytes),
                    static_cast<unsigned long long>(r.NewTreeBytes));
        std::printf("checked: %s\nbuilt in %.2f s\n", r.Check.c_str(), seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update-cli: %s\nNo update file was written.\n", e.what());
        return 1;
    }
}

const bool registered = RegisterCommand(
    {"build",
     "OLD_DIR NEW_DIR OUT.upd [--old-version TEXT] [--new-version TEXT] "
     "[--all-or-nothing] [--old-format]",
     "makes an update file that brings OLD_DIR to NEW_DIR, checked before it is written", 30,
     RunBuild});

}  // namespace
}  // namespace upd::cli
