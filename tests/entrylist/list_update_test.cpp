// SPDX-License-Identifier: MIT
#include "entrylist/entry_list.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorbel {
namespace {

using testing_support::make_file;
using testing_support::make_sparse_file;
using testing_support::numbered_list;
using testing_support::ScratchFolder;

// Checks the view that list_update builds from an entry list: row texts, total, selection marks,
// current position and which commands are available. The tests fill a list from scratch files, ask
// for a view in byte or unit mode and compare it, also after deletions and at the capacity of 64
// entries. Building a view must leave the list as it was. This helper makes the expected
// availability: the first flag is given, the middle four share one value and the last is true in
// every case. Further tests cover the room check for a batch and the refusal of positions outside
// the list.
CommandAvailability available(bool add, bool others) {
    return CommandAvailability{add, others, others, others, others, true};
}

TEST(ListUpdate, RowsTotalAndTextsInBothModes) {
    const ScratchFolder dir;
    EntryList list;
    const std::string a = make_file(dir, "a", 1536);
    const std::string b = make_file(dir, "b", 0);
    const std::string c = make_file(dir, "c", 1025);
    for (const std::string& p : {a, b, c}) {
        ASSERT_EQ(list.add_file(p), AddResult::added);
    }

    const ListView bytes = list.list_update(SizeMode::bytes, ",");
    // The mark on the third row shows that the entry added last comes out selected, without a call
    // to set_selected.
    EXPECT_EQ(bytes.rows, (std::vector<RowView>{{"1", a, "1 536"}, {"2", b, "0"}, {"3", c, "1 025", true}}));
    EXPECT_EQ(bytes.total, 2561);
    EXPECT_EQ(bytes.total_text, "2 561");

    const ListView units = list.list_update(SizeMode::units, ",");
    EXPECT_EQ(units.rows, (std::vector<RowView>{{"1", a, "1,5 KiB"}, {"2", b, "0"}, {"3", c, "1,00 KiB", true}}));
    EXPECT_EQ(units.total, 2561);
    // The total is formatted from the summed bytes: 2561 / 1024 is about 2.5009, cut to "2,50". A
    // sum of exactly 2560 would lose the zero, as 1536 does in "1,5 KiB".
    EXPECT_EQ(units.total_text, "2,50 KiB");
}

TEST(ListUpdate, ChangesNothingAndTogglingTwiceGivesTheSameTexts) {
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, 4, 3);
    list.set_selected(1, true);
    const ListView first = list.list_update(SizeMode::bytes, ".");
    (void)list.list_update(SizeMode::units, ".");
    const ListView again = list.list_update(SizeMode::bytes, ".");
    EXPECT_EQ(again.rows, first.rows);
    EXPECT_EQ(again.total_text, first.total_text);
    EXPECT_TRUE(list.is_selected(1));
    // Entry 3 is current but unselected, and building views must not select it.
    EXPECT_FALSE(list.is_selected(3));
    EXPECT_EQ(list.current(), 3);
    EXPECT_FALSE(list.changed());
}

// The view carries each row's selected mark and the current entry, so the window needs nothing else.
TEST(ListUpdate, ViewCarriesSelectionAndCurrentEntry) {
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, 4, 3);
    list.set_selected(1, true);
    list.set_selected(3, false);
    list.set_current(2); // the current entry need not be selected
    const ListView view = list.list_update(SizeMode::bytes, ".");
    std::vector<bool> marks;
    for (const RowView& row : view.rows) {
        marks.push_back(row.selected);
    }
    EXPECT_EQ(marks, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(view.current, 2);

    list.cmd_delete(); // removes entry 1 and selects the entry now at position 2
    const ListView after = list.list_update(SizeMode::units, ".");
    // A fatal check, because the lines below index three rows and would read past the end of a
    // shorter vector.
    ASSERT_EQ(after.rows.size(), 3U);
    // The position stays while the entry changes: entry 2, current before, slides up to position
    // 1, and entry 3 is now the one at position 2.
    EXPECT_EQ(after.current, 2);
    EXPECT_TRUE(after.rows[1].selected);
    EXPECT_FALSE(after.rows[0].selected);
    EXPECT_FALSE(after.rows[2].selected);
    EXPECT_EQ(EntryList().list_update(SizeMode::bytes, ".").current, 0);
}

// The batch size k is unsigned, so the table can ask for the largest value the type holds.
struct RoomCase {
    const char* name;
    int entries;
    std::size_t k;
    bool fits;
};

class Room : public testing::TestWithParam<RoomCase> {};

TEST_P(Room, KMoreEntriesFitWithinTheCapacity) {
    const ScratchFolder dir;
    const RoomCase& c = GetParam();
    EntryList list = c.entries > 0 ? numbered_list(dir, c.entries, 1) : EntryList();
    EXPECT_EQ(list.has_room_for(c.k), c.fits);
}

// In the last case 1 + k wraps around to 0, so a test of the form count + k <= 64 would accept it.
// Comparing k with the room left avoids the sum.
const RoomCase room_cases[] = {
    {"empty_takes_a_whole_table", 0, 64, true},
    {"empty_refuses_sixty_five", 0, 65, false},
    {"sixty_take_four", 60, 4, true},
    {"sixty_refuse_five", 60, 5, false},
    {"full_takes_none_more", 64, 0, true},
    {"full_refuses_one", 64, 1, false},
    {"a_huge_batch_does_not_wrap_around", 1, static_cast<std::size_t>(-1), false},
};

INSTANTIATE_TEST_SUITE_P(Table, Room, testing::ValuesIn(room_cases),
                         [](const testing::TestParamInfo<RoomCase>& p) { return std::string(p.param.name); });

TEST(ListUpdate, EmptyList) {
    // The list is const, so this also requires that list_update can be called on a const list.
    const EntryList list;
    for (SizeMode mode : {SizeMode::bytes, SizeMode::units}) {
        const ListView view = list.list_update(mode, ".");
        EXPECT_TRUE(view.rows.empty());
        EXPECT_EQ(view.total, 0);
        EXPECT_EQ(view.total_text, "0");
        EXPECT_EQ(view.commands, available(true, false));
    }
}

// A list emptied by deletion must look like one that was never filled, with current position 0.
TEST(ListUpdate, DeletingEveryEntryLeavesOnlyAddAndExit) {
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, 3, 1);
    for (int p = 1; p <= 3; ++p) {
        list.set_selected(p, true);
    }
    list.cmd_delete();
    const ListView view = list.list_update(SizeMode::bytes, ".");
    EXPECT_EQ(view.commands, available(true, false));
    EXPECT_EQ(view.total_text, "0");
    EXPECT_EQ(list.current(), 0);
}

// The availability around the capacity, and the largest total: 64 entries of 2^31 - 1 bytes.
TEST(ListUpdate, AvailabilityAndTotalAtTheCapacity) {
    const ScratchFolder dir;
    // One sparse file serves all 64 entries, so adding the same path again must count as a new
    // entry and not be refused as a duplicate.
    const std::string largest = make_sparse_file(dir, "largest", 2147483647);
    EntryList list;
    ASSERT_EQ(list.add_file(largest), AddResult::added);
    EXPECT_EQ(list.list_update(SizeMode::bytes, ".").commands, available(true, true));
    // Stops at 63 entries, so that availability is checked just below the capacity before the last
    // entry fills it.
    while (list.count() < EntryList::capacity - 1) {
        ASSERT_EQ(list.add_file(largest), AddResult::added);
    }
    EXPECT_EQ(list.list_update(SizeMode::bytes, ".").commands, available(true, true));

    ASSERT_EQ(list.add_file(largest), AddResult::added);
    ASSERT_EQ(list.count(), 64);
    const ListView bytes = list.list_update(SizeMode::bytes, ".");
    EXPECT_EQ(bytes.commands, available(false, true));
    // One factor is widened first, since the product does not fit in 32 bits.
    EXPECT_EQ(bytes.total, std::int64_t{64} * 2147483647);
    EXPECT_EQ(bytes.total_text, "137 438 953 408");
    EXPECT_EQ(bytes.rows.back().number, "64");
    EXPECT_EQ(bytes.rows.back().size_text, "2 147 483 647");
    const ListView units = list.list_update(SizeMode::units, ".");
    // The total is 64 bytes short of 128 GiB, and the text is cut, not rounded up.
    EXPECT_EQ(units.total_text, "127 GiB");
    EXPECT_EQ(units.rows.front().size_text, "1.99 GiB");

    // One entry fewer makes Add available again.
    list.set_selected(list.current(), true);
    list.cmd_delete();
    EXPECT_EQ(list.list_update(SizeMode::bytes, ".").commands, available(true, true));
}

// Positions count from 1, so 0 and 3 both lie outside a list of two. A refused set_current must
// leave the current position as it was. Only an empty list accepts 0, which there means that no
// entry is current.
TEST(EntryList, PositionsOutsideTheListAreRefused) {
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, 2, 1);
    EXPECT_THROW((void)list.entry(0), std::out_of_range);
    EXPECT_THROW((void)list.path(3), std::out_of_range);
    EXPECT_THROW(list.set_selected(3, true), std::out_of_range);
    EXPECT_THROW(list.set_current(0), std::out_of_range);
    EXPECT_EQ(list.current(), 1);
    EntryList empty;
    empty.set_current(0);
    EXPECT_EQ(empty.current(), 0);
}

} // namespace
} // namespace quorbel
