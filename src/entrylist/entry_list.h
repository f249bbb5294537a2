// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/format.h"
#include "entrylist/format_size.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

// One file of the list: its path exactly as it was added, its length measured once when it was added
// (shown in the size column and the total only), and whether it belongs to the user's selection.
struct Entry {
    std::string path;
    std::int32_t size = 0;
    bool selected = false;
};

// What add_file did with one path.
enum class AddResult {
    added,
    not_a_file, // nothing exists at the path, or it is not a regular file (a folder, say): skipped silently
    too_large,  // 2^31 bytes or more do not fit an entry's size: not added, the caller tells the user
};

// Which of the six commands the refreshed list allows.
struct CommandAvailability {
    bool add = true;
    bool remove = false; // the Delete command
    bool up = false;
    bool down = false;
    bool export_file = false;
    bool exit = true;
    bool operator==(const CommandAvailability&) const = default;
};

struct RowView {
    std::string number;
    std::string path;
    std::string size_text;
    bool selected = false;
    bool operator==(const RowView&) const = default;
};

// The refreshed view of the list that the window mirrors: every row as it is shown, which row is current,
// the total and the commands. The window reads nothing else of the list to show it.
struct ListView {
    std::vector<RowView> rows;
    int current = 0; // the position of the current entry, 0 for an empty list
    std::int64_t total = 0;
    std::string total_text;
    CommandAvailability commands;
};

// The ordered list of at most capacity entries with its multiple selection, its one current entry and its changed
// flag. Positions are 1-based everywhere.
class EntryList {
public:
    static constexpr int capacity = slot_count; // one entry per slot of the data file

    // Inserts the file after the current entry; the new entry becomes the only newly selected, current entry
    // and the former current entry loses its selection mark. Does not test the capacity.
    AddResult add_file(const std::string& fn);

    void list_up(int idx);
    void list_down(int idx);

    // The commands behind the up, down and Delete buttons. Each sets the changed flag when it ran; up and
    // down return false when their first step stopped them (nothing moved, nothing to refresh, flag
    // untouched). The caller refreshes with list_update afterwards.
    bool cmd_up();
    bool cmd_down();
    void cmd_delete();

    // Numbers, size texts, the total and its text, and the command availability. Changes nothing.
    [[nodiscard]] ListView list_update(SizeMode mode, std::string_view decimal_separator) const;

    [[nodiscard]] int count() const;
    // Whether k more entries fit within the capacity.
    [[nodiscard]] bool has_room_for(std::size_t k) const;
    // The queries and setters by position throw std::out_of_range outside 1 to count().
    [[nodiscard]] const Entry& entry(int pos) const;
    [[nodiscard]] const std::string& path(int pos) const;
    [[nodiscard]] std::int32_t size(int pos) const;
    [[nodiscard]] bool is_selected(int pos) const;
    void set_selected(int pos, bool selected);
    // The position of the current entry, 0 for an empty list.
    [[nodiscard]] int current() const;
    // 0 is accepted only for an empty list: a list that is not empty always has a current entry.
    void set_current(int pos);
    [[nodiscard]] bool changed() const;
    void set_changed(bool changed);
    // The paths of all entries in list order.
    [[nodiscard]] std::vector<std::string> paths() const;

private:
    std::vector<Entry> m_entries;
    int m_current = 0;
    bool m_changed = false;
};

} // namespace quorbel
