// SPDX-License-Identifier: MIT
#include "window/form1.h"

#include "datafile/file_io.h"
#include "datafile/printable_name.h"
#include "window/accessible_controls.h"
#include "window/accessible_interfaces.h"
#include "window/accessible_list.h"
#include "window/app_title.h"
#include "window/file_list.h"
#include "window/once_framed.h"
#include "window/precise_progress_bar.h"
#include "window/progress_label.h"
#include "window/spoken_size.h"
#include "window/spoken_state.h"
#include "window/window_font.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace quorbel {

namespace {

template <typename Control> Control* place(Control* control, const QString& name, const QRect& where) {
    control->setObjectName(name);
    control->setGeometry(where);
    return control;
}

QPushButton* button(QWidget* panel, const QString& name, const QString& text, const QRect& where, bool enabled) {
    auto* b = place(new QPushButton(text, panel), name, where);
    b->setAccessibleName(text);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setEnabled(enabled);
    return b;
}

QWidget* panel(QWidget* window, const QString& name, const QRect& where) {
    // A borderless panel: it only carries its buttons.
    return place(new QWidget(window), name, where);
}

// The place of a label that shows text aligned to the right: as designed, or wider to the right, into the room
// its panel leaves beside it, where the designed width would cut the text (the largest totals, twelve digits and
// their spaces, in some faces). The left edge stays, clear of the caption in front of it.
QRect place_for_text(const QLabel& label, const QString& text, const QRect& designed, int panel_width) {
    const int frame = label.width() - label.contentsRect().width();
    const int needed = label.fontMetrics().horizontalAdvance(text) + frame;
    QRect place = designed;
    if (needed > designed.width())
        place.setWidth(std::min(needed, panel_width - designed.left()));
    return place;
}

// The cell holds the whole path on one line (what would break the line escaped); the view elides its middle
// when the column is too narrow, and the tooltip shows it whole.
void show_path(QTreeWidgetItem& item, const QString& path) {
    item.setText(1, path);
    item.setToolTip(1, path);
}

} // namespace

Form1::Form1(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
    , m_file_io(&system_file_io()) {
    // Before the first control exists: a screen reader that is already on asks for each one as it is made,
    // and Qt keeps the interface it gave first.
    install_accessible_interfaces();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(application_title());
    setFont(window_font());
    create_controls();
    set_tab_order();
    connect_controls();
    create_list_menu();
    make_accessible(*this, m_focus_return);
    load();
}

Form1::~Form1() = default;

void Form1::create_controls() {
    m_lblProgress =
        place(new ProgressLabel(QStringLiteral("files"), this), QStringLiteral("lblProgress"), design::lblProgress);
    m_lblProgress->setAutoFillBackground(true);
    m_lblProgress->setVisible(false);

    m_prgProgress = place(new PreciseProgressBar(this), QStringLiteral("prgProgress"), design::prgProgress);
    m_prgProgress->setOrientation(Qt::Horizontal);
    m_prgProgress->setTextVisible(false);
    m_prgProgress->setVisible(false);
    m_export_run = std::make_unique<BackgroundRun>();
    m_progress = std::make_unique<ExportProgress>(*m_lblProgress, *m_prgProgress, *m_export_run);

    // Created after the bar so that it stays clickable where the bar overlaps it during an export.
    m_chkSI = place(new QCheckBox(QStringLiteral("SI units"), this), QStringLiteral("chkSI"), design::chkSI);
    m_chkSI->setAccessibleName(m_chkSI->text());

    m_lstFiles = place(new FileList(this), QStringLiteral("lstFiles"), design::lstFiles);
    m_lstFiles->setAccessibleName(QStringLiteral("Files"));

    m_fmeLeft = panel(this, QStringLiteral("fmeLeft"), design::fmeLeft);
    m_cmdAdd = button(m_fmeLeft, QStringLiteral("cmdAdd"), QStringLiteral("Add"), design::cmdAdd, true);
    m_cmdDelete = button(m_fmeLeft, QStringLiteral("cmdDelete"), QStringLiteral("Delete"), design::cmdDelete, false);

    m_fmeCenter = panel(this, QStringLiteral("fmeCenter"), design::fmeCenter);
    m_cmdUp = button(m_fmeCenter, QStringLiteral("cmdUp"), QStringLiteral("up"), design::cmdUp, false);
    m_cmdDown = button(m_fmeCenter, QStringLiteral("cmdDown"), QStringLiteral("down"), design::cmdDown, false);

    m_fmeRight = panel(this, QStringLiteral("fmeRight"), design::fmeRight);
    m_lblTotal = place(new QLabel(QStringLiteral("0"), m_fmeRight), QStringLiteral("lblTotal"), design::lblTotal);
    m_lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lblTotal->setAutoFillBackground(true);
    // Above lblTotal, whose place it overlaps; its own background stays transparent.
    m_Label1 = place(new QLabel(QStringLiteral("Total:"), m_fmeRight), QStringLiteral("Label1"), design::Label1);
    QFont bold = m_Label1->font();
    bold.setBold(true);
    m_Label1->setFont(bold);
    m_Label1->setAutoFillBackground(false);
    m_cmdExport = button(m_fmeRight, QStringLiteral("cmdExport"), QStringLiteral("Export"), design::cmdExport, false);
    m_cmdExit = button(m_fmeRight, QStringLiteral("cmdExit"), QStringLiteral("Exit"), design::cmdExit, true);

    for (QWidget* passive :
         {static_cast<QWidget*>(m_lblProgress), static_cast<QWidget*>(m_prgProgress), static_cast<QWidget*>(m_lblTotal),
          static_cast<QWidget*>(m_Label1), m_fmeLeft, m_fmeCenter, m_fmeRight})
        passive->setFocusPolicy(Qt::NoFocus);
}

void Form1::set_tab_order() {
    QWidget* const order[] = {m_cmdUp, m_cmdDown, m_lstFiles, m_cmdDelete, m_cmdAdd, m_cmdExport, m_cmdExit, m_chkSI};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    setTabOrder(order[std::size(order) - 1], order[0]);
    // cmdUp and cmdDown are disabled at start, so the focus begins in the list.
    m_lstFiles->setFocus(Qt::OtherFocusReason);
}

void Form1::connect_controls() {
    connect(m_cmdAdd, &QPushButton::clicked, this, &Form1::add_command);
    connect(m_cmdDelete, &QPushButton::clicked, this, &Form1::delete_command);
    connect(m_cmdUp, &QPushButton::clicked, this, &Form1::up_command);
    connect(m_cmdDown, &QPushButton::clicked, this, &Form1::down_command);
    connect(m_cmdExport, &QPushButton::clicked, this, &Form1::export_command);
    connect(m_cmdExit, &QPushButton::clicked, this, &Form1::exit_command);
    connect(m_chkSI, &QCheckBox::toggled, this, &Form1::refresh);
    connect(m_lstFiles, &FileList::filesDropped, this, &Form1::drop_files);
    connect(m_lstFiles, &FileList::deletePressed, this, [this] {
        if (m_cmdDelete->isEnabled())
            delete_command();
    });
    connect(m_lstFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Form1::take_selection_from_view);
    connect(m_lstFiles->selectionModel(), &QItemSelectionModel::currentChanged, this, &Form1::take_selection_from_view);
}

void Form1::load() {
    m_lstFiles->setColumnWidth(0, design::number_column_width);
    m_lstFiles->setColumnWidth(2, design::size_column_width);
    // The window never gets smaller than fmeRight at its designed place and the designed height.
    setMinimumSize(design::minimum_client);

    resize(design::client);
    // The frame is not known before the window manager has framed the window; until then it counts as none.
    fit_to_screen(QMargins());
    once_framed(*this, [this](const QMargins& frame) {
        if (!frame.isNull() && windowState() == Qt::WindowNoState)
            fit_to_screen(frame);
    });
    run_layout_pass();
}

void Form1::fit_to_screen(const QMargins& frame) {
    const QScreen* s = screen();
    if (s == nullptr)
        return;
    // Two thirds of the screen for the outer size, frame included, and never below the minimum.
    const QSize frame_size(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize whole = s->geometry().size();
    const QSize outer = QSize(whole.width() * 2 / 3, whole.height() * 2 / 3).expandedTo(minimumSize() + frame_size);
    resize(outer - frame_size);
    // Centred where windows may go; a top-level widget's position is that of its frame.
    const QRect free = s->availableGeometry();
    move(free.x() + (free.width() - outer.width()) / 2, free.y() + (free.height() - outer.height()) / 2);
}

void Form1::run_layout_pass() {
    layout_pass(size(), m_placement);
    m_prgProgress->setGeometry(m_placement.prgProgress);
    m_chkSI->setGeometry(m_placement.chkSI);
    m_lstFiles->setGeometry(m_placement.lstFiles);
    m_fmeLeft->setGeometry(m_placement.fmeLeft);
    m_fmeCenter->setGeometry(m_placement.fmeCenter);
    m_fmeRight->setGeometry(m_placement.fmeRight);
    m_lstFiles->setColumnWidth(1, m_placement.file_column_width);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    run_layout_pass();
}

void Form1::keyPressEvent(QKeyEvent* event) {
    // cmdExit is the window's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (m_cmdExit->isEnabled())
            exit_command();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form1::closeEvent(QCloseEvent* event) {
    switch (m_jobs.answer(JobState::Request::close)) {
    case JobState::Answer::go:
        event->accept();
        emit closed();
        return;
    case JobState::Answer::hide_and_stop:
        hide_and_stop();
        break;
    case JobState::Answer::refuse:
    case JobState::Answer::end_process:
        break;
    }
    event->ignore();
}

void Form1::close_for_termination(int signal_number) {
    switch (m_jobs.answer(JobState::Request::signal)) {
    case JobState::Answer::go:
        // Nobody may be there to answer at a logout or a shutdown, so no dialog is left waiting: each one
        // ends as if cancelled (the exit question as No), and the window then closes without asking.
        dismiss_dialogs();
        close();
        return;
    case JobState::Answer::hide_and_stop:
        hide_and_stop();
        return;
    case JobState::Answer::end_process:
        emit terminationRepeated(signal_number);
        return;
    case JobState::Answer::refuse:
        return;
    }
}

void Form1::hide_and_stop() {
    // The user's window goes at once, even when the worker's thread is held in a call to a disk that does not
    // answer. The job stops at once too (the worker is interrupted), and the window closes when it has cleaned
    // up; only a flush of the disk's cache that was running goes on by itself, on a descriptor of its own. A job
    // still in its dialog ends when the dialog, dismissed here, returns.
    m_jobs.close();
    dismiss_dialogs();
    hide();
    m_export_run->request_stop();
}

void Form1::dismiss_dialogs() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible())
            dialog->reject();
    }
}

void Form1::refresh() {
    const SizeMode mode = m_chkSI->isChecked() ? SizeMode::units : SizeMode::bytes;
    const ListView view = m_list.list_update(mode, QLocale().decimalPoint().toStdString());
    show_rows(view);
    m_lblTotal->setText(QString::fromStdString(view.total_text));
    m_lblTotal->setGeometry(
        place_for_text(*m_lblTotal, m_lblTotal->text(), design::lblTotal, design::fmeRight.width()));
    m_lblTotal->setAccessibleName(spoken_size(m_lblTotal->text()));
    m_lstFiles->setAccessibleDescription(list_summary(m_list.count(), m_lblTotal->text()));
    tell_list_state(*m_lstFiles, m_lstFiles->accessibleDescription());
    update_list_menu();
    // A job keeps all six buttons disabled until its clean-up, whatever refreshes the list meanwhile.
    if (!m_jobs.idle())
        return;
    m_cmdAdd->setEnabled(view.commands.add);
    m_cmdDelete->setEnabled(view.commands.remove);
    m_cmdUp->setEnabled(view.commands.up);
    m_cmdDown->setEnabled(view.commands.down);
    m_cmdExport->setEnabled(view.commands.export_file);
    m_cmdExit->setEnabled(view.commands.exit);
}

void Form1::show_rows(const ListView& view) {
    m_showing_rows = true;
    const int rows = static_cast<int>(view.rows.size());
    while (m_lstFiles->topLevelItemCount() > rows)
        delete m_lstFiles->takeTopLevelItem(m_lstFiles->topLevelItemCount() - 1);
    while (m_lstFiles->topLevelItemCount() < rows) {
        auto* item = new QTreeWidgetItem(m_lstFiles);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    QItemSelection selection;
    for (int i = 0; i < rows; ++i) {
        const RowView& row = view.rows[static_cast<std::size_t>(i)];
        QTreeWidgetItem* item = m_lstFiles->topLevelItem(i);
        item->setText(0, QString::fromStdString(row.number));
        show_path(*item, QFile::decodeName(QByteArray::fromStdString(printable_name(row.path))));
        item->setText(2, QString::fromStdString(row.size_text));
        item->setData(2, Qt::AccessibleTextRole, spoken_size(item->text(2)));
        if (row.selected) {
            const QModelIndex first = m_lstFiles->model()->index(i, 0);
            const QModelIndex last = m_lstFiles->model()->index(i, 2);
            selection.select(first, last);
        }
    }
    QItemSelectionModel* model = m_lstFiles->selectionModel();
    if (view.current > 0)
        model->setCurrentIndex(m_lstFiles->model()->index(view.current - 1, 0), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    m_showing_rows = false;
}

void Form1::reveal_current() {
    if (const QModelIndex current = m_lstFiles->currentIndex(); current.isValid())
        m_lstFiles->scrollTo(current);
}

void Form1::take_selection_from_view() {
    if (m_showing_rows)
        return;
    const int rows = std::min(m_lstFiles->topLevelItemCount(), m_list.count());
    for (int i = 0; i < rows; ++i)
        m_list.set_selected(i + 1, m_lstFiles->topLevelItem(i)->isSelected());
    if (const QModelIndex current = m_lstFiles->currentIndex(); current.isValid() && current.row() < rows)
        m_list.set_current(current.row() + 1);
}

} // namespace quorbel
