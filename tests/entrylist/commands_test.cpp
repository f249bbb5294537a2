// SPDX-License-Identifier: MIT
#include "entrylist/entry_list.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string_view>
#include <vector>

namespace quorbel {
namespace {

using testing_support::numbered_list;
using testing_support::numbered_name;
using testing_support::order;
using testing_support::ScratchFolder;
using testing_support::selected_positions;

// Checks that the move and delete commands of an entry list give the right order, selection,
// current position and changed flag. A table of cases drives one parameterized test: each case
// builds a list, selects positions, runs one command and compares the whole state afterwards. The
// lists hold files whose size in bytes equals their first position, so the sizes read from the top
// tell where each entry came from. The tests after the table call the single-step moves directly,
// and run commands in sequence to see how the state left by one affects the next.
enum class Command { up, down, remove };

// Positions count from 1, and current_after is 0 when the list ends up empty. The order field
// names entries by their first position, while selected_after and current_after are positions in
// the new order.
struct CommandCase {
    std::string_view name;
    Command command;
    int n;
    std::vector<int> selected; // positions selected before
    int current;               // position current before
    std::vector<int> order;    // first positions in list order afterwards
    std::vector<int> selected_after;
    int current_after;
    bool ran; // false: the first step stopped the command, the changed flag stays clear
};

// In UpPastTheCurrentEntry, entries 3 and 4 move to positions 2 and 3, and entry 2 drops to
// position 4. It was current and stays so, hence 4. Delete keeps the position instead of the
// entry: in DeleteCurrentUnselected position 4 then holds entry 5, and in DeleteTailListShorter
// position 5 no longer exists, so the last one, 3, takes over.
const CommandCase command_cases[] = {
    // Up: each run of selected entries moves up as a block; the entry above it ends below it, unselected.
    {"UpRunOfTwo", Command::up, 6, {3, 4}, 4, {1, 3, 4, 2, 5, 6}, {2, 3}, 3, true},
    {"UpTwoSingles", Command::up, 5, {2, 4}, 2, {2, 1, 4, 3, 5}, {1, 3}, 1, true},
    {"UpRunOfThree", Command::up, 5, {2, 3, 4}, 2, {2, 3, 4, 1, 5}, {1, 2, 3}, 1, true},
    {"UpLastEntry", Command::up, 4, {4}, 4, {1, 2, 4, 3}, {3}, 3, true},
    {"UpTopSelectedStopsAll", Command::up, 5, {1, 3}, 3, {1, 2, 3, 4, 5}, {1, 3}, 3, false},
    {"UpNothingSelected", Command::up, 4, {}, 2, {1, 2, 3, 4}, {}, 2, true},
    {"UpSingleSelected", Command::up, 1, {1}, 1, {1}, {1}, 1, false},
    {"UpSingleUnselected", Command::up, 1, {}, 1, {1}, {}, 1, true},
    // The current entry is the unselected neighbour that the block passes: it stays the same entry.
    {"UpPastTheCurrentEntry", Command::up, 6, {3, 4}, 2, {1, 3, 4, 2, 5, 6}, {2, 3}, 4, true},
    {"UpCurrentElsewhere", Command::up, 5, {3}, 5, {1, 3, 2, 4, 5}, {2}, 5, true},

    // Down: the mirror image.
    {"DownRunOfTwo", Command::down, 5, {2, 3}, 3, {1, 4, 2, 3, 5}, {3, 4}, 4, true},
    {"DownTwoRunsAndTop", Command::down, 6, {1, 2, 4}, 1, {3, 1, 2, 5, 4, 6}, {2, 3, 5}, 2, true},
    {"DownFirstEntry", Command::down, 3, {1}, 1, {2, 1, 3}, {2}, 2, true},
    {"DownBottomSelectedStopsAll", Command::down, 5, {2, 5}, 2, {1, 2, 3, 4, 5}, {2, 5}, 2, false},
    {"DownNothingSelected", Command::down, 4, {}, 3, {1, 2, 3, 4}, {}, 3, true},
    {"DownSingleSelected", Command::down, 1, {1}, 1, {1}, {1}, 1, false},
    {"DownSingleUnselected", Command::down, 1, {}, 1, {1}, {}, 1, true},
    {"DownPastTheCurrentEntry", Command::down, 5, {2, 3}, 4, {1, 4, 2, 3, 5}, {3, 4}, 2, true},

    // Delete: the current entry's former position is selected and current afterwards.
    {"DeleteTwoCurrentAmongThem", Command::remove, 5, {2, 3}, 3, {1, 4, 5}, {3}, 3, true},
    {"DeleteTailListShorter", Command::remove, 5, {4, 5}, 5, {1, 2, 3}, {3}, 3, true},
    {"DeleteCurrentUnselected", Command::remove, 5, {2}, 4, {1, 3, 4, 5}, {4}, 4, true},
    {"DeleteFirst", Command::remove, 3, {1}, 1, {2, 3}, {1}, 1, true},
    {"DeleteScattered", Command::remove, 6, {1, 3, 6}, 6, {2, 4, 5}, {3}, 3, true},
    {"DeleteNothingSelected", Command::remove, 4, {}, 2, {1, 2, 3, 4}, {2}, 2, true},
    {"DeleteEverything", Command::remove, 3, {1, 2, 3}, 2, {}, {}, 0, true},
    {"DeleteOnlyEntry", Command::remove, 1, {1}, 1, {}, {}, 0, true},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class Commands : public testing::TestWithParam<CommandCase> {};

TEST_P(Commands, OrderSelectionCurrentAndChangedFlag) {
    const CommandCase& c = GetParam();
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, c.n, c.current);
    for (int p : c.selected) {
        list.set_selected(p, true);
    }
    // Building the list and selecting entries must leave the flag clear, or the check after the
    // command would prove nothing.
    ASSERT_FALSE(list.changed());

    // Stays true for a delete, which reports no result here; its table rows all expect true.
    bool ran = true;
    switch (c.command) {
    case Command::up:
        ran = list.cmd_up();
        break;
    case Command::down:
        ran = list.cmd_down();
        break;
    case Command::remove:
        list.cmd_delete();
        break;
    }

    EXPECT_EQ(ran, c.ran);
    // The flag follows whether the command ran, not whether anything moved: UpNothingSelected
    // leaves the order alone and still expects it set.
    EXPECT_EQ(list.changed(), c.ran);
    EXPECT_EQ(order(list), c.order);
    EXPECT_EQ(selected_positions(list), c.selected_after);
    EXPECT_EQ(list.current(), c.current_after);
    // Every entry keeps its path with its size.
    for (int p = 1; p <= list.count(); ++p) {
        EXPECT_EQ(list.path(p), dir.file(numbered_name(list.size(p))));
    }
    // The numbers read 1 to n from the top.
    const ListView view = list.list_update(SizeMode::bytes, ".");
    ASSERT_EQ(view.rows.size(), c.order.size());
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        EXPECT_EQ(view.rows[i].number, std::to_string(i + 1));
    }
}

// The generator turns the case name into the last part of the test name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Commands, testing::ValuesIn(command_cases),
                         [](const testing::TestParamInfo<CommandCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(ListUpDown, EdgePositionsDoNothing) {
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, 3, 2);
    list.set_selected(1, true);
    list.set_selected(3, true);
    // Position 1 has no neighbour above and position 3 none below, so both calls must leave even
    // the changed flag alone.
    list.list_up(1);
    list.list_down(3);
    EXPECT_EQ(order(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(selected_positions(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.current(), 2);
    EXPECT_FALSE(list.changed());
}

// Called on its own, list_up and list_down unselect the displaced neighbour even when it was selected.
TEST(ListUpDown, DisplacedNeighbourEndsUnselected) {
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, 3, 3);
    list.set_selected(2, true);
    list.set_selected(3, true);
    // Entry 3 trades places with entry 2 and takes its selection and the current mark to position
    // 2; entry 2 lands on position 3 unselected.
    list.list_up(3);
    EXPECT_EQ(order(list), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(selected_positions(list), (std::vector<int>{2}));
    EXPECT_EQ(list.current(), 2);

    list.set_selected(1, true);
    list.list_down(1);
    EXPECT_EQ(order(list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(selected_positions(list), (std::vector<int>{2}));
    EXPECT_EQ(list.current(), 1); // former entry 3 was displaced by the move and stays current
}

TEST(Commands, UpThenDownRestoresTheOrder) {
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, 7, 5);
    for (int p : {2, 3, 5}) {
        list.set_selected(p, true);
    }
    // Moving up gives 2, 3, 1, 5, 4, 6, 7 with positions 1, 2 and 4 selected. No selected entry
    // starts at the top or reaches the bottom, so neither command is stopped.
    ASSERT_TRUE(list.cmd_up());
    ASSERT_TRUE(list.cmd_down());
    EXPECT_EQ(order(list), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(selected_positions(list), (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(list.current(), 5);
}

TEST(Commands, ChangedFlagCanBeClearedAndIsSetAgain) {
    const ScratchFolder dir;
    EntryList list = numbered_list(dir, 2, 1);
    // Nothing is selected, so no entry goes, but the flag is set and position 1 becomes selected.
    // That selection is what cmd_down moves further on.
    list.cmd_delete();
    EXPECT_TRUE(list.changed());
    list.set_changed(false);
    (void)list.list_update(SizeMode::units, ".");
    EXPECT_FALSE(list.changed());
    EXPECT_TRUE(list.cmd_down());
    EXPECT_TRUE(list.changed());
}

} // namespace
} // namespace quorbel
