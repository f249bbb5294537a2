// SPDX-License-Identifier: MIT
#include "entrylist/entry_list.h"
#include "test_files.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quorbel {
namespace {

using testing_support::make_file;
using testing_support::make_sparse_file;
using testing_support::numbered_list;
using testing_support::order;
using testing_support::ScratchFolder;
using testing_support::selected_positions;

// Positions count from 1, so a current of 0 means the list has no current entry. The first add
// must cope with that: there is no entry to land after and no mark to take away, and the new file
// becomes entry 1, selected and current.
TEST(AddFile, FirstFileOfAnEmptyList) {
    const ScratchFolder dir;
    const std::string p = make_file(dir, "a", 1000);
    EntryList list;
    ASSERT_EQ(list.current(), 0);
    EXPECT_EQ(list.add_file(p), AddResult::added);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.path(1), p);
    EXPECT_EQ(list.size(1), 1000);
    EXPECT_TRUE(list.is_selected(1));
    EXPECT_EQ(list.current(), 1);
    EXPECT_FALSE(list.changed()); // the caller sets the flag once after its batch
}

// Each add inserts just after the current entry, moves the mark from that entry to the new one and
// makes the new one current. That is why a batch added one by one keeps its order instead of
// coming out reversed.
TEST(AddFile, BatchLandsAfterTheCurrentEntry) {
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, 5, 2);
    for (int p : {1, 2, 4}) {
        list.set_selected(p, true);
    }
    // The sizes serve as labels: 10, 20 and 30 differ from the 1 to 5 of the listed files, so
    // order() shows where each one landed. Current goes from 2 to 3, 4 and 5, and former entry 4
    // is pushed to position 7 with its mark.
    for (const auto& [name, bytes] :
         std::vector<std::pair<std::string, std::size_t>>{{"a", 10}, {"b", 20}, {"c", 30}}) {
        ASSERT_EQ(list.add_file(make_file(dir, name, bytes)), AddResult::added);
    }
    EXPECT_EQ(order(list), (std::vector<int>{1, 2, 10, 20, 30, 3, 4, 5}));
    // Entry 2 and the first two new files lose their mark; former entry 1 and 4 keep theirs.
    EXPECT_EQ(selected_positions(list), (std::vector<int>{1, 5, 7}));
    EXPECT_EQ(list.current(), 5);
    EXPECT_EQ(list.path(5), dir.file("c"));
}

// Nothing is marked at the start, and the add still goes by the current entry, here the last, so
// the new file is appended as entry 4.
TEST(AddFile, CurrentEntryNeedNotBeSelected) {
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, 3, 3);
    ASSERT_EQ(list.add_file(make_file(dir, "a", 7)), AddResult::added);
    EXPECT_EQ(order(list), (std::vector<int>{1, 2, 3, 7}));
    EXPECT_EQ(selected_positions(list), (std::vector<int>{4}));
    EXPECT_EQ(list.current(), 4);
}

TEST(AddFile, PathsThatNameNoFileChangeNothing) {
    const ScratchFolder dir;
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    // Opening a FIFO for reading blocks until a writer comes, so an add that tried this would hang
    // here rather than fail.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = dir.file("dangling");
    std::filesystem::create_symlink(dir.file("nowhere"), dangling);
    const std::string folder_link = dir.file("folder-link");
    std::filesystem::create_directory_symlink(folder, folder_link);

    // Links are followed before the kind is judged, so one to a folder or to nothing is refused.
    // The path with a NUL inside would name f1 if it were cut there, as a C string is; it has to
    // be refused whole.
    const std::string not_files[] = {
        dir.file("missing"),
        folder,
        folder + "/",
        fifo,
        dangling,
        folder_link,
        "",
        "/dev/null",
        dir.path() + "/f1" + std::string(1, '\0') + "tail",
        dir.file("f1/below-a-file"),
    };
    EntryList list = numbered_list(dir, 3, 2);
    // The current entry is marked so that a refused add which had already cleared its mark would
    // show.
    list.set_selected(2, true);
    for (const std::string& p : not_files) {
        EXPECT_EQ(list.add_file(p), AddResult::not_a_file) << p;
    }
    EXPECT_EQ(order(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(selected_positions(list), (std::vector<int>{2}));
    EXPECT_EQ(list.current(), 2);
    // A successful add leaves this flag unset as well, so a caller can tell whether the list grew
    // only by the result of add_file.
    EXPECT_FALSE(list.changed());
}

TEST(AddFile, PathIsKeptExactlyAsGiven) {
    const ScratchFolder dir;
    const std::string plain = make_file(dir, "a", 3);
    const std::string roundabout = dir.file("./a");
    const std::string doubled = dir.path() + "//a";
    std::filesystem::create_symlink(plain, dir.file("link"));
    const std::string link = dir.file("link");
    EntryList list;
    for (const std::string& p : {plain, roundabout, doubled, link, plain}) {
        EXPECT_EQ(list.add_file(p), AddResult::added) << p;
    }
    // The same file, even the same path, gives as many entries as it was added.
    EXPECT_EQ(list.paths(), (std::vector<std::string>{plain, roundabout, doubled, link, plain}));
    // Through the link too the size is that of the file it leads to, not the length of the link
    // itself.
    for (int p = 1; p <= list.count(); ++p) {
        EXPECT_EQ(list.size(p), 3);
    }
}

TEST(AddFile, EmptyFileIsAFile) {
    const ScratchFolder dir;
    EntryList list;
    EXPECT_EQ(list.add_file(make_file(dir, "empty", 0)), AddResult::added);
    EXPECT_EQ(list.size(1), 0);
}

TEST(AddFile, LargestSizeThatFitsAndTheFirstThatDoesNot) {
    const ScratchFolder dir;
    // 2147483647 is 2^31 - 1, the largest signed 32-bit value. Sparse files reach such sizes
    // without their contents taking up the disk.
    const std::string fits = make_sparse_file(dir, "fits", 2147483647);
    const std::string too_large = make_sparse_file(dir, "too-large", 2147483648);
    // The low 32 bits of 2^40 are all zero, so a size narrowed before the check would pass for an
    // empty file.
    const std::string far_too_large = make_sparse_file(dir, "far-too-large", off_t{1} << 40);
    EntryList list;
    EXPECT_EQ(list.add_file(fits), AddResult::added);
    EXPECT_EQ(list.size(1), 2147483647);
    EXPECT_EQ(list.add_file(too_large), AddResult::too_large);
    EXPECT_EQ(list.add_file(far_too_large), AddResult::too_large);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.current(), 1);
    EXPECT_TRUE(list.is_selected(1));
}

TEST(AddFile, SizeIsMeasuredOnceWhenAdded) {
    const ScratchFolder dir;
    const std::string p = make_file(dir, "grows", 100);
    EntryList list;
    ASSERT_EQ(list.add_file(p), AddResult::added);
    {
        // The stream lives in a block of its own: its destructor flushes and closes the file,
        // which is then 5100 bytes long before the list is asked again.
        std::ofstream out(p, std::ios::binary | std::ios::app);
        out << std::string(5000, 'y');
    }
    EXPECT_EQ(list.size(1), 100);
    // The row and the total both come from the stored size, so they agree with each other even
    // when the file has grown since.
    const ListView view = list.list_update(SizeMode::bytes, ".");
    EXPECT_EQ(view.rows.at(0).size_text, "100");
    EXPECT_EQ(view.total, 100);
    std::filesystem::remove(p);
    EXPECT_EQ(list.count(), 1); // a vanished file stays listed; the writer reports it when it exports
}

} // namespace
} // namespace quorbel
