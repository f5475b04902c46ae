// What the program makes in a user's folder while it runs, and what an end
// leaves of it: unnamed temporaries, named ones where a file system has no
// unnamed files, and the temporary folders of a run.
#include "base/leftovers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/fresh_file.h"
#include "commands/files/fs_ops.h"
#include "support/temp_folder.h"

namespace tessaline {
namespace {

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_to(const FreshFile& file, std::string_view bytes) {
    ASSERT_EQ(::write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(FreshFiles, HaveNoNameUntilTheyTakeTheirPlace) {
    testing::TempFolder folder;
    const std::string target = folder.write("clip.mp4", "older");
    {
        FreshFile file = create_fresh_file(folder.path().string(), ".t-", ".part", 0600);
        write_to(file, "newer");
        EXPECT_TRUE(file.name().empty());
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"clip.mp4"});
        ASSERT_EQ(file.move_to(target), 0);
    }
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(read_all(target), "newer");
    // One that never takes its place leaves nothing.
    { FreshFile file = create_fresh_file(folder.path().string(), ".t-", ".part", 0600); }
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"clip.mp4"});
}

TEST(FreshFiles, NamedOnesAreRemovedUnlessMoved) {
    // As where the file system has no unnamed files.
    testing::TempFolder folder;
    {
        FreshFile file = create_named_fresh_file(folder.path().string(), ".t-", ".part", 0600);
        ASSERT_EQ(names_in(folder.path()), std::vector<std::string>{file.name()});
        EXPECT_TRUE(file.name().starts_with(".t-") && file.name().ends_with(".part")) << file.name();
    }
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{});
    FreshFile file = create_named_fresh_file(folder.path().string(), ".t-", ".part", 0600);
    write_to(file, "made");
    ASSERT_EQ(file.move_to(folder / "clip.mp4"), 0);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(read_all(folder / "clip.mp4"), "made");
}

TEST(EndOfProgram, RemovesWhatItMadeAndNothingElse) {
    testing::TempFolder folder;
    const std::string kept = folder / "kept_clips";
    const std::string run = folder / ".tmp_clips_run";
    const std::string moved = folder / ".tmp_clips_moved";
    // In a child: the end holds for its process.
    EXPECT_EXIT(
        {
            create_dir(kept);
            std::ofstream(kept + "/0000_A.mp4") << "a finished clip";
            create_dir(run, true);
            std::ofstream(run + "/0000_A.mp4") << "a finished clip";
            create_dir(run + "/inner");
            std::filesystem::create_symlink(kept, run + "/link");
            FreshFile pending = create_named_fresh_file(folder.path().string(), ".t-", ".part", 0600);
            // A temporary folder the user moved away, and another in its place.
            create_dir(moved, true);
            std::filesystem::rename(moved, folder / "moved away");
            create_dir(moved);
            // One removed by the run itself, then made again by another hand.
            const std::string done = folder / ".tmp_clips_done";
            create_dir(done, true);
            delete_path(done, true);
            create_dir(done);
            end_children_and_remove_temporaries();
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(names_in(folder.path()),
              (std::vector<std::string>{".tmp_clips_done", ".tmp_clips_moved", "kept_clips", "moved away"}));
    EXPECT_EQ(names_in(kept), std::vector<std::string>{"0000_A.mp4"});
}

TEST(EndOfProgram, TemporaryFoldersMustBeNew) {
    testing::TempFolder folder;
    create_dir(folder / "there");
    EXPECT_THROW(create_dir(folder / "there", true), std::exception);
    EXPECT_EQ(create_dir(folder / "a/b/.tmp", true), folder / "a/b/.tmp");
    delete_path(folder / "a/b/.tmp", false);
    EXPECT_EQ(names_in(folder / "a/b"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tessaline
