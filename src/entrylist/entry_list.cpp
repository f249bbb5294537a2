// SPDX-License-Identifier: MIT
#include "entrylist/entry_list.h"

#include "datafile/format.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace quorbel {

namespace {

// The index of a 1-based position in a list of count entries.
std::size_t index_of(int pos, int count) {
    if (pos < 1 || pos > count) {
        throw std::out_of_range("entry position " + std::to_string(pos) + " outside 1 to " + std::to_string(count));
    }
    return static_cast<std::size_t>(pos - 1);
}

} // namespace

AddResult EntryList::add_file(const std::string& fn) {
    // Exactly the path as given: no pattern, no normalisation. A link to a regular file counts as the file.
    // A path holding a NUL byte names no file; the system would only see the part in front of it.
    struct stat info {};
    if (fn.find('\0') != std::string::npos || ::stat(fn.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return AddResult::not_a_file;
    }
    if (info.st_size > largest_file_size) {
        return AddResult::too_large;
    }

    const int anchor = m_current;
    if (anchor > 0) {
        m_entries[static_cast<std::size_t>(anchor - 1)].selected = false;
    }
    m_entries.insert(m_entries.begin() + anchor, Entry{fn, static_cast<std::int32_t>(info.st_size), true});
    m_current = anchor + 1;
    return AddResult::added;
}

// When the displaced neighbour is the current entry, the current entry stays that same entry and moves down
// with it, just as a moved current entry stays current: the focus follows the entry, never a position.
void EntryList::list_up(int idx) {
    if (idx <= 1 || idx > count()) {
        return;
    }
    const auto upper = static_cast<std::size_t>(idx - 2);
    const auto lower = static_cast<std::size_t>(idx - 1);
    std::swap(m_entries[upper], m_entries[lower]);
    m_entries[lower].selected = false;
    if (m_current == idx) {
        m_current = idx - 1;
    } else if (m_current == idx - 1) {
        m_current = idx;
    }
}

// The mirror image of list_up, with the same rule for the current entry.
void EntryList::list_down(int idx) {
    if (idx < 1 || idx >= count()) {
        return;
    }
    const auto upper = static_cast<std::size_t>(idx - 1);
    const auto lower = static_cast<std::size_t>(idx);
    std::swap(m_entries[upper], m_entries[lower]);
    m_entries[upper].selected = false;
    if (m_current == idx) {
        m_current = idx + 1;
    } else if (m_current == idx + 1) {
        m_current = idx;
    }
}

bool EntryList::cmd_up() {
    if (!m_entries.empty() && m_entries.front().selected) {
        return false; // the top entry cannot move, so nothing moves at all
    }
    const int n = count();
    for (int i = 1; i <= n; ++i) {
        if (is_selected(i)) {
            list_up(i);
        }
    }
    m_changed = true;
    return true;
}

bool EntryList::cmd_down() {
    if (!m_entries.empty() && m_entries.back().selected) {
        return false; // the bottom entry cannot move, so nothing moves at all
    }
    for (int i = count(); i >= 1; --i) {
        if (is_selected(i)) {
            list_down(i);
        }
    }
    m_changed = true;
    return true;
}

void EntryList::cmd_delete() {
    int r = m_current;
    std::erase_if(m_entries, [](const Entry& e) { return e.selected; });
    if (m_entries.empty()) {
        m_current = 0;
    } else {
        // The remembered position counts, not the entry; the last entry when the list became shorter.
        r = std::clamp(r, 1, count());
        m_entries[static_cast<std::size_t>(r - 1)].selected = true;
        m_current = r;
    }
    m_changed = true;
}

ListView EntryList::list_update(SizeMode mode, std::string_view decimal_separator) const {
    ListView view;
    view.rows.reserve(m_entries.size());
    int number = 0;
    for (const Entry& e : m_entries) {
        ++number;
        view.total += e.size;
        view.rows.push_back(
            RowView{std::to_string(number), e.path, format_size(e.size, mode, decimal_separator), e.selected});
    }
    view.current = m_current;
    view.total_text = format_size(view.total, mode, decimal_separator);

    const int n = count();
    view.commands.add = n < capacity;
    view.commands.remove = n > 0;
    view.commands.up = n > 0;
    view.commands.down = n > 0;
    view.commands.export_file = n > 0;
    view.commands.exit = true;
    return view;
}

int EntryList::count() const {
    return static_cast<int>(m_entries.size());
}

bool EntryList::has_room_for(std::size_t k) const {
    // Written as a difference, so that no count of files, however large, wraps around.
    return k <= static_cast<std::size_t>(capacity - count());
}

const Entry& EntryList::entry(int pos) const {
    return m_entries[index_of(pos, count())];
}

const std::string& EntryList::path(int pos) const {
    return entry(pos).path;
}

std::int32_t EntryList::size(int pos) const {
    return entry(pos).size;
}

bool EntryList::is_selected(int pos) const {
    return entry(pos).selected;
}

void EntryList::set_selected(int pos, bool selected) {
    m_entries[index_of(pos, count())].selected = selected;
}

int EntryList::current() const {
    return m_current;
}

void EntryList::set_current(int pos) {
    if (pos == 0 && m_entries.empty()) {
        m_current = 0;
        return;
    }
    // A list that is not empty always has a current entry.
    m_current = static_cast<int>(index_of(pos, count())) + 1;
}

bool EntryList::changed() const {
    return m_changed;
}

void EntryList::set_changed(bool changed) {
    m_changed = changed;
}

std::vector<std::string> EntryList::paths() const {
    std::vector<std::string> result;
    result.reserve(m_entries.size());
    for (const Entry& e : m_entries) {
        result.push_back(e.path);
    }
    return result;
}

} // namespace quorbel
