// SPDX-License-Identifier: MIT
// Adding files through the open dialog and by dropping, the capacity warning, and how the list mirrors the
// entry list (selection, sizes, button states).

#include "byte_paths.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QScrollBar>
#include <QtTest>
#include <cstdio>
#include <sys/stat.h>

class TestFormAdding : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void button_states_follow_entry_count_data();
    void button_states_follow_entry_count();
    void batch_lands_after_current_entry();
    void start_pattern_follows_confirmed_choice();
    void cancelled_open_dialog_changes_nothing();
    void capacity_warning_for_dialog_batch();
    void capacity_warning_for_drop();
    void drop_of_folders_only();
    void drop_without_local_files_is_ignored();
    void drop_lands_after_current_entry_in_delivered_order();
    void too_large_files_are_named_and_the_rest_is_added();
    void many_too_large_files_keep_their_warning_to_the_screen();
    void dropped_name_that_is_not_utf8_is_added_and_exported();
    void chosen_name_that_is_not_utf8_is_found();
    void names_in_cells_stay_on_one_line();
    void size_texts_follow_chksi_and_locale_data();
    void size_texts_follow_chksi_and_locale();
    void up_and_down_move_user_selection();
    void refresh_without_edit_keeps_scroll_position_data();
    void refresh_without_edit_keeps_scroll_position();
    void edits_scroll_to_current_entry();
};

void TestFormAdding::button_states_follow_entry_count_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<QList<bool>>("states"); // Add, Delete, up, down, Export, Exit
    QTest::newRow("1") << 1 << QList<bool>{true, true, true, true, true, true};
    QTest::newRow("63") << 63 << QList<bool>{true, true, true, true, true, true};
    QTest::newRow("64") << 64 << QList<bool>{false, true, true, true, true, true};
}

void TestFormAdding::button_states_follow_entry_count() {
    QFETCH(int, entries);
    QFETCH(QList<bool>, states);
    WindowFixture f;
    QCOMPARE(f.button_states(), (QList<bool>{true, false, false, false, false, true}));
    const QString a = f.file(QStringLiteral("a"), 10);
    f.add(QStringList(entries, a));
    QCOMPARE(f.list()->topLevelItemCount(), entries);
    QCOMPARE(f.button_states(), states);
    QVERIFY(f.window->entry_list().changed());

    // Deleting everything leaves only Add and Exit.
    f.list()->selectAll();
    f.button("cmdDelete")->click();
    QCOMPARE(f.list()->topLevelItemCount(), 0);
    QCOMPARE(f.button_states(), (QList<bool>{true, false, false, false, false, true}));
    QCOMPARE(f.control<QLabel>("lblTotal")->text(), QStringLiteral("0"));
}

void TestFormAdding::batch_lands_after_current_entry() {
    WindowFixture f;
    QStringList first;
    for (const char* n : {"1", "2", "3", "4", "5"})
        first.append(f.file(QString::fromLatin1(n), 1));
    f.add(first);

    // The user clicks entry 2: the window hands that choice to the entry list.
    QTreeWidget* list = f.list();
    list->setCurrentItem(list->topLevelItem(1));
    QCOMPARE(f.window->entry_list().current(), 2);
    QVERIFY(f.window->entry_list().is_selected(2));
    QVERIFY(!f.window->entry_list().is_selected(5));

    const QStringList batch = {f.file(QStringLiteral("A"), 1), f.file(QStringLiteral("B"), 1),
                               f.file(QStringLiteral("C"), 1)};
    f.add(batch);
    QCOMPARE(f.column(1),
             (QStringList{first[0], first[1], batch[0], batch[1], batch[2], first[2], first[3], first[4]}));
    QCOMPARE(f.column(0),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                          QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")}));
    // C is the one selected, current row.
    QCOMPARE(list->currentIndex().row(), 4);
    QList<int> selected;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->isSelected())
            selected.append(i + 1);
    }
    QCOMPARE(selected, QList<int>{5});
}

void TestFormAdding::start_pattern_follows_confirmed_choice() {
    WindowFixture f;
    ScratchDir other;
    const QString single = f.file(QStringLiteral("one"), 1);
    QFile(other.filePath(QStringLiteral("x"))).open(QIODevice::WriteOnly);
    QFile(other.filePath(QStringLiteral("y"))).open(QIODevice::WriteOnly);

    f.add({single});
    QCOMPARE(f.window->start_pattern(), f.dir.path() + QStringLiteral("/*"));
    f.add({other.filePath(QStringLiteral("x")), other.filePath(QStringLiteral("y"))});
    QCOMPARE(f.window->start_pattern(), other.path() + QStringLiteral("/*"));
    f.button("cmdAdd")->click(); // cancelled: the pattern stays
    f.button("cmdAdd")->click();
    // The first dialog starts in the working folder.
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::open),
             (QStringList{QDir::currentPath(), f.dir.path(), other.path(), other.path()}));
}

void TestFormAdding::cancelled_open_dialog_changes_nothing() {
    WindowFixture f;
    f.button("cmdAdd")->click();
    QCOMPARE(f.dialogs.shown.size(), 1);
    QVERIFY(f.window->start_pattern().isEmpty());
    QVERIFY(!f.window->entry_list().changed());
    QCOMPARE(f.list()->topLevelItemCount(), 0);
}

void TestFormAdding::capacity_warning_for_dialog_batch() {
    WindowFixture f;
    const QString a = f.file(QStringLiteral("a"), 1);
    f.add(QStringList(60, a));
    ScratchDir other;
    QStringList five;
    for (int i = 0; i < 5; ++i) {
        five.append(other.filePath(QString::number(i)));
        QFile(five.last()).open(QIODevice::WriteOnly);
    }
    const int current = f.window->entry_list().current();
    f.add(five);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::warn),
             QStringList{QStringLiteral("Adding 5 files would cause list to exceed 64 entries.")});
    QCOMPARE(f.list()->topLevelItemCount(), 60);
    QCOMPARE(f.window->entry_list().current(), current);
    // The refused batch still moves the next dialog to its folder.
    QCOMPARE(f.window->start_pattern(), other.path() + QStringLiteral("/*"));

    five.removeLast();
    f.add(five);
    QCOMPARE(f.list()->topLevelItemCount(), 64);
    QVERIFY(!f.button("cmdAdd")->isEnabled());
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::warn).size(), 1);
}

void TestFormAdding::capacity_warning_for_drop() {
    WindowFixture f;
    const QString a = f.file(QStringLiteral("a"), 1);
    f.add(QStringList(64, a));
    // A drop onto a full list.
    f.drop_paths({a});
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::warn),
             QStringList{QStringLiteral("Adding 1 files would cause list to exceed 64 entries.")});
    QCOMPARE(f.list()->topLevelItemCount(), 64);

    // With 60 entries, three folders and two files count as five.
    WindowFixture g;
    g.add(QStringList(60, a));
    ScratchDir d1, d2, d3;
    const bool changed_before = g.window->entry_list().changed();
    g.drop_paths({d1.path(), a, d2.path(), d3.path(), a});
    QCOMPARE(g.dialogs.texts(FakeDialogs::Kind::warn),
             QStringList{QStringLiteral("Adding 5 files would cause list to exceed 64 entries.")});
    QCOMPARE(g.list()->topLevelItemCount(), 60);
    QCOMPARE(g.window->entry_list().changed(), changed_before);
}

void TestFormAdding::drop_of_folders_only() {
    WindowFixture f;
    f.window->show();
    ScratchDir d1, d2;
    f.drop_paths({d1.path(), d2.path()});
    QCOMPARE(f.list()->topLevelItemCount(), 0);
    QVERIFY(f.dialogs.shown.isEmpty());
    // The batch got past its test, so the list was refreshed and counts as edited.
    QVERIFY(f.window->entry_list().changed());
    QCOMPARE(f.control<QLabel>("lblTotal")->text(), QStringLiteral("0"));
}

void TestFormAdding::drop_without_local_files_is_ignored() {
    WindowFixture f;
    QMimeData text;
    text.setText(QStringLiteral("/etc/hostname"));
    QVERIFY(!f.drop(text));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/file.bin"))});
    QVERIFY(!f.drop(remote));
    QVERIFY(f.dialogs.shown.isEmpty());
    QVERIFY(!f.window->entry_list().changed());
    QCOMPARE(f.list()->topLevelItemCount(), 0);
}

void TestFormAdding::drop_lands_after_current_entry_in_delivered_order() {
    WindowFixture f;
    const QString a = f.file(QStringLiteral("a"), 1);
    const QString b = f.file(QStringLiteral("b"), 1);
    const QString x = f.file(QStringLiteral("x"), 1);
    const QString y = f.file(QStringLiteral("y"), 1);
    f.add({a, b});
    f.list()->setCurrentItem(f.list()->topLevelItem(0));
    QVERIFY(f.drop_paths({y, x}));
    QCOMPARE(f.column(1), (QStringList{a, y, x, b}));
    QCOMPARE(f.window->entry_list().current(), 3);
}

namespace {

// A file of 2^31 bytes, one more than a packed file may hold, sparse: it uses no space.
bool make_too_large(const QString& path) {
    QFile big(path);
    return big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 31);
}

} // namespace

void TestFormAdding::too_large_files_are_named_and_the_rest_is_added() {
    WindowFixture f;
    const QString small = f.file(QStringLiteral("small"), 5);
    // Its name holds a carriage return and an escape sequence, which the message shows escaped.
    const QString huge = f.dir.filePath(QStringLiteral("huge\r\033[2K"));
    QVERIFY(make_too_large(huge));
    const QString last = f.file(QStringLiteral("last"), 7);
    f.add({small, huge, last});
    QCOMPARE(f.column(1), (QStringList{small, last}));
    const QStringList warnings = f.dialogs.texts(FakeDialogs::Kind::warn);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(f.dir.filePath(QStringLiteral("huge\\r\\033[2K"))), qPrintable(warnings[0]));
    QVERIFY(!warnings[0].contains(QLatin1Char('\r')) && !warnings[0].contains(QChar(0x1b)));
    QVERIFY(!warnings[0].contains(small));
    QVERIFY(warnings[0].contains(QStringLiteral("2 GiB")));
    QVERIFY(f.window->entry_list().changed());

    // A drop tells the same.
    f.drop_paths({huge});
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::warn).size(), 2);
    QCOMPARE(f.list()->topLevelItemCount(), 2);
}

// 30 files too large to pack, with long names: the warning names 20, each cut in its middle, then says how many
// more, and its box fits a screen of 1024 x 768.
void TestFormAdding::many_too_large_files_keep_their_warning_to_the_screen() {
    WindowFixture f;
    QStringList huge;
    for (int k = 0; k < 30; ++k) {
        huge.append(f.dir.filePath(QStringLiteral("huge-%1-").arg(k) + QString(200, QLatin1Char('x')) +
                                   QStringLiteral("-end")));
        QVERIFY(make_too_large(huge.back()));
    }
    f.add(huge);
    QCOMPARE(f.list()->topLevelItemCount(), 0);
    const QStringList warnings = f.dialogs.texts(FakeDialogs::Kind::warn);
    QCOMPARE(warnings.size(), 1);
    const QString& warning = warnings[0];
    QVERIFY2(warning.startsWith(QStringLiteral("Files of 2 GiB (2147483648 bytes) or more cannot be packed into a "
                                               "data file. These were not added:\n\n")),
             qPrintable(warning.left(200)));
    QVERIFY2(warning.endsWith(QStringLiteral("\nand 10 more")), qPrintable(warning.right(200)));
    QCOMPARE(warning.count(QLatin1Char('\n')), 2 + 20);
    const QString first = warning.section(QLatin1Char('\n'), 2, 2);
    QVERIFY2(first.startsWith(f.dir.path().left(8)) && first.contains(QChar(0x2026)) &&
                 first.endsWith(QStringLiteral("xx-end")),
             qPrintable(first));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quorbel data file creator"), warning);
    const QSize size = box.sizeHint();
    QVERIFY2(size.width() <= 1024 && size.height() <= 768,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
}

void TestFormAdding::dropped_name_that_is_not_utf8_is_added_and_exported() {
    WindowFixture f;
    const QByteArray folder = QFile::encodeName(f.dir.path());
    const QByteArray bad = folder + "/bad\xFF\xFE.bin";
    const QByteArray content("the bytes of the file whose name is not UTF-8");
    write_at(bad, content);
    const QString good = f.file(QStringLiteral("good"), QByteArray("good"));
    // As a file manager sends it: the name's bytes percent-encoded in a URI list.
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), "file://" + bad.toPercentEncoding("/") + "\r\nfile://" +
                                                      QFile::encodeName(good).toPercentEncoding("/") + "\r\n");
    QVERIFY(f.drop(data));

    QCOMPARE(f.window->entry_list().paths(), (std::vector<std::string>{bad.toStdString(), good.toStdString()}));
    // Shown as messages show it: the bytes that are not UTF-8 as octal escapes, so two such names stay told apart.
    QCOMPARE(f.column(1), (QStringList{f.dir.path() + QStringLiteral("/bad\\377\\376.bin"), good}));
    QCOMPARE(f.column(2), (QStringList{QString::number(content.size()), QStringLiteral("4")}));

    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    f.export_to(out);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform),
             QStringList{QStringLiteral("Export complete, 2 sectors written.")});
    const QByteArray written = read_all(out);
    QCOMPARE(written.mid(512, content.size()), content);
    QCOMPARE(written.mid(1024, 4), QByteArray("good"));
}

void TestFormAdding::chosen_name_that_is_not_utf8_is_found() {
    WindowFixture f;
    const QByteArray folder = QFile::encodeName(f.dir.path());
    const QByteArray bad = folder + "/bad\xFF\xFE.bin";
    write_at(bad, QByteArray("x"));
    // Two names that read the same as text: the dialog's text cannot tell which one was chosen.
    write_at(folder + "/two\xFF", QByteArray("1"));
    write_at(folder + "/two\xFE", QByteArray("2"));
    // The dialog lists names as text, with replacement characters for the bytes that are not UTF-8.
    f.add({QFile::decodeName(bad), QFile::decodeName(folder + "/two\xFF")});
    QCOMPARE(f.window->entry_list().paths(), std::vector<std::string>{bad.toStdString()});

    // The save dialog likewise: the data file goes into the folder the user chose.
    const QByteArray sub = folder + "/sub\xFF";
    QCOMPARE(::mkdir(sub.constData(), 0700), 0);
    f.export_to(as_dialog_gives(QFile::decodeName(sub + "/out.dat")));
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform),
             QStringList{QStringLiteral("Export complete, 1 sectors written.")});
    struct stat written {};
    QCOMPARE(::stat((sub + "/out.dat").constData(), &written), 0);
    QCOMPARE(written.st_size, 1024);
}

// A cell shows a name whole, on one line and as it is: a line end, a separator or a direction override in it
// is escaped as in a message, so "report\u202Efdp.exe" cannot pass for a PDF.
void TestFormAdding::names_in_cells_stay_on_one_line() {
    WindowFixture f;
    const QString line_end = f.file(QStringLiteral("new\nline.bin"), 1);
    const QString separator = f.file(QStringLiteral("a\u2028b\u2029c.bin"), 1);
    const QString override_mark = f.file(QStringLiteral("report\u202Efdp.exe"), 1);
    f.add({line_end, separator, override_mark});
    const QStringList shown{f.dir.filePath(QStringLiteral("new\\nline.bin")),
                            f.dir.filePath(QStringLiteral("a\\u{2028}b\\u{2029}c.bin")),
                            f.dir.filePath(QStringLiteral("report\\u{202E}fdp.exe"))};
    QCOMPARE(f.column(1), shown);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(f.list()->topLevelItem(row)->toolTip(1), shown[row]);
}

void TestFormAdding::size_texts_follow_chksi_and_locale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("unitText");
    QTest::newRow("full stop") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("1.5 KiB");
    QTest::newRow("comma") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("1,5 KiB");
}

void TestFormAdding::size_texts_follow_chksi_and_locale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, unitText);
    QLocale::setDefault(locale);
    WindowFixture f;
    f.add({f.file(QStringLiteral("a"), 1536)});
    auto* total = f.control<QLabel>("lblTotal");
    QCOMPARE(f.column(2), QStringList{QStringLiteral("1 536")});
    QCOMPARE(total->text(), QStringLiteral("1 536"));
    f.window->findChild<QCheckBox*>(QStringLiteral("chkSI"))->click();
    QCOMPARE(f.column(2), QStringList{unitText});
    QCOMPARE(total->text(), unitText);
    f.window->findChild<QCheckBox*>(QStringLiteral("chkSI"))->click();
    QCOMPARE(total->text(), QStringLiteral("1 536"));
}

void TestFormAdding::up_and_down_move_user_selection() {
    WindowFixture f;
    QStringList files;
    for (const char* n : {"1", "2", "3", "4", "5", "6"})
        files.append(f.file(QString::fromLatin1(n), 1));
    f.add(files);
    QTreeWidget* list = f.list();
    // The user selects entries 3 and 4 (click, then shift-click).
    list->setCurrentItem(list->topLevelItem(2));
    list->setCurrentItem(list->topLevelItem(3), 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.button("cmdUp")->click();
    QCOMPARE(f.column(1), (QStringList{files[0], files[2], files[3], files[1], files[4], files[5]}));
    QVERIFY(list->topLevelItem(1)->isSelected());
    QVERIFY(list->topLevelItem(2)->isSelected());
    QVERIFY(!list->topLevelItem(3)->isSelected());
    f.button("cmdDown")->click();
    QCOMPARE(f.column(1), files);
}

namespace {

// A shown window at its smallest size holding 40 entries; the last one is current.
void fill_forty(WindowFixture& f) {
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->resize(1, 1);
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files.append(f.file(QString::number(i), 1));
    f.add(files);
    QVERIFY(f.list()->verticalScrollBar()->maximum() > 0);
}

} // namespace

void TestFormAdding::refresh_without_edit_keeps_scroll_position_data() {
    QTest::addColumn<bool>("byExport"); // the refresh at the end of an export, or a click on chkSI
    QTest::newRow("chkSI") << false;
    QTest::newRow("end of export") << true;
}

void TestFormAdding::refresh_without_edit_keeps_scroll_position() {
    QFETCH(bool, byExport);
    WindowFixture f;
    fill_forty(f);
    // The user scrolls back to the top, away from the current entry.
    QScrollBar* bar = f.list()->verticalScrollBar();
    bar->setValue(0);
    if (byExport) {
        f.export_to(f.dir.filePath(QStringLiteral("out.dat")));
        QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform).size(), 1);
    } else {
        f.control<QCheckBox>("chkSI")->click();
        QCOMPARE(f.column(2).first(), QStringLiteral("1"));
    }
    QCOMPARE(bar->value(), 0);
    QCOMPARE(f.window->entry_list().current(), 40);
}

void TestFormAdding::edits_scroll_to_current_entry() {
    WindowFixture f;
    fill_forty(f);
    QTreeWidget* list = f.list();
    const auto current_shown = [&] {
        const QRect row = list->visualRect(list->currentIndex());
        return list->viewport()->rect().contains(row);
    };
    QVERIFY(current_shown()); // adding showed the new entry
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    f.list()->setCurrentItem(list->topLevelItem(39));
    list->verticalScrollBar()->setValue(0);
    // Moving the selected entry up shows it where it went.
    list->topLevelItem(39)->setSelected(true);
    QVERIFY(!current_shown());
    f.button("cmdUp")->click();
    QCOMPARE(f.window->entry_list().current(), 39);
    QVERIFY(current_shown());
    list->verticalScrollBar()->setValue(0);
    f.button("cmdDelete")->click();
    QVERIFY(current_shown());
}

QTEST_MAIN(TestFormAdding)
#include "tst_form1_adding.moc"
